// Tests of folders and files that may not be written or read: as root, permission bits are not
// obeyed until root's right to ignore them is given up.
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

// Takes away root's right to ignore permission bits, for this process only (every test case runs
// in a process of its own). False when that is not possible; true at once for other users.
inline bool test_obey_permission_bits() {
    if (geteuid() != 0) return true;
    __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capget, &header, data) != 0) return false;
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) data[cap / 32].effective &= ~(1u << (cap % 32));
    return syscall(SYS_capset, &header, data) == 0;
}
