// What the inspector's builders and writers share: the check list, names found through the hooks,
// and the text buffer's appending.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstring>

#include "base/mem.h"
#include "base/parse.h"
#include "inspect/inspect.h"

// Where a build puts its checks, and how its messages name what they are about.
struct InspectBuild {
    const InspectHooks* hooks;
    InspectReport* checks_to; // the report whose check list takes the findings (a player's, for its parts)
    const char* where;        // put before every message: "" for a lone model, "upper.md3 " for a part
    // A player's part that a skin set of the folder covers: the game takes its surfaces' images
    // from the .skin file alone, so the surfaces' own shader names are not looked for.
    bool skinned = false;
};

// Appends a finding to build->checks_to. The message is `where` followed by the formatted text.
void inspect_check(const InspectBuild* build, int32_t severity, const char* rule, const char* source,
                   const char* format, ...) PARSE_PRINTF(5, 6);
// The same with the figure and the limit the message names.
void inspect_check_figure(const InspectBuild* build, int32_t severity, const char* rule, const char* source,
                          double figure, double limit, const char* format, ...) PARSE_PRINTF(7, 8);

// Where the name leads, through the hooks (missing without a resolve hook).
void inspect_find(const InspectHooks* hooks, const char* model_path, const char* name, uint64_t length,
                  InspectFound* out);
void inspect_found_free(InspectFound* found);

// The archive that holds `path`, through the hooks; null for a loose file (mem_alloc'ed).
char* inspect_archive_of(const InspectHooks* hooks, const char* path);

// A report of no kind yet, for `path`.
void inspect_report_init(InspectReport* report, const char* path);
// Reads a whole file into the report's model: the builders of each format.
void inspect_md3_build(const InspectBuild* build, InspectReport* report, const char* path, const uint8_t* data,
                       uint64_t size, bool look_for_lods);
void inspect_md2_build(const InspectBuild* build, InspectReport* report, const char* path, const uint8_t* data,
                       uint64_t size);
void inspect_mdl_build(const InspectBuild* build, InspectReport* report, const char* path, const uint8_t* data,
                       uint64_t size);
// The model file at path read and built by the format its first bytes name; false (the report
// unreadable, with the reason) when it cannot be read or is no model.
bool inspect_model_read(const InspectBuild* build, InspectReport* report, const char* path, bool named_as_model);
void inspect_md3_free(InspectMd3* md3);
void inspect_md2_free(InspectMd2* md2);
void inspect_mdl_free(InspectMdl* mdl);
void inspect_player_free(InspectPlayer* player);

// Frames of one name in a row, as the viewer's Animation menu groups an alias model's frames:
// the name without its trailing digits. `groups` holds room for `frames` entries.
int32_t inspect_frame_groups(const AliasFrame* frames, int32_t count, InspectFrameGroup* groups);

// ---- text ------------------------------------------------------------------------------------------

// Appends when the buffer has room, else grows it (inspect_put_grow). Inline: the writers append
// a few bytes at a time, millions of times for a large game, and a literal's length folds away.
void inspect_put_grow(InspectText* out, const char* text, uint64_t length);
inline void inspect_put(InspectText* out, const char* text, uint64_t length) {
    if (out->length + length < out->capacity) {
        std::memcpy(out->data + out->length, text, length);
        out->length += length;
        out->data[out->length] = 0;
        return;
    }
    inspect_put_grow(out, text, length);
}
inline void inspect_puts(InspectText* out, const char* text) { inspect_put(out, text, std::strlen(text)); }
void inspect_printf(InspectText* out, const char* format, ...) PARSE_PRINTF(2, 3);
// Numbers in their shortest exact form ("0.1", "30", "-2.5e-07"); not finite: "nan", "inf".
void inspect_put_float(InspectText* out, double v);
void inspect_put_int(InspectText* out, int64_t v);

// The base name of a path (after its last '/').
const char* inspect_base_name(const char* path);

// Makes room for one more item in a mem_alloc'ed array of `count` items of `item_size` bytes,
// doubling it from `first`; false (the array as it was) when that cannot be allocated.
bool inspect_grow(void** items, int32_t count, int32_t* capacity, uint64_t item_size, int32_t first);

// The record of one model kind, zeroed, in its slot of the report, the report set to that kind.
template <typename T>
T* inspect_start(InspectReport* r, int32_t kind, uint64_t size, T** slot) {
    r->kind = kind;
    r->size = size;
    *slot = static_cast<T*>(mem_calloc(1, sizeof(T)));
    if (!*slot) r->no_memory = true;
    return *slot;
}

// The tags a player's parts are joined at, in the order the reports give them.
struct InspectJoin {
    int32_t part;      // InspectPart that carries the tag
    const char* tag;
    const char* joins; // the key of what hangs there: "upper", "head", "weapon"
    const char* what;  // the same for people: "torso", "head", "weapon"
};
enum { INSPECT_JOINS = 3 };
extern const InspectJoin inspect_joins[INSPECT_JOINS];
extern const char* const inspect_part_files[INSPECT_PARTS]; // "lower.md3", ...
extern const char* const inspect_part_keys[INSPECT_PARTS];  // "lower", ...
// The part's MD3 has a tag of that name (in frame 0, as the game looks tags up by name).
bool inspect_part_has_tag(const InspectReport* part, const char* tag);
// Frames in which tag slot i carries the name it has in frame 0.
int32_t inspect_tag_frames(const Md3Model* m, int32_t i);
