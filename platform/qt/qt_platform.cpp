// Placeholder until the Qt platform lands.
#include "platform/platform.h"
