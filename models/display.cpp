// The record of what is on display.
#include "models/display.h"

// The paths read "none" from program load on, before anything has run.
Display display = {.model_path = "none", .skin_path = "none"};

void display_pose_reset(FramePose* pose) { *pose = FramePose{0, 0, 0.0f}; }

namespace {
// The skin texture is released at exit, after the window and its context are gone; the release
// then only clears the field.
struct DisplayExitRelease {
    ~DisplayExitRelease() { texture_release(&display.main_texture); }
};
DisplayExitRelease display_exit_release;
} // namespace
