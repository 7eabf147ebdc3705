// Looking up the viewer's own data files and its state folder.
#include "viewer/data_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>


#ifndef SORVA_DATA_DIR
#define SORVA_DATA_DIR "/usr/local/share/sorva"
#endif

enum { DATA_PATH_MAX = 4096 }; // characters of a path, terminator included

// The folder of the running executable, without a trailing separator; false when unknown.
static bool exe_folder(char* out, size_t size) {
    char exe[DATA_PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return false;
    exe[n] = '\0';
    char* slash = strrchr(exe, '/');
    if (!slash) return false;
    *slash = '\0';
    int written = snprintf(out, size, "%s", exe[0] ? exe : "/");
    return written > 0 && static_cast<size_t>(written) < size;
}

// A regular file we may read, asked of the file system without opening it: the reader that
// takes the path opens it once.
static bool data_readable(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode) && access(path, R_OK) == 0;
}

// Joins folder and name into out; false when the result does not fit or cannot be read.
static bool try_path(char* out, size_t size, const char* folder, const char* name) {
    int written = snprintf(out, size, "%s/%s", folder, name);
    if (written <= 0 || static_cast<size_t>(written) >= size) return false;
    return data_readable(out);
}

const char* data_file_path(const char* name, char* out, size_t size) {
    if (data_readable(name)) return name;
    if (out && size > 0) {
        if (try_path(out, size, SORVA_DATA_DIR, name)) return out;
        char exe[DATA_PATH_MAX];
        if (exe_folder(exe, sizeof exe)) {
            char folder[DATA_PATH_MAX + 32];
            snprintf(folder, sizeof folder, "%s/../share/sorva", exe);
            if (try_path(out, size, folder, name)) return out;
            snprintf(folder, sizeof folder, "%s/samples", exe);
            if (try_path(out, size, folder, name)) return out;
        }
    }
    return name;
}

// mkdir -p of an absolute path; true when it exists as a folder afterwards.
static bool make_folders(const char* path) {
    char partial[DATA_PATH_MAX];
    int n = snprintf(partial, sizeof partial, "%s", path);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof partial) return false;
    for (char* p = partial + 1; *p; p++) {
        if (*p != '/') continue;
        *p = '\0';
        if (mkdir(partial, 0700) != 0 && errno != EEXIST) return false;
        *p = '/';
    }
    if (mkdir(partial, 0700) != 0 && errno != EEXIST) return false;
    struct stat st;
    return stat(partial, &st) == 0 && S_ISDIR(st.st_mode);
}

bool data_state_folder(char* out, size_t size) {
    const char* state = getenv("XDG_STATE_HOME");
    int written;
    if (state && state[0] == '/') {
        written = snprintf(out, size, "%s/sorva", state);
    } else {
        const char* home = getenv("HOME");
        if (!home || home[0] != '/') return false;
        written = snprintf(out, size, "%s/.local/state/sorva", home);
    }
    if (written <= 0 || static_cast<size_t>(written) >= size) return false;
    return make_folders(out);
}
