// Shared between the files of the headless platform; tests use headless.h instead.
#pragma once

// Makes the offscreen context current again (true) or releases it from the thread (false),
// keeping it alive. False when there is no offscreen context.
bool headless_gl_bind(bool current);
// The modal hook, called once by every modal dialog while it runs.
void headless_run_modal_hook();
