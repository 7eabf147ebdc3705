// The name index of one archive: its members and implied folders in one hash table keyed by the
// full path with letter case folded, each folder chaining its own entries. Built once from the
// archive's directory, in time linear in its bytes.
#include <cstring>

#include "base/file_archive.h"

namespace {

enum {
    INDEX_START = 64,           // first entries of an index
    SLASHES_MAX = ARCHIVE_NAME_MAX / 2 + 1, // '/' in a member name that can be looked up
};

constexpr uint32_t HASH_START = 2166136261u; // FNV-1a, 32 bits
constexpr uint32_t HASH_STEP = 16777619u;

inline uint32_t hash_step(uint32_t h, unsigned char c) { return (h ^ file_fold(c)) * HASH_STEP; }

bool equal_nocase(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; i++)
        if (file_fold(static_cast<unsigned char>(a[i])) != file_fold(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

int32_t find_hashed(const FileIndex* x, const char* path, size_t length, uint32_t hash) {
    if (!x->slots) return -1;
    for (uint32_t i = hash & x->slot_mask;; i = (i + 1) & x->slot_mask) {
        const int32_t e = x->slots[i];
        if (e < 0) return -1;
        const FileIndexEntry& entry = x->entries[e];
        if (entry.hash == hash && entry.name_length == length && std::memcmp(x->names + entry.name_at, path, length) == 0)
            return e;
    }
}

void place_slot(FileIndex* x, int32_t e) {
    uint32_t i = x->entries[e].hash & x->slot_mask;
    while (x->slots[i] >= 0) i = (i + 1) & x->slot_mask;
    x->slots[i] = e;
}

// Room for one more entry, the table kept at most half full.
bool make_room(FileIndex* x) {
    if (x->count == x->capacity) {
        if (x->capacity > INT32_MAX / 2) return false;
        const int32_t capacity = x->capacity ? x->capacity * 2 : INDEX_START;
        void* grown = file_archive_realloc(x->entries, sizeof(FileIndexEntry) * static_cast<uint64_t>(capacity));
        if (!grown) return false;
        x->entries = static_cast<FileIndexEntry*>(grown);
        x->capacity = capacity;
    }
    if (x->slots && static_cast<uint64_t>(x->count + 1) * 2 <= uint64_t{x->slot_mask} + 1) return true;
    const uint64_t slots = x->slots ? (uint64_t{x->slot_mask} + 1) * 2 : uint64_t{INDEX_START} * 2;
    if (slots > uint64_t{UINT32_MAX}) return false;
    int32_t* table = static_cast<int32_t*>(file_archive_alloc(slots * sizeof(int32_t)));
    if (!table) return false;
    std::memset(table, 0xFF, static_cast<size_t>(slots * sizeof(int32_t)));
    file_archive_free(x->slots);
    x->slots = table;
    x->slot_mask = static_cast<uint32_t>(slots - 1);
    for (int32_t e = 0; e < x->count; e++) place_slot(x, e);
    return true;
}

int32_t add_entry(FileIndex* x, uint32_t name_at, uint32_t length, uint32_t base_at, uint32_t hash, uint8_t type,
                  int32_t parent) {
    if (!make_room(x)) return -1;
    const int32_t e = x->count++;
    FileIndexEntry& entry = x->entries[e];
    entry = FileIndexEntry{0, 0, name_at, length, base_at, hash, -1, -1, type};
    if (parent >= 0) {
        entry.next_sibling = x->entries[parent].first_child;
        x->entries[parent].first_child = e;
    }
    place_slot(x, e);
    return e;
}

struct Build {
    FileIndex* index;
    uint64_t dir_at; // file offset of the directory
    bool failed;     // memory ran out: the index is dropped
};

// One member: its folders made where they are missing, then the member itself.
void add_member(void* ctx, const ArchiveDirEntry* member) {
    Build* b = static_cast<Build*>(ctx);
    FileIndex* x = b->index;
    if (b->failed) return;
    const size_t length = std::strlen(member->name);
    // The hash of each folder above it, where its '/' comes, then of the whole path.
    uint32_t slash_at[SLASHES_MAX], slash_hash[SLASHES_MAX];
    int slashes = 0;
    uint32_t h = HASH_START;
    for (size_t i = 0; i < length; i++) {
        if (member->name[i] == '/' && slashes < SLASHES_MAX) {
            slash_at[slashes] = static_cast<uint32_t>(i);
            slash_hash[slashes++] = h;
        }
        h = hash_step(h, static_cast<unsigned char>(member->name[i]));
    }
    if (find_hashed(x, member->name, length, h) >= 0) return; // the first of one name stands
    // The nearest folder above that is there already; a regular member there hides this one.
    int known = slashes - 1;
    int32_t parent = 0;
    for (; known >= 0; known--) {
        const int32_t e = find_hashed(x, member->name, slash_at[known], slash_hash[known]);
        if (e < 0) continue;
        if (x->entries[e].type != FILE_MEMBER_FOLDER) return;
        parent = e;
        break;
    }
    const uint64_t name_at = x->names_used;
    std::memcpy(x->names + name_at, member->name, length);
    x->names_used += length;
    for (int k = known + 1; k < slashes; k++) {
        const uint32_t base = k > 0 ? slash_at[k - 1] + 1 : 0;
        parent = add_entry(x, static_cast<uint32_t>(name_at), slash_at[k], base, slash_hash[k], FILE_MEMBER_FOLDER, parent);
        if (parent < 0) {
            b->failed = true;
            return;
        }
    }
    const uint32_t base = slashes > 0 ? slash_at[slashes - 1] + 1 : 0;
    const uint8_t type = member->is_folder ? FILE_MEMBER_FOLDER : member->is_link ? FILE_MEMBER_OTHER : FILE_MEMBER_REGULAR;
    const int32_t e = add_entry(x, static_cast<uint32_t>(name_at), static_cast<uint32_t>(length), base, h, type, parent);
    if (e < 0) {
        b->failed = true;
        return;
    }
    x->entries[e].record_at = b->dir_at + member->at;
    x->entries[e].record_size = static_cast<uint32_t>(member->size);
}

} // namespace

uint32_t file_index_hash(const char* path, size_t length) {
    uint32_t h = HASH_START;
    for (size_t i = 0; i < length; i++) h = hash_step(h, static_cast<unsigned char>(path[i]));
    return h;
}

bool file_index_build(FileIndex* index, ArchiveKind kind, const uint8_t* dir, uint64_t size, uint64_t dir_at) {
    *index = FileIndex{};
    // Every name lies in its record, so the directory's size bounds the names' bytes.
    index->names = static_cast<char*>(file_archive_alloc(size + 1));
    if (!index->names || add_entry(index, 0, 0, 0, HASH_START, FILE_MEMBER_FOLDER, -1) != 0) {
        file_index_free(index);
        return false;
    }
    Build b = {index, dir_at, false};
    archive_dir_entries(kind, dir, size, add_member, &b);
    if (b.failed) {
        file_index_free(index);
        return false;
    }
    // What was allocated for the worst case is given back.
    if (void* names = file_archive_realloc(index->names, index->names_used + 1)) index->names = static_cast<char*>(names);
    return true;
}

void file_index_free(FileIndex* index) {
    file_archive_free(index->entries);
    file_archive_free(index->names);
    file_archive_free(index->slots);
    *index = FileIndex{};
}

int32_t file_index_find(const FileIndex* index, const char* path, size_t length) {
    return find_hashed(index, path, length, file_index_hash(path, length));
}

void file_index_each_nocase(const FileIndex* index, const char* path, size_t length, FileIndexFn fn, void* ctx) {
    if (!index->slots) return;
    const uint32_t hash = file_index_hash(path, length);
    for (uint32_t i = hash & index->slot_mask;; i = (i + 1) & index->slot_mask) {
        const int32_t e = index->slots[i];
        if (e < 0) return;
        const FileIndexEntry& entry = index->entries[e];
        if (entry.hash == hash && entry.name_length == length && equal_nocase(index->names + entry.name_at, path, length))
            fn(ctx, index, &entry);
    }
}
