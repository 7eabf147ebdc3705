// The gl and host programs hand the models the host's own popups and dialogs before any case
// runs, as the host does at start-up, so menus and scripted dialogs answer as in the viewer.
#include <gtest/gtest.h>

#include "host/ui.h"

namespace {

class ModelHooksEnvironment : public ::testing::Environment {
public:
    void SetUp() override { host_install_model_hooks(); }
};

const ::testing::Environment* const model_hooks_environment =
    ::testing::AddGlobalTestEnvironment(new ModelHooksEnvironment);

} // namespace
