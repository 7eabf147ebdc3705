// Whole-file reads through one open and as few read calls as the kernel allows.
#include "base/file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/mem.h"

FileReadResult file_read_all(const char* path, FileData* out) {
    out->data = nullptr;
    out->size = 0;
    if (!path) return FILE_READ_CANNOT_OPEN;
    // O_NONBLOCK: opening a named pipe would otherwise wait for a writer. It is refused below
    // as not a regular file, and regular files ignore the flag.
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return FILE_READ_CANNOT_OPEN;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return FILE_READ_CANNOT_OPEN;
    }
    uint64_t size = static_cast<uint64_t>(st.st_size);
    if (size > MEM_MAX_ALLOCATION) {
        close(fd);
        return FILE_READ_TOO_LARGE;
    }
    uint8_t* buf = static_cast<uint8_t*>(mem_alloc(size));
    if (!buf) {
        close(fd);
        return FILE_READ_NO_MEMORY;
    }
    uint64_t got = 0;
    while (got < size) {
        ssize_t n = read(fd, buf + got, static_cast<size_t>(size - got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // An I/O error is not the end of the file: nothing read so far is handed out.
            close(fd);
            mem_free(buf);
            return FILE_READ_ERROR;
        }
        if (n == 0) break; // the file shrank: keep what was read
        got += static_cast<uint64_t>(n);
    }
    close(fd);
    if (got == 0 && size != 0) {
        mem_free(buf);
        return FILE_READ_ERROR;
    }
    out->data = buf;
    out->size = got;
    return FILE_READ_OK;
}

void file_data_free(FileData* f) {
    mem_free(f->data);
    f->data = nullptr;
    f->size = 0;
}

bool file_can_open(const char* path) {
    if (!path) return false;
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    close(fd);
    return ok;
}

bool file_is_regular(const char* path) {
    struct stat st;
    return path && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool file_is_folder(const char* path) {
    struct stat st;
    return path && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool file_list_folder(const char* path, FileListFn fn, void* ctx) {
    if (!path || !fn) return false;
    DIR* dir = opendir(path);
    if (!dir) return false;
    // The names are joined to the folder's path only to ask what each entry is.
    const size_t n = std::strlen(path);
    while (const struct dirent* e = readdir(dir)) {
        const char* name = e->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        bool is_folder = false;
        if (e->d_type == DT_DIR) {
            is_folder = true;
        } else if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
            const size_t m = n + 1 + std::strlen(name) + 1;
            char* full = static_cast<char*>(mem_alloc(m));
            if (full) {
                std::snprintf(full, m, "%s/%s", path, name);
                is_folder = file_is_folder(full);
                mem_free(full);
            }
        }
        fn(ctx, name, is_folder);
    }
    closedir(dir);
    return true;
}

const char* file_read_reason(FileReadResult result) {
    switch (result) {
    case FILE_READ_OK: return "was read";
    case FILE_READ_CANNOT_OPEN: return "cannot be opened";
    case FILE_READ_TOO_LARGE: return "is too large to read";
    case FILE_READ_NO_MEMORY: return "cannot be read: out of memory";
    default: return "cannot be read";
    }
}

bool file_write_all(const char* path, const uint8_t* data, uint64_t size) {
    if (!path || (!data && size)) return false;
    // The temporary sits beside the target so that the rename never crosses a file system.
    const size_t n = std::strlen(path);
    char* temp = static_cast<char*>(mem_alloc(n + 16));
    if (!temp) return false;
    std::snprintf(temp, n + 16, "%s.tmp%05d", path, static_cast<int>(getpid() % 100000));
    int fd = open(temp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = fd >= 0;
    uint64_t done = 0;
    while (ok && done < size) {
        const ssize_t w = write(fd, data + done, size - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) ok = false;
        else done += static_cast<uint64_t>(w);
    }
    if (fd >= 0 && close(fd) != 0) ok = false;
    if (ok && rename(temp, path) != 0) ok = false;
    if (!ok && fd >= 0) unlink(temp);
    mem_free(temp);
    return ok;
}
