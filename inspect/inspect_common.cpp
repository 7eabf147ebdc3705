// The inspector's shared pieces: the check list, what the hooks found, and the text buffer.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/mem.h"
#include "base/text.h"
#include "inspect/inspect_internal.h"

namespace {

enum { MESSAGE_MAX = 512 }; // bytes of a check's message, terminator included; longer ones are cut

// Shared by the two public forms below. It appends one check and raises the matching counter, so
// errors and warnings stay equal to what was recorded. `rule` and `source` are kept as pointers,
// while the message is copied and owned by the report.
void add_check(const InspectBuild* build, int32_t severity, const char* rule, const char* source, bool has_figure,
               double figure, double limit, const char* format, va_list args) {
    // The receiving report comes from the build and may be another than the one being filled, as
    // when a player collects the checks of its parts.
    InspectReport* r = build->checks_to;
    // When the list cannot grow the finding is dropped and not counted; no_memory is then the sign
    // that the counts fall short.
    if (!inspect_grow(reinterpret_cast<void**>(&r->checks), r->check_count, &r->check_capacity, sizeof(InspectCheck), 8)) {
        r->no_memory = true;
        return;
    }
    char message[MESSAGE_MAX];
    int n = std::snprintf(message, sizeof message, "%s", build->where ? build->where : "");
    if (n < 0) n = 0;
    // snprintf returns the length it wanted, not what it wrote. A prefix of 600 bytes gives n =
    // 600, cut to 511, which leaves vsnprintf one byte for the terminator instead of a negative
    // size.
    if (n >= MESSAGE_MAX) n = MESSAGE_MAX - 1;
    std::vsnprintf(message + n, sizeof message - static_cast<size_t>(n), format, args);
    InspectCheck& c = r->checks[r->check_count++];
    c = InspectCheck{severity, rule, text_dup(message), has_figure, figure, limit, source};
    // A check whose message could not be copied stays in the list and is counted, so readers of
    // the list may meet a null message.
    if (!c.message) r->no_memory = true;
    if (severity == INSPECT_ERROR) r->errors++;
    else r->warnings++;
}

} // namespace

void inspect_check(const InspectBuild* build, int32_t severity, const char* rule, const char* source,
                   const char* format, ...) {
    va_list args;
    va_start(args, format);
    add_check(build, severity, rule, source, false, 0, 0, format, args);
    va_end(args);
}

// The numbers are kept beside the message so that a reader need not parse them out of it. They are
// doubles, so that counts and fractional values share one form.
void inspect_check_figure(const InspectBuild* build, int32_t severity, const char* rule, const char* source,
                          double figure, double limit, const char* format, ...) {
    va_list args;
    va_start(args, format);
    add_check(build, severity, rule, source, true, figure, limit, format, args);
    va_end(args);
}

// Overwrites `out` without freeing what it held, so it must be new or already freed. On success
// the strings belong to it and go with inspect_found_free. A missing hook or a failed allocation
// reads as INSPECT_MISSING.
void inspect_find(const InspectHooks* hooks, const char* model_path, const char* name, uint64_t length,
                  InspectFound* out) {
    *out = InspectFound{INSPECT_MISSING, nullptr, nullptr, nullptr, nullptr};
    if (!hooks || !hooks->resolve) return;
    // Large: one lookup at a time, from the heap rather than the stack of a deep walk.
    auto* found = static_cast<InspectLookup*>(mem_alloc(sizeof(InspectLookup)));
    if (!found) return;
    // Filled in before the call so that a hook that returns without writing gives a missing name
    // and not heap garbage.
    found->kind = INSPECT_MISSING;
    found->path[0] = found->archive[0] = found->image[0] = found->image_archive[0] = 0;
    hooks->resolve(hooks->ctx, model_path, name, length, found);
    // Forces an end on each string, since text_dup reads up to the terminator.
    found->path[INSPECT_PATH_MAX - 1] = found->archive[INSPECT_PATH_MAX - 1] = found->image[INSPECT_PATH_MAX - 1] =
        found->image_archive[INSPECT_PATH_MAX - 1] = 0;
    // An unknown kind is treated as missing. Empty strings become null pointers, which is how the
    // report says "loose file" and "no image".
    if (found->kind == INSPECT_IMAGE || found->kind == INSPECT_SHADER) {
        out->kind = found->kind;
        out->path = text_dup(found->path);
        if (found->archive[0]) out->archive = text_dup(found->archive);
        if (found->image[0]) out->image = text_dup(found->image);
        // The archive of an image means nothing without the image, so both must be present.
        if (found->image[0] && found->image_archive[0]) out->image_archive = text_dup(found->image_archive);
    }
    mem_free(found);
}

// Frees the strings but not the struct, which usually sits in an array. Going back to the missing
// state leaves no stale pointers behind.
void inspect_found_free(InspectFound* found) {
    mem_free(found->path);
    mem_free(found->archive);
    mem_free(found->image);
    mem_free(found->image_archive);
    *found = InspectFound{INSPECT_MISSING, nullptr, nullptr, nullptr, nullptr};
}

// The result is the caller's to free. Null stands for a loose file, an absent hook, an empty
// answer or a failed copy alike.
char* inspect_archive_of(const InspectHooks* hooks, const char* path) {
    if (!hooks || !hooks->archive_of) return nullptr;
    char archive[INSPECT_PATH_MAX];
    if (!hooks->archive_of(hooks->ctx, path, archive, sizeof archive) || !archive[0]) return nullptr;
    archive[sizeof archive - 1] = 0;
    return text_dup(archive);
}

// Clears the report without freeing anything, so it must not be used on one that still owns data.
// Starting as unreadable means that a builder which gives up early leaves a valid report.
void inspect_report_init(InspectReport* report, const char* path) {
    std::memset(report, 0, sizeof *report);
    report->kind = INSPECT_UNREADABLE;
    report->path = text_dup(path ? path : "");
    if (!report->path) report->no_memory = true;
}

// Gives a pointer into `path`, not a copy: "models/players/sarge/lower.md3" gives "lower.md3", and
// a path ending in a slash gives "".
const char* inspect_base_name(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// Makes room for one more item by doubling: with `first` 8 the capacity goes 0, 8, 16, 32. New
// slots are zeroed. Items are moved as raw bytes, so pointers into the old array go stale. On
// failure the old array and its capacity stay as they were.
bool inspect_grow(void** items, int32_t count, int32_t* capacity, uint64_t item_size, int32_t first) {
    if (count < *capacity) return true;
    const int32_t grown_capacity = *capacity ? 2 * *capacity : first;
    void* grown = mem_calloc(static_cast<uint64_t>(grown_capacity), item_size);
    if (!grown) return false;
    if (count) std::memcpy(grown, *items, static_cast<uint64_t>(count) * item_size);
    mem_free(*items);
    *items = grown;
    *capacity = grown_capacity;
    return true;
}

const InspectJoin inspect_joins[INSPECT_JOINS] = {
    {INSPECT_LOWER, "tag_torso", "upper", "torso"},
    {INSPECT_UPPER, "tag_head", "head", "head"},
    {INSPECT_UPPER, "tag_weapon", "weapon", "weapon"},
};
// Indexed by InspectPart, as are the keys below, so the order must follow that enum.
const char* const inspect_part_files[INSPECT_PARTS] = {"lower.md3", "upper.md3", "head.md3"};
const char* const inspect_part_keys[INSPECT_PARTS] = {"lower", "upper", "head"};

bool inspect_part_has_tag(const InspectReport* part, const char* tag) {
    if (!part || !part->md3 || !part->md3->model) return false;
    const Md3Model* m = part->md3->model;
    // The tags are stored frame after frame, so the first num_tags entries are those of frame 0; a
    // tag that appears just in later frames is not found.
    for (int32_t i = 0; i < m->num_tags; i++)
        if (std::strcmp(m->tags[i].name, tag) == 0) return true;
    return false;
}

// Counts the frames whose tag slot `i` carries the same name as in frame 0. A result below
// num_frames means the slot changes its name along the way. With 3 tags, slot 1 of frame 2 is
// entry 2 * 3 + 1 = 7; the product is taken in 64 bits so it cannot overflow.
int32_t inspect_tag_frames(const Md3Model* m, int32_t i) {
    int32_t named = 0;
    for (int32_t f = 0; f < m->num_frames; f++)
        if (std::strcmp(m->tags[static_cast<int64_t>(f) * m->num_tags + i].name, m->tags[i].name) == 0) named++;
    return named;
}

// ---- the text buffer ---------------------------------------------------------------------------

namespace {

// Makes room for `more` bytes plus the terminator, which callers leave out of their count. Once an
// allocation has failed it refuses all later requests, so the text ends at the cut instead of
// going on with a gap.
bool reserve(InspectText* out, uint64_t more) {
    if (out->failed) return false;
    if (out->length + more + 1 <= out->capacity) return true;
    // Doubles from 4096 until it fits: a need of 10001 bytes gives 16384. Doubling keeps the
    // copying low when text arrives in small pieces.
    uint64_t capacity = out->capacity ? out->capacity : 4096;
    while (capacity < out->length + more + 1) capacity *= 2;
    auto* grown = static_cast<char*>(mem_alloc(capacity));
    if (!grown) {
        out->failed = true;
        return false;
    }
    if (out->length) std::memcpy(grown, out->data, out->length);
    grown[out->length] = 0;
    mem_free(out->data);
    out->data = grown;
    out->capacity = capacity;
    return true;
}

} // namespace

// `text` must not point into the buffer itself, because growing frees the old memory before the
// copy is made.
void inspect_put_grow(InspectText* out, const char* text, uint64_t length) {
    if (!length || !reserve(out, length)) return;
    std::memcpy(out->data + out->length, text, length);
    out->length += length;
    out->data[out->length] = 0;
}

void inspect_printf(InspectText* out, const char* format, ...) {
    char small[256];
    va_list args;
    va_start(args, format);
    // The first try goes to the stack. Up to 255 characters fit; a longer result is cut here, but
    // `n` still tells its full length, so the second try reserves what it needs.
    const int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (n < 0) return;
    if (static_cast<size_t>(n) < sizeof small) {
        inspect_put(out, small, static_cast<uint64_t>(n));
        return;
    }
    if (!reserve(out, static_cast<uint64_t>(n))) return;
    // The argument list was used up by the first vsnprintf and has to be started again.
    va_start(args, format);
    std::vsnprintf(out->data + out->length, static_cast<size_t>(n) + 1, format, args);
    va_end(args);
    out->length += static_cast<uint64_t>(n);
}

void inspect_put_float(InspectText* out, double v) {
    if (std::isnan(v)) return inspect_puts(out, "nan");
    if (std::isinf(v)) return inspect_puts(out, v > 0 ? "inf" : "-inf");
    // Written in place when the buffer has room: a game's report holds millions of numbers.
    enum { ROOM = 32 };
    char text[ROOM];
    // The strict comparison leaves a byte for the terminator after the longest number. An empty
    // buffer has capacity 0 and takes the local array.
    char* at = out->length + ROOM < out->capacity ? out->data + out->length : text;
    // The figures come from floats in the files: their shortest form reads back as the same float.
    // Whole numbers below 1e5 have no shorter form than their digits, and an integer is quicker.
    const float f = static_cast<float>(v);
    // A value that is exactly a float is printed as one: the float nearest 0.1 gives "0.1", where
    // the double form would give "0.10000000149011612". Negative zero avoids the integer path,
    // which would lose its sign.
    std::to_chars_result r;
    if (static_cast<double>(f) != v) r = std::to_chars(at, at + ROOM, v);
    else if (std::fabs(f) < 1e5f && f == static_cast<float>(static_cast<int32_t>(f)) && !(f == 0 && std::signbit(f)))
        r = std::to_chars(at, at + ROOM, static_cast<int32_t>(f));
    else r = std::to_chars(at, at + ROOM, f);
    const uint64_t n = static_cast<uint64_t>(r.ptr - at);
    if (at == text) return inspect_put(out, text, n);
    out->length += n;
    // to_chars writes no terminator, so the in-place path adds its own.
    out->data[out->length] = 0;
}

void inspect_put_int(InspectText* out, int64_t v) {
    // The longest value, -9223372036854775808, takes 20 characters.
    char text[24];
    const std::to_chars_result r = std::to_chars(text, text + sizeof text, v);
    inspect_put(out, text, static_cast<uint64_t>(r.ptr - text));
}

// Leaves an empty buffer that can be written to again. The failed flag is cleared too, so read it
// beforehand.
void inspect_text_free(InspectText* text) {
    mem_free(text->data);
    *text = InspectText{nullptr, 0, 0, false};
}

// ---- frame groups ------------------------------------------------------------------------------

int32_t inspect_frame_groups(const AliasFrame* frames, int32_t count, InspectFrameGroup* groups) {
    // Compares each frame with the last group alone, so a name that returns later opens a new
    // group: run1, run2, pain1, run3 give run (first 0, count 2), pain (2, 1) and run (3, 1).
    // `groups` needs room for `count` entries.
    int32_t n = 0;
    for (int32_t f = 0; f < count; f++) {
        char name[ALIAS_FRAME_NAME_MAX + 1];
        std::snprintf(name, sizeof name, "%s", frames[f].name);
        size_t length = std::strlen(name);
        while (length > 0 && name[length - 1] >= '0' && name[length - 1] <= '9') length--;
        if (length > 0) name[length] = 0; // a name of digits only stays whole
        // Names of digits only keep their digits, so "12" and "13" form two groups.
        if (n > 0 && std::strcmp(groups[n - 1].name, name) == 0) {
            groups[n - 1].count++;
            continue;
        }
        std::memcpy(groups[n].name, name, sizeof name);
        groups[n].first = f;
        groups[n].count = 1;
        n++;
    }
    return n;
}
