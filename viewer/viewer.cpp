// Placeholder until the viewer core lands.
#include "viewer/viewer_state.h"

ViewerState viewer;
