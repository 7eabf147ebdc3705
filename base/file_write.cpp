// Writing a file whole and safely (a new file beside it, flushed, then renamed over it), and
// telling whether two paths name one file on disk.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/file.h"
#include "base/mem.h"

namespace {

constexpr int TEMP_TRIES = 64;            // names drawn before the write gives up
constexpr int TEMP_LETTERS = 6;           // random letters and digits at the end of a temporary's name
constexpr size_t TEMP_STEM_MAX = 200;     // bytes of OUTPUT's name the temporary keeps: with its suffix, below NAME_MAX
constexpr size_t WRITE_CHUNK = 1u << 30;  // bytes handed to one write call

const char temp_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// Draws the random part of a temporary's name into out (TEMP_LETTERS letters and a terminator).
// The kernel's random bytes when it gives them; else a mix of the process, the clock and a count,
// which is enough with O_EXCL: a name taken already only costs another draw.
void temp_letters(char* out) {
    static uint64_t drawn = 0;
    uint8_t bytes[TEMP_LETTERS];
    if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        timespec now = {};
        clock_gettime(CLOCK_REALTIME, &now);
        uint64_t mix = (static_cast<uint64_t>(getpid()) << 32) ^ static_cast<uint64_t>(now.tv_nsec) ^
                       (static_cast<uint64_t>(now.tv_sec) << 20) ^ (++drawn * 0x9E3779B97F4A7C15ull);
        for (uint8_t& b : bytes) {
            mix = mix * 6364136223846793005ull + 1442695040888963407ull;
            b = static_cast<uint8_t>(mix >> 56);
        }
    }
    for (int i = 0; i < TEMP_LETTERS; i++) out[i] = temp_alphabet[bytes[i] % (sizeof temp_alphabet - 1)];
    out[TEMP_LETTERS] = '\0';
}

bool write_whole(int fd, const uint8_t* data, uint64_t size) {
    uint64_t done = 0;
    while (done < size) {
        const uint64_t left = size - done;
        const ssize_t w = write(fd, data + done, left < WRITE_CHUNK ? static_cast<size_t>(left) : WRITE_CHUNK);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false; // a regular file that takes nothing will take nothing more
        done += static_cast<uint64_t>(w);
    }
    return true;
}

// The mode a file newly made by open(2) would get: 0666 less the umask. The umask can only be read
// by setting it; the program makes no files from other threads meanwhile.
mode_t created_mode() {
    const mode_t mask = umask(077);
    umask(mask);
    return 0666 & ~mask;
}

// The folder the file at `path` (its name starting at name_at) lies in, opened for the *at calls:
// fsync needs it opened for reading; a folder that may be written but not read is opened as a
// path only, and not synced.
int open_folder(const char* path, size_t name_at, bool* can_sync) {
    // "name" lies in ".", "/name" in "/", "a/b/name" in "a/b".
    const size_t length = name_at == 0 ? 1 : (name_at == 1 ? 1 : name_at - 1);
    char* folder = static_cast<char*>(mem_alloc(length + 1));
    if (!folder) return -1;
    std::memcpy(folder, name_at == 0 ? "." : path, length);
    folder[length] = '\0';
    *can_sync = true;
    int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno == EACCES) {
        *can_sync = false;
        fd = open(folder, O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    mem_free(folder);
    return fd;
}

// A path's identity on disk: for a path through an archive, the archive's.
bool disk_identity(const char* path, struct stat* st) {
    char archive[PATH_MAX];
    const char* on_disk = path;
    if (file_game_root(path, archive, sizeof archive) && archive[0]) on_disk = archive;
    return stat(on_disk, st) == 0;
}

} // namespace

bool file_write_all(const char* path, const uint8_t* data, uint64_t size) {
    if (!path || (!data && size)) return false;
    const size_t length = std::strlen(path);
    size_t name_at = length;
    while (name_at > 0 && path[name_at - 1] != '/') name_at--;
    const char* name = path + name_at;
    if (!name[0] || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;

    // Everything happens relative to the folder opened once, so a folder renamed or swapped for a
    // link meanwhile cannot send the temporary and the rename to two different places.
    bool can_sync = true;
    const int dir = open_folder(path, name_at, &can_sync);
    if (dir < 0) return false;

    // OUTPUT's permission bits when it is a regular file; a new file's otherwise (a link at OUTPUT
    // is not followed: its target's mode is not the new file's business).
    struct stat old;
    const mode_t mode = fstatat(dir, name, &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode)
                            ? (old.st_mode & 0777)
                            : created_mode();

    // The temporary: OUTPUT's name, ".tmp" and random letters, made with O_EXCL so that nothing
    // already there (a file, or a link planted under that name) is ever opened, and with
    // O_NOFOLLOW besides; mode 0600 until it is whole.
    char temp[TEMP_STEM_MAX + 4 + TEMP_LETTERS + 1]; // stem, ".tmp", letters
    const size_t name_length = length - name_at;
    const int stem = static_cast<int>(name_length < TEMP_STEM_MAX ? name_length : TEMP_STEM_MAX);
    int fd = -1;
    for (int tries = 0; tries < TEMP_TRIES && fd < 0; tries++) {
        char letters[TEMP_LETTERS + 1];
        temp_letters(letters);
        std::snprintf(temp, sizeof temp, "%.*s.tmp%s", stem, name, letters);
        fd = openat(dir, temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST && errno != EINTR) break;
    }
    if (fd < 0) {
        close(dir);
        return false;
    }

    bool ok = write_whole(fd, data, size) && fchmod(fd, mode) == 0 && fsync(fd) == 0;
    if (close(fd) != 0) ok = false;
    // rename(2) replaces the name OUTPUT: a link there is replaced by the new file and its target
    // is left alone; hard links of an old OUTPUT keep the old contents.
    if (ok && renameat(dir, temp, dir, name) != 0) ok = false;
    if (!ok) {
        unlinkat(dir, temp, 0);
    } else if (can_sync) {
        // The rename itself reaches the disk with the folder. It is done either way by now, so a
        // folder that cannot be synced (some file systems refuse) does not undo the write.
        fsync(dir);
    }
    close(dir);
    return ok;
}

bool file_same_on_disk(const char* a, const char* b) {
    if (!a || !b) return false;
    struct stat sa, sb;
    return disk_identity(a, &sa) && disk_identity(b, &sb) && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}
