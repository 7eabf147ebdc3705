// libFuzzer target: arbitrary bytes as an archive directory (the chooser's listing, straight on the
// bytes), then as a .pk3 (zip) and as a .pak (PACK) through the file layer: the root's listing, a
// whole read of the first member the directory lists, where it comes from, and its name found
// again letter case aside.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <string>

#include "base/archive_dir.h"
#include "base/file.h"
#include "fuzz/fuzz_support.h"

namespace {

std::string fuzz_dir() {
    static std::string dir;
    if (dir.empty()) {
        char templ[] = "/tmp/sorva-fuzz-archive-XXXXXX";
        const char* made = mkdtemp(templ);
        dir = made ? made : "/tmp";
    }
    return dir;
}

struct FirstMember {
    std::string name;
    int listed;
};

// No component of a listed name may lead up or out: "..", an empty one, a drive.
bool fuzz_inside_archive(const char* name) {
    if (!name || !name[0] || name[0] == '/' || std::strchr(name, ':')) return false;
    for (const char* p = name;;) {
        const char* end = std::strchr(p, '/');
        const size_t n = end ? static_cast<size_t>(end - p) : std::strlen(p);
        if (n == 0 || (n == 2 && p[0] == '.' && p[1] == '.')) return false;
        if (!end) return true;
        p = end + 1;
    }
}

void note_member(void* ctx, const char* name, bool is_folder) {
    FirstMember* first = static_cast<FirstMember*>(ctx);
    fuzz_check(fuzz_inside_archive(name));
    first->listed++;
    if (!is_folder && first->name.empty()) first->name = name;
}

void note_root(void* ctx, const char* name, bool) {
    fuzz_check(name && name[0] && std::strcmp(name, "..") != 0 && !std::strchr(name, '/'));
    ++*static_cast<int*>(ctx);
}

void run(const uint8_t* data, size_t size, const FirstMember& first, const char* extension) {
    const std::string path = fuzz_dir() + "/input" + extension;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    const bool written = std::fwrite(data, 1, size, f) == size;
    std::fclose(f);
    if (written) {
        int root = 0;
        file_list_folder(path.c_str(), note_root, &root);
        if (!first.name.empty()) {
            const std::string member = path + "/" + first.name;
            FileData file;
            const FileReadResult result = file_read_all(member.c_str(), &file);
            if (result == FILE_READ_OK) fuzz_touch(file.data, file.size);
            else fuzz_check(!file.data && file.size == 0);
            file_data_free(&file);
            char found[4096];
            // The one archive of its folder supplies it (named as its folder resolves).
            if (file_origin(member.c_str(), found, sizeof found)) {
                const std::string origin = found, own = path.substr(path.rfind('/'));
                fuzz_check(origin.size() >= own.size() && origin.compare(origin.size() - own.size(), own.size(), own) == 0);
            }
            const size_t slash = member.rfind('/');
            std::string name = member.substr(slash + 1);
            for (char& c : name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
            if (file_find_nocase(member.substr(0, slash).c_str(), name.c_str(), false, found, sizeof found))
                fuzz_check(strcasecmp(found, name.c_str()) == 0);
        }
    }
    // The next input is another archive under the same name: mount it afresh.
    file_forget_archives();
    unlink(path.c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FirstMember first{"", 0};
    archive_dir_list_file(data, size, note_member, &first);
    run(data, size, first, ".pk3");
    run(data, size, first, ".pak");
    return 0;
}
