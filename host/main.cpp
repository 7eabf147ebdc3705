// The program entry: reads the command line (--help, --version and bad options end here, before
// any window), then hands the options to the host.
#include "host/host.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    HostOptions options;
    const int code = host_parse_args(argc, argv, &options);
    if (code >= 0) return code;
    plat_init(argc, argv);
    return host_main_options(&options);
}
