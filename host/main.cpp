// The program entry: hands the command line to the host.
#include "host/host.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    plat_init(argc, argv);
    return host_main(plat_command_line());
}
