// `sorva --info`: the model inspector run from the command line, before any window.
#pragma once

#include "inspect/inspect.h"

// The inspector's services from the viewer's own lookups: images through the image lookup, the
// archive and game path through the file layer, the palette as a Quake 1 model would take it.
InspectHooks info_default_hooks();

// Runs `sorva --info ...` on standard output and returns its exit code (see inspect_main).
int info_main(int argc, char** argv);
