// The program entry: reads the command line (--help, --version and bad options end here, before
// any window), then hands the options to the host.
#include <cstdlib>

#include "host/host.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    // Zip readers turn every member's DOS time into a time_t through mktime, and with TZ unset
    // the C library looks at /etc/localtime again on every call: a system call per member when
    // an archive is mounted. Naming the same file once, before any thread starts, keeps the
    // local time as it was and makes the lookup once.
    setenv("TZ", ":/etc/localtime", 0);
    HostOptions options;
    const int code = host_parse_args(argc, argv, &options);
    if (code >= 0) return code;
    plat_init(argc, argv);
    return host_main_options(&options);
}
