// The model inspector: what a model file, a Quake 3 player, an archive or a folder holds, and the
// checks of it against the limits of the engine that will load it, as records, as text and as
// JSON. It knows no GL, no log and no viewer state: what it needs from above (where an image or
// shader name leads, which archive held a file, which palette a Quake 1 model takes) is handed in
// as InspectHooks.
#pragma once

#include <cstdint>
#include <cstdio>

#include "formats/anim_cfg.h"
#include "formats/md2_parse.h"
#include "formats/md3_parse.h"
#include "formats/mdl_parse.h"

enum { INSPECT_PATH_MAX = 4096 }; // bytes of a path handed to or by a hook, terminator included

// ---- the hooks ------------------------------------------------------------------------------------

enum InspectFoundKind : int32_t {
    INSPECT_MISSING = 0, // the name leads to nothing
    INSPECT_IMAGE = 1,   // an image file
    INSPECT_SHADER = 2,  // a shader of a script
};

// What a hook found for an image or shader name; the hook fills every field.
struct InspectLookup {
    int32_t kind;                   // InspectFoundKind
    char path[INSPECT_PATH_MAX];    // the image file, or the shader script; "" when missing
    char archive[INSPECT_PATH_MAX]; // the archive that held it, "" for a loose file
    char image[INSPECT_PATH_MAX];   // a shader's: the image its first stage draws, "" when none
    char image_archive[INSPECT_PATH_MAX]; // the archive that held that image, "" for a loose file
};

// The services of the layers above. Any function may be null: names then resolve to nothing,
// archives and game paths are unknown, and no palette is named.
struct InspectHooks {
    void* ctx; // handed to every function
    // What the image or shader name (its first `length` bytes) leads to for a model, .skin file
    // or player folder at `model_path`.
    void (*resolve)(void* ctx, const char* model_path, const char* name, uint64_t length, InspectLookup* out);
    // The archive that holds the file at `path`; false for a loose file (out then "").
    bool (*archive_of)(void* ctx, const char* path, char* out, uint64_t size);
    // The path the game knows the file at `path` by ("models/players/sarge/lower.md3"); false
    // when it lies in no game.
    bool (*game_path)(void* ctx, const char* path, char* out, uint64_t size);
    // The palette a Quake 1 model at `model_path` is drawn with (a palette.lmp); false for none.
    bool (*palette)(void* ctx, const char* model_path, char* out, uint64_t size);
};

// ---- the report -----------------------------------------------------------------------------------

enum InspectSeverity : int32_t {
    INSPECT_ERROR = 0,   // the game refuses or drops it
    INSPECT_WARNING = 1, // the game takes it, but not as it was meant
};

// One finding: "error MD3_MAX_VERTS: upper.md3 surface u_torso has 4097 vertices, limit 4096".
struct InspectCheck {
    int32_t severity;   // InspectSeverity
    const char* rule;   // static text: the engine's constant ("MD3_MAX_VERTS") or a rule's name
    char* message;      // what was found, with its figure and limit; owned
    bool has_figure;    // figure and limit below are the numbers the message names
    double figure;      // the count, length or number found
    double limit;       // the engine's bound for it
    const char* source; // static text: where the engine says so ("ioquake3 code/qcommon/qfiles.h"), or null
};

// Where a name led, kept with the report.
struct InspectFound {
    int32_t kind;  // InspectFoundKind
    char* path;    // owned; null when missing
    char* archive; // owned; null for a loose file
    char* image;   // owned; a shader's first image, null when none
    char* image_archive; // owned; the archive that held that image, null for a loose file
};

struct InspectMd3 {
    Md3Model* model;           // the parsed file, null when refused
    Md3Header header;          // the header when it could be read (header_read)
    bool header_read;
    InspectFound** shaders;    // [surface][shader]: where each shader name leads; null arrays without model
    int32_t lods;              // levels of detail found beside the file (name_1.md3, ...), 0 for none
};

struct InspectFrameGroup {
    char name[ALIAS_FRAME_NAME_MAX + 1]; // the frames' name without their trailing digits
    int32_t first, count;                // frames first .. first + count - 1
};

struct InspectMd2 {
    Md2Model model;             // the parsed file; loaded false when refused
    Md2ParseResult result;
    InspectFound* skins;        // header.num_skins entries once the skins were read
    InspectFrameGroup* groups;  // runs of frames of one name
    int32_t group_count;
    int32_t command_triangles;  // triangles the GL command list draws (0 when it is not used)
};

struct InspectMdl {
    MdlModel model;             // the parsed file; loaded false when refused
    MdlParseResult result;
    char* palette;              // the palette it is drawn with; owned, null for none
};

enum InspectPart : int32_t { INSPECT_LOWER = 0, INSPECT_UPPER = 1, INSPECT_HEAD = 2, INSPECT_PARTS = 3 };

struct InspectSkinEntry {
    char* mesh;         // owned
    char* image;        // the name as written; owned
    InspectFound found;
};

struct InspectSkinFile {
    bool present;              // the .skin file of this part exists in the set
    InspectSkinEntry* entries; // owned
    int32_t entry_count;
};

// A skin set: lower_NAME.skin, upper_NAME.skin and head_NAME.skin.
struct InspectSkinSet {
    char* name;                          // owned
    InspectSkinFile parts[INSPECT_PARTS];
};

struct InspectReport;

struct InspectPlayer {
    InspectReport* parts[INSPECT_PARTS]; // lower, upper, head: each an MD3 report, null when missing
    bool has_cfg;                        // animation.cfg was read and parsed
    AnimCfg cfg;                         // its animations, LEGS_ renumbered; count 0 without
    InspectSkinSet* sets;                // by name
    int32_t set_count;
};

enum InspectKind : int32_t {
    INSPECT_UNREADABLE = 0, // the path could not be read as any of the others
    INSPECT_KIND_MD3 = 1,
    INSPECT_KIND_MD2 = 2,
    INSPECT_KIND_MDL = 3,
    INSPECT_KIND_PLAYER = 4,
    INSPECT_KIND_ARCHIVE = 5, // a .pk3, .pak or .zip: its models and players
    INSPECT_KIND_FOLDER = 6,  // a folder that is no player: the models and players under it
};

struct InspectReport {
    int32_t kind;        // InspectKind
    char* path;          // as given; owned
    char* archive;       // the archive it came from; owned, null for a loose file
    char* reason;        // INSPECT_UNREADABLE: why; owned
    uint64_t size;       // bytes of a model file
    InspectCheck* checks; // a player's include its parts'; owned
    int32_t check_count, check_capacity;
    int32_t errors, warnings; // of the checks above, and of the items below
    InspectMd3* md3;     // INSPECT_KIND_MD3
    InspectMd2* md2;     // INSPECT_KIND_MD2
    InspectMdl* mdl;     // INSPECT_KIND_MDL
    InspectPlayer* player; // INSPECT_KIND_PLAYER
    InspectReport* items;  // INSPECT_KIND_ARCHIVE and _FOLDER: one report per model or player, by path
    int32_t item_count;    // reports in items (0 when they were streamed)
    int32_t item_total;    // models and players reported, kept or streamed
    bool no_memory;      // something could not be allocated: the report is incomplete
};

// What a path names, read whole: a model file (by its first bytes, as the viewer does), a player
// folder (it holds lower.md3), an archive or other folder (every model and player in it), any of
// these through an archive or in the game folder. The report owns everything; free it with
// inspect_report_free. An unreadable path gives kind INSPECT_UNREADABLE with the reason.
void inspect_path(const char* path, const InspectHooks* hooks, InspectReport* report);
// The same, but an archive's or folder's items are handed to `each` one by one as they are built
// (with item null once before the first) and freed after, so the report keeps their counts but
// not the items; for any other path `each` is not called.
typedef void (*InspectItemFn)(void* ctx, const InspectReport* collection, const InspectReport* item);
void inspect_path_streamed(const char* path, const InspectHooks* hooks, InspectItemFn each, void* ctx,
                           InspectReport* report);
// The same for what is on display, when the caller knows its kind: a model file, or a player folder.
void inspect_model_file(const char* path, const InspectHooks* hooks, InspectReport* report);
void inspect_player_folder(const char* dir, const InspectHooks* hooks, InspectReport* report);
// A model held in memory, `name` standing for its path (no level-of-detail files are looked for).
void inspect_model_bytes(const char* name, const uint8_t* data, uint64_t size, const InspectHooks* hooks,
                         InspectReport* report);
void inspect_report_free(InspectReport* report);

// ---- output ---------------------------------------------------------------------------------------

// Text gathered in memory, for the viewer's window and for the writers below.
struct InspectText {
    char* data;      // mem_alloc'ed, zero-ended; null until something is written
    uint64_t length; // bytes before the terminator
    uint64_t capacity;
    bool failed;     // an allocation failed: the text is cut short
};
void inspect_text_free(InspectText* text);

// The report as text: a heading, its errors and warnings, then what the file holds; an archive
// or folder gives its items, then a line of its totals and its own findings. Names are written
// with their control characters as \xNN.
void inspect_write_text(const InspectReport* report, InspectText* out);
// An archive or folder written an item at a time, as inspect_path_streamed hands them over: the
// heading, each item (which inspect_write_text would indent under it), then the totals.
void inspect_write_text_head(const InspectReport* collection, InspectText* out);
void inspect_write_text_item(const InspectReport* item, InspectText* out);
void inspect_write_text_tail(const InspectReport* collection, InspectText* out);

// The JSON documents of docs/info-schema.md: inspect_write_json_report gives one report object;
// inspect_write_json the whole document for `count` reports. Always valid JSON: names are escaped,
// bytes that are not UTF-8 become \u00XX, numbers that are not finite become null.
enum { INSPECT_SCHEMA_VERSION = 1 };
void inspect_write_json_report(const InspectReport* report, InspectText* out);
void inspect_write_json(const InspectReport* reports, int32_t count, InspectText* out);
// An archive's or folder's report object written an item at a time, as with the text: the head,
// each item with a comma before all but the first, then the tail.
void inspect_write_json_head(const InspectReport* collection, InspectText* out);
void inspect_write_json_item(const InspectReport* item, bool first, InspectText* out);
void inspect_write_json_tail(const InspectReport* collection, InspectText* out);
// The document written a report at a time: the head, the reports with a comma between them, then
// the tail with the totals.
void inspect_json_begin(InspectText* out);
void inspect_json_end(InspectText* out, int64_t errors, int64_t warnings);

// ---- the command line -----------------------------------------------------------------------------

enum InspectExit : int {
    INSPECT_EXIT_OK = 0,         // no error (with strict: no warning either)
    INSPECT_EXIT_FINDINGS = 1,   // at least one error (with strict: or warning)
    INSPECT_EXIT_USAGE = 2,      // the command line is wrong
    INSPECT_EXIT_UNREADABLE = 3, // a PATH (or a --game folder) could not be read
};

// `sorva --info [--json] [--strict] [--game DIR]... PATH...`: argv as main has it (its --info
// anywhere), every --game folder mounted with `set_game` in order, each PATH reported on `out`
// (text, or one JSON document), usage errors on `err`. Returns an InspectExit code.
int inspect_main(int argc, char** argv, const InspectHooks* hooks, bool (*set_game)(const char* dir), FILE* out,
                 FILE* err);
extern const char inspect_usage_text[];
