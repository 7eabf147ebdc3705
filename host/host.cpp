// Placeholder until the host lands.
#include "host/host.h"

int host_main(const char*) { return 0; }
int32_t window_proc(PlatWindow*, uint32_t, uint32_t, int32_t) { return 0; }
