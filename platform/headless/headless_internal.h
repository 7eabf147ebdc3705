// Shared between the files of the headless platform; tests use headless.h instead.
#pragma once

// The modal hook, called once by every modal dialog while it runs.
void headless_run_modal_hook();
