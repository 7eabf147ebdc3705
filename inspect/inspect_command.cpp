// `sorva --info`: the command line read, the game folders mounted, each PATH reported as it is
// built (text or one JSON document), and the exit code of what was found.
#include <cstring>

#include "inspect/inspect_internal.h"

// The exit codes listed here must agree with InspectExit, and the options with the parsing in
// inspect_main, which prints this text for --help and after each usage error.
const char inspect_usage_text[] =
    "usage: sorva --info [--json] [--strict] [--game DIR]... PATH...\n"
    "  reports what each PATH holds (a model, a player folder, an archive or folder with every\n"
    "  model and player in it, a path through an archive or inside the game) and checks it\n"
    "  against the limits of the engine that loads it; no window is opened\n"
    "  --json         one JSON document (docs/info-schema.md) in place of the text\n"
    "  --strict       warnings fail as errors do\n"
    "  --game DIR     mount DIR and its archives first; may be given several times\n"
    "  exit status: 0 no error, 1 an error (with --strict: or a warning), 2 a usage error,\n"
    "  3 a PATH or game folder could not be read\n";

namespace {

// Gives back the usage exit code so that inspect_main can return the call directly. `argument` may
// be null when the reason stands alone.
int usage_error(FILE* err, const char* reason, const char* argument) {
    std::fprintf(err, "sorva: %s%s\n", reason, argument ? argument : "");
    std::fputs(inspect_usage_text, err);
    return INSPECT_EXIT_USAGE;
}

// Empties the buffer but keeps its memory for the next piece, so a large archive needs no more
// than its biggest unflushed piece. `data` is null until something has been written.
void flush(InspectText* text, FILE* out) {
    if (text->length) std::fwrite(text->data, 1, text->length, out);
    text->length = 0;
    if (text->data) text->data[0] = 0;
}

// Where an archive's or folder's items go as they are built.
struct Stream {
    InspectText* text;
    FILE* out;
    bool json;
    // Decides the comma before a JSON item; the text form does not use it.
    bool first; // no item written yet
};

// Called by inspect_path_streamed, first with a null item for the collection's head, then once per
// item. The item is freed after the call, so it is turned into text and flushed here and no
// pointer to it is kept.
void write_item(void* ctx, const InspectReport* collection, const InspectReport* item) {
    Stream* s = static_cast<Stream*>(ctx);
    if (!item) {
        if (s->json) inspect_write_json_head(collection, s->text);
        else inspect_write_text_head(collection, s->text);
    } else if (s->json) {
        inspect_write_json_item(item, s->first, s->text);
        s->first = false;
    } else {
        inspect_write_text_item(item, s->text);
    }
    flush(s->text, s->out);
}

} // namespace

// Walks argv three times: to check it, to mount the game folders, and to report the paths. A usage
// error therefore stops the run before anything is mounted or written to `out`, and each folder is
// mounted before the first path is read, even one named after it. The three loops must skip the
// same arguments.
int inspect_main(int argc, char** argv, const InspectHooks* hooks, bool (*set_game)(const char* dir), FILE* out,
                 FILE* err) {
    bool json = false, strict = false, only_paths = false;
    int paths = 0;
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        // A lone "-" and an empty argument count as paths, as does everything after "--", so a
        // file named "--json" can be reported.
        if (only_paths || a[0] != '-' || a[1] == '\0') {
            paths++;
        } else if (std::strcmp(a, "--") == 0) {
            only_paths = true;
        } else if (std::strcmp(a, "--info") == 0) {
        } else if (std::strcmp(a, "--json") == 0) {
            json = true;
        } else if (std::strcmp(a, "--strict") == 0) {
            strict = true;
        } else if (std::strcmp(a, "--game") == 0 || std::strcmp(a, "-game") == 0) {
            // The next argument is taken as the folder whatever it looks like: in "--game --json
            // x", "--json" is the folder.
            if (i + 1 >= argc) return usage_error(err, "missing folder after ", a);
            i++;
        } else if (std::strncmp(a, "--game=", 7) == 0) {
            if (!a[7]) return usage_error(err, "missing folder after ", "--game=");
        } else if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
            std::fputs(inspect_usage_text, out);
            return INSPECT_EXIT_OK;
        } else {
            return usage_error(err, "unknown option ", a);
        }
    }
    if (paths == 0) return usage_error(err, "--info needs a PATH", nullptr);

    bool unreadable = false;
    only_paths = false;
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        const char* game = nullptr;
        if (only_paths || a[0] != '-' || a[1] == '\0') continue;
        // Stepping to the next argument needs no bounds check here, since the first pass refused a
        // --game at the end of the line.
        if (std::strcmp(a, "--") == 0) only_paths = true;
        else if (std::strcmp(a, "--game") == 0 || std::strcmp(a, "-game") == 0) game = argv[++i];
        else if (std::strncmp(a, "--game=", 7) == 0) game = a + 7;
        // A folder that fails to mount does not end the run: the paths are still reported and the
        // exit code becomes 3. A null `set_game` fails each folder.
        if (game && (!set_game || !set_game(game))) {
            std::fprintf(err, "sorva: cannot open game folder %s: not a folder\n", game);
            unreadable = true;
        }
    }

    InspectText text{};
    int64_t errors = 0, warnings = 0;
    int written = 0;
    if (json) inspect_json_begin(&text);
    only_paths = false;
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        if (!only_paths && a[0] == '-' && a[1] != '\0') {
            if (std::strcmp(a, "--") == 0) only_paths = true;
            else if (std::strcmp(a, "--game") == 0 || std::strcmp(a, "-game") == 0) i++;
            continue;
        }
        // Goes before each report but the first, giving a comma in JSON or a blank line in text.
        if (json && written) inspect_puts(&text, ",");
        if (!json && written) inspect_puts(&text, "\n");
        flush(&text, out);
        InspectReport report;
        // Made anew for each path, so that every collection starts its items without a comma.
        Stream stream{&text, out, json, true};
        inspect_path_streamed(a, hooks, write_item, &stream, &report);
        if (report.kind == INSPECT_UNREADABLE) unreadable = true;
        errors += report.errors;
        warnings += report.warnings;
        const bool collection = report.kind == INSPECT_KIND_ARCHIVE || report.kind == INSPECT_KIND_FOLDER;
        // A collection's head and items went out through write_item during the call above, which
        // leaves the tail with its totals. Other kinds are written whole.
        if (collection && json) inspect_write_json_tail(&report, &text);
        else if (collection) inspect_write_text_tail(&report, &text);
        else if (json) inspect_write_json_report(&report, &text);
        else inspect_write_text(&report, &text);
        written++;
        inspect_report_free(&report);
        flush(&text, out);
    }
    // JSON gets its totals for any number of paths, text from two paths on: "2 paths: 1 error, 0
    // warnings".
    if (json) inspect_json_end(&text, errors, warnings);
    else if (written > 1)
        inspect_printf(&text, "\n%d paths: %lld error%s, %lld warning%s\n", written, static_cast<long long>(errors),
                       errors == 1 ? "" : "s", static_cast<long long>(warnings), warnings == 1 ? "" : "s");
    flush(&text, out);
    // Read before inspect_text_free, which clears the flag.
    const bool failed = text.failed;
    inspect_text_free(&text);
    std::fflush(out);
    if (failed) std::fprintf(err, "sorva: out of memory while writing the report\n");
    // Unreadable input outranks findings: a run with both returns 3. Output cut short by lack of
    // memory counts as a finding, so it cannot pass as success.
    if (unreadable) return INSPECT_EXIT_UNREADABLE;
    if (errors > 0 || (strict && warnings > 0) || failed) return INSPECT_EXIT_FINDINGS;
    return INSPECT_EXIT_OK;
}
