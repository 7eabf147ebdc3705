// The report as JSON, in the versioned schema of docs/info-schema.md. Whatever the names hold the
// output stays valid: strings are escaped, bytes that are not UTF-8 become \u00XX, and numbers
// that are not finite become null.
#include <cmath>
#include <cstring>

#include "inspect/engine_limits.h"
#include "inspect/inspect_internal.h"

namespace {

// Turns inspection reports into JSON text appended to an InspectText. The small writers share a
// Json cursor whose per-level flags decide the commas, so a builder just names its members in
// order and pairs every opening with its closing. report() writes the common members, picks the
// body by kind, and calls itself for a player's parts and a collection's items. A whole list goes
// through inspect_write_json. A collection can instead be written in pieces as head, items and
// tail; these calls share no cursor, so the item call is told whether it is first and the tail
// sets up the nesting the head left open.
enum { JSON_DEPTH_MAX = 64 }; // nesting of the documents written here, with room to spare

// depth indexes has_member, and level 0 lies outside the outermost bracket. For {"a":1,"b":2},
// open() moves to level 1 with its flag clear, "a" sets the flag without a comma, and "b" finds it
// set and writes one.
struct Json {
    InspectText* out;
    int depth;
    bool has_member[JSON_DEPTH_MAX]; // a value was written at this level: the next one needs a comma
};

// The length of the UTF-8 sequence at p (up to end), or 0 when the bytes there are not one:
// no overlong forms, no surrogates, nothing above U+10FFFF.
int utf8_length(const unsigned char* p, const unsigned char* end) {
    const unsigned char c = p[0];
    int n;
    uint32_t min;
    if (c < 0x80) return 1;
    // min is the smallest code point that needs n bytes. It is what exposes overlong forms: C0 80
    // decodes to 0, below 0x80, and is refused.
    if ((c & 0xE0) == 0xC0) n = 2, min = 0x80;
    else if ((c & 0xF0) == 0xE0) n = 3, min = 0x800;
    else if ((c & 0xF8) == 0xF0) n = 4, min = 0x10000;
    else return 0;
    // A sequence cut short by the end of the string is refused before its missing bytes are read.
    if (end - p < n) return 0;
    // The shift leaves the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
    // four. E2 82 AC starts as 0x2, becomes 0x82, then 0x20AC.
    uint32_t cp = c & (0x7F >> n);
    for (int i = 1; i < n; i++) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

void put_string(InspectText* out, const char* s) {
    // A null pointer becomes the JSON value null, while an empty string becomes "", so readers can
    // tell absent from empty.
    if (!s) return inspect_puts(out, "null");
    inspect_puts(out, "\"");
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    const unsigned char* end = p + std::strlen(s);
    // run marks the start of the bytes accepted but not yet written. They are copied in one piece
    // when something needs escaping, and once more at the end.
    const unsigned char* run = p;
    while (p < end) {
        const unsigned char c = *p;
        // n is 0 both for bytes JSON wants escaped and for bytes that start no valid sequence;
        // either way exactly one byte is handled below.
        const int n = c >= 0x20 && c != '"' && c != '\\' ? utf8_length(p, end) : 0;
        if (n > 0) {
            p += n;
            continue;
        }
        inspect_put(out, reinterpret_cast<const char*>(run), static_cast<uint64_t>(p - run));
        if (c == '"') inspect_puts(out, "\\\"");
        else if (c == '\\') inspect_puts(out, "\\\\");
        else if (c == '\n') inspect_puts(out, "\\n");
        else if (c == '\t') inspect_puts(out, "\\t");
        else inspect_printf(out, "\\u%04x", c); // a control character, or a byte that is not UTF-8
        run = ++p;
    }
    inspect_put(out, reinterpret_cast<const char*>(run), static_cast<uint64_t>(p - run));
    inspect_puts(out, "\"");
}

// Has to run exactly once before a value or member. key() already calls it, so a value written
// after key() must not call it again or a stray comma follows the colon.
void separate(Json* j) {
    if (j->has_member[j->depth]) inspect_puts(j->out, ",");
    j->has_member[j->depth] = true;
}

// Writes no comma itself; the caller has gone through separate() or key() where one may be due.
// The flag is cleared because an earlier sibling may have used the same level.
void open(Json* j, const char* bracket) {
    inspect_puts(j->out, bracket);
    if (j->depth + 1 < JSON_DEPTH_MAX) j->depth++;
    j->has_member[j->depth] = false;
}

// The parent's flag was set before this level was opened, so the next sibling gets its comma
// without further work here.
void close(Json* j, const char* bracket) {
    inspect_puts(j->out, bracket);
    if (j->depth > 0) j->depth--;
}

// The name is written without escaping, so it has to be plain text with no quotes, backslashes or
// control characters.
void key(Json* j, const char* name) {
    separate(j);
    inspect_puts(j->out, "\"");
    inspect_puts(j->out, name);
    inspect_puts(j->out, "\":");
}

// With a name this is a member of an object, with null an element of an array. array(), str(),
// num() and real() follow the same convention.
void object(Json* j, const char* name) {
    if (name) key(j, name);
    else separate(j);
    open(j, "{");
}
void array(Json* j, const char* name) {
    if (name) key(j, name);
    else separate(j);
    open(j, "[");
}
void end_object(Json* j) { close(j, "}"); }
void end_array(Json* j) { close(j, "]"); }

void str(Json* j, const char* name, const char* value) {
    if (name) key(j, name);
    else separate(j);
    put_string(j->out, value);
}

void num(Json* j, const char* name, int64_t value) {
    if (name) key(j, name);
    else separate(j);
    inspect_put_int(j->out, value);
}

void real(Json* j, const char* name, double value) {
    if (name) key(j, name);
    else separate(j);
    // JSON has no notation for NaN or infinity, and inspect_put_float would write them as "nan"
    // and "inf".
    if (std::isfinite(value)) inspect_put_float(j->out, value);
    else inspect_puts(j->out, "null");
}

// Unlike num() and str(), this and null() have no array form: name must not be null.
void boolean(Json* j, const char* name, bool value) {
    key(j, name);
    inspect_puts(j->out, value ? "true" : "false");
}

void null(Json* j, const char* name) {
    key(j, name);
    inspect_puts(j->out, "null");
}

void vec(Json* j, const char* name, const float v[3]) {
    array(j, name);
    for (int k = 0; k < 3; k++) real(j, nullptr, v[k]);
    end_array(j);
}

// The members are written whatever the kind is, with null for strings that are not there, so the
// object keeps one shape.
void found(Json* j, const char* name, const InspectFound& f) {
    object(j, name);
    str(j, "kind", f.kind == INSPECT_IMAGE ? "image" : f.kind == INSPECT_SHADER ? "shader" : "missing");
    str(j, "path", f.path);
    str(j, "archive", f.archive);
    str(j, "image", f.image);
    str(j, "image_archive", f.image_archive);
    end_object(j);
}

void checks(Json* j, const InspectReport* r) {
    array(j, "checks");
    for (int32_t i = 0; i < r->check_count; i++) {
        const InspectCheck& c = r->checks[i];
        object(j, nullptr);
        str(j, "severity", c.severity == INSPECT_ERROR ? "error" : "warning");
        str(j, "rule", c.rule);
        str(j, "message", c.message);
        if (c.has_figure) {
            real(j, "figure", c.figure);
            real(j, "limit", c.limit);
        } else {
            // Explicit nulls keep a finding without a figure apart from one whose figure is 0.
            null(j, "figure");
            null(j, "limit");
        }
        str(j, "source", c.source);
        end_object(j);
    }
    end_array(j);
}

void md3(Json* j, const InspectMd3* md3) {
    const Md3Model* m = md3->model;
    // The record exists but holds no model when the parser refused the file; the member is still
    // written, as null.
    if (!m) return null(j, "md3");
    object(j, "md3");
    array(j, "frames");
    for (int32_t f = 0; f < m->num_frames; f++) {
        const Md3Frame& fr = m->frames[f];
        object(j, nullptr);
        str(j, "name", fr.name);
        vec(j, "min", fr.min_bounds);
        vec(j, "max", fr.max_bounds);
        vec(j, "origin", fr.local_origin);
        real(j, "radius", fr.radius);
        end_object(j);
    }
    end_array(j);
    array(j, "tags");
    for (int32_t i = 0; i < m->num_tags; i++) {
        object(j, nullptr);
        // The tags lie frame after frame, num_tags to a frame, so index i alone is slot i in frame
        // 0.
        str(j, "name", m->tags[i].name);
        num(j, "frames", inspect_tag_frames(m, i));
        end_object(j);
    }
    end_array(j);
    array(j, "surfaces");
    for (int32_t s = 0; s < m->num_surfaces; s++) {
        const Md3Surface& surface = m->surfaces[s];
        object(j, nullptr);
        str(j, "name", surface.header.name);
        num(j, "vertices", surface.header.num_verts);
        num(j, "triangles", surface.header.num_tris);
        num(j, "frames", surface.header.num_frames);
        array(j, "shaders");
        for (int32_t k = 0; k < surface.header.num_shaders; k++) {
            object(j, nullptr);
            str(j, "name", surface.shaders[k].name);
            // No result is written when the lookup arrays could not be allocated or the name is
            // empty, since find_shaders skips empty names. A lookup that failed is different: it
            // gives an object of kind "missing".
            if (md3->shaders && md3->shaders[s] && surface.shaders[k].name[0]) found(j, "found", md3->shaders[s][k]);
            else null(j, "found");
            end_object(j);
        }
        end_array(j);
        end_object(j);
    }
    end_array(j);
    // lods counts the extra files, and the model itself is one more level: with _1 and _2 beside
    // it this writes 3.
    num(j, "lods", 1 + md3->lods);
    end_object(j);
}

// The sizes an alias model's header gives.
void alias_sizes(Json* j, int32_t skin_width, int32_t skin_height, int32_t vertices, int32_t triangles) {
    num(j, "skin_width", skin_width);
    num(j, "skin_height", skin_height);
    num(j, "vertices", vertices);
    num(j, "triangles", triangles);
}

void md2(Json* j, const InspectMd2* md2) {
    const Md2Model& m = md2->model;
    // The model is held by value, so its loaded flag, not a null pointer, tells whether there is
    // anything to write.
    if (!m.loaded) return null(j, "md2");
    const Md2Header& h = m.header;
    object(j, "md2");
    alias_sizes(j, h.skin_width, h.skin_height, h.num_vertices, h.num_tris);
    num(j, "texture_coordinates", h.num_st);
    array(j, "skins");
    for (int32_t i = 0; i < h.num_skins; i++) {
        object(j, nullptr);
        str(j, "name", m.skin_names[i].name);
        if (md2->skins) found(j, "found", md2->skins[i]);
        else null(j, "found");
        end_object(j);
    }
    end_array(j);
    num(j, "frames", h.num_frames);
    array(j, "groups");
    for (int32_t g = 0; g < md2->group_count; g++) {
        object(j, nullptr);
        str(j, "name", md2->groups[g].name);
        num(j, "first", md2->groups[g].first);
        num(j, "count", md2->groups[g].count);
        end_object(j);
    }
    end_array(j);
    object(j, "gl_commands");
    boolean(j, "used", !m.from_triangles);
    // When the triangles were not drawn from the GL commands, the count is forced to 0 to agree
    // with "used" being false.
    num(j, "primitives", m.from_triangles ? 0 : m.primitive_count);
    num(j, "triangles", md2->command_triangles);
    str(j, "note", md2->result.note[0] ? md2->result.note : nullptr);
    end_object(j);
    end_object(j);
}

void mdl(Json* j, const InspectMdl* mdl) {
    const MdlModel& m = mdl->model;
    if (!m.loaded) return null(j, "mdl");
    const MdlHeader& h = m.header;
    object(j, "mdl");
    alias_sizes(j, h.skin_width, h.skin_height, h.num_verts, h.num_tris);
    array(j, "skins");
    for (int32_t i = 0; i < h.num_skins; i++) {
        object(j, nullptr);
        boolean(j, "group", m.skins[i].group != 0);
        num(j, "pictures", m.skins[i].pictures);
        end_object(j);
    }
    end_array(j);
    // This counts single frames, while "entries" below follows the header's count, where one entry
    // may be a group. An entry with first 1 and count 3 names frames 1, 2 and 3 of m.frames.
    num(j, "frames", m.frame_count);
    array(j, "entries");
    for (int32_t i = 0; i < h.num_frames; i++) {
        const MdlFrameEntry& e = m.frame_entries[i];
        object(j, nullptr);
        boolean(j, "group", e.group);
        array(j, "names");
        for (int32_t k = 0; k < e.count; k++) str(j, nullptr, m.frames[e.first + k].name);
        end_array(j);
        end_object(j);
    }
    end_array(j);
    num(j, "flags", h.flags);
    array(j, "flag_names");
    // Names are given for the low eight bits; flags of 5 lists entries 0 and 2 of the table. The
    // raw number above keeps any higher bits visible.
    for (int bit = 0; bit < 8; bit++)
        if (h.flags & (1 << bit)) str(j, nullptr, q1_model_flag_names[bit]);
    end_array(j);
    num(j, "sync_type", h.sync_type);
    vec(j, "eye_position", h.eye_position);
    str(j, "palette", mdl->palette);
    end_object(j);
}

// Declared early because player() and report() call each other.
void report(Json* j, const InspectReport* r);

const char* const* const part_keys = inspect_part_keys;

// Writes the first and last frame, both inclusive: first_frame 10 with 5 frames gives [10,14]. An
// empty range has no last frame and becomes null, as does a part the animation does not cover.
// Widening before the addition keeps the sum from overflowing 32 bits.
void range(Json* j, const char* name, bool covers, const AnimRange& a) {
    if (!covers || a.num_frames <= 0) return null(j, name);
    array(j, name);
    num(j, nullptr, a.first_frame);
    num(j, nullptr, static_cast<int64_t>(a.first_frame) + a.num_frames - 1);
    end_array(j);
}

void player(Json* j, const InspectPlayer* p) {
    object(j, "player");
    object(j, "parts");
    for (int i = 0; i < INSPECT_PARTS; i++) {
        if (!p->parts[i]) {
            null(j, part_keys[i]);
            continue;
        }
        // key() has written the comma, name and colon, and report() starts with a bare open(), so
        // the part follows directly as the member's value.
        key(j, part_keys[i]);
        report(j, p->parts[i]);
    }
    end_object(j);
    array(j, "tags");
    for (const InspectJoin& t : inspect_joins) {
        object(j, nullptr);
        str(j, "part", part_keys[t.part]);
        str(j, "tag", t.tag);
        str(j, "joins", t.joins);
        boolean(j, "present", inspect_part_has_tag(p->parts[t.part], t.tag));
        end_object(j);
    }
    end_array(j);
    array(j, "skin_sets");
    for (int32_t i = 0; i < p->set_count; i++) {
        const InspectSkinSet& set = p->sets[i];
        object(j, nullptr);
        str(j, "name", set.name);
        object(j, "files");
        for (int part = 0; part < INSPECT_PARTS; part++) {
            const InspectSkinFile& f = set.parts[part];
            // null means the set has no file for this part; a file without entries gives an empty
            // array instead.
            if (!f.present) {
                null(j, part_keys[part]);
                continue;
            }
            array(j, part_keys[part]);
            for (int32_t k = 0; k < f.entry_count; k++) {
                object(j, nullptr);
                str(j, "mesh", f.entries[k].mesh);
                str(j, "image", f.entries[k].image);
                found(j, "found", f.entries[k].found);
                end_object(j);
            }
            end_array(j);
        }
        end_object(j);
        end_object(j);
    }
    end_array(j);
    if (!p->has_cfg) {
        null(j, "animations");
    } else {
        const AnimCfg& cfg = p->cfg;
        object(j, "animations");
        // Only printable ASCII is passed on, as a string of one character; other values become
        // null.
        if (cfg.sex >= 32 && cfg.sex < 127) {
            const char sex[2] = {cfg.sex, 0};
            str(j, "sex", sex);
        } else {
            null(j, "sex");
        }
        boolean(j, "fixed_legs", cfg.fixed_legs);
        boolean(j, "fixed_torso", cfg.fixed_torso);
        num(j, "legs_offset", cfg.legs_offset);
        array(j, "table");
        for (int32_t i = 0; i < cfg.count; i++) {
            const AnimRange& a = cfg.anims[i];
            const uint32_t parts = anim_parts_of(i);
            object(j, nullptr);
            str(j, "name", anim_names[i]);
            // For an animation of the legs alone, "first" has legs_offset added, while the "legs"
            // range below uses first_frame as it stands. With first_frame 90 and an offset of 60,
            // "first" is 150 and the range starts at 90. An animation that covers both parts gets
            // no offset, hence the == rather than &.
            num(j, "first", parts == ANIM_PART_LEGS ? static_cast<int64_t>(a.first_frame) + cfg.legs_offset : a.first_frame);
            // Direction is carried by the sign: 8 frames played backwards are written as -8.
            // num_frames itself stays positive, which range() relies on.
            num(j, "count", a.reversed ? -static_cast<int64_t>(a.num_frames) : a.num_frames);
            num(j, "looping", a.looping_frames);
            // A row marked with ANIM_FIX_FPS is written as 0, not with the rate held in a.fps.
            num(j, "fps", (cfg.fixes[i] & ANIM_FIX_FPS) ? 0 : a.fps);
            range(j, "legs", parts & ANIM_PART_LEGS, a);
            range(j, "torso", parts & ANIM_PART_TORSO, a);
            end_object(j);
        }
        end_array(j);
        end_object(j);
    }
    end_object(j);
}

// The strings are values of the schema that readers compare against. A kind without a case here
// comes out as "unreadable".
const char* kind_name(int32_t kind) {
    switch (kind) {
    case INSPECT_KIND_MD3: return "md3";
    case INSPECT_KIND_MD2: return "md2";
    case INSPECT_KIND_MDL: return "mdl";
    case INSPECT_KIND_PLAYER: return "player";
    case INSPECT_KIND_ARCHIVE: return "archive";
    case INSPECT_KIND_FOLDER: return "folder";
    default: return "unreadable";
    }
}

void collection_head(Json* j, const InspectReport* r);
void collection_tail(Json* j, const InspectReport* r);

// Writes one complete object but no comma before it, so a caller inside an array or object calls
// separate() or key() first.
void report(Json* j, const InspectReport* r) {
    // Collections take their own path so that a whole one and one written in pieces share the same
    // head and tail.
    if (r->kind == INSPECT_KIND_ARCHIVE || r->kind == INSPECT_KIND_FOLDER) {
        collection_head(j, r);
        for (int32_t i = 0; i < r->item_count; i++) {
            separate(j);
            report(j, &r->items[i]);
        }
        return collection_tail(j, r);
    }
    open(j, "{");
    str(j, "path", r->path);
    str(j, "kind", kind_name(r->kind));
    str(j, "archive", r->archive);
    // An unreadable report always carries some reason text; for the other kinds the member is
    // null.
    str(j, "reason", r->kind == INSPECT_UNREADABLE ? (r->reason ? r->reason : "cannot be read") : nullptr);
    num(j, "errors", r->errors);
    num(j, "warnings", r->warnings);
    boolean(j, "incomplete", r->no_memory);
    checks(j, r);
    // The range test depends on the three model kinds standing together in the enum, from MD3 to
    // MDL.
    if (r->kind >= INSPECT_KIND_MD3 && r->kind <= INSPECT_KIND_MDL) {
        num(j, "size", static_cast<int64_t>(r->size));
        // The version is taken only when the header was really read; otherwise the zeroed record
        // would pass for version 0. It can therefore appear beside a null model when a later part
        // of the file failed.
        if (r->md3 && r->md3->header_read) num(j, "version", r->md3->header.version);
        else if (r->md2 && r->md2->result.section > MD2_SECTION_HEADER) num(j, "version", r->md2->model.header.version);
        else if (r->mdl && r->mdl->result.section > MDL_SECTION_HEADER) num(j, "version", r->mdl->model.header.version);
        else null(j, "version");
    }
    // inspect_start sets the kind before it allocates, so the kind can be MD3 while the record is
    // null. The same holds for the other model kinds.
    if (r->kind == INSPECT_KIND_MD3) r->md3 ? md3(j, r->md3) : null(j, "md3");
    if (r->kind == INSPECT_KIND_MD2) r->md2 ? md2(j, r->md2) : null(j, "md2");
    if (r->kind == INSPECT_KIND_MDL) r->mdl ? mdl(j, r->mdl) : null(j, "mdl");
    if (r->kind == INSPECT_KIND_PLAYER) r->player ? player(j, r->player) : null(j, "player");
    close(j, "}");
}

// An archive or folder: its own members, the items, then the counts and findings that the items
// add up to.
void collection_head(Json* j, const InspectReport* r) {
    // Leaves two levels open, the object and its "items" array, for collection_tail to close.
    open(j, "{");
    str(j, "path", r->path);
    str(j, "kind", kind_name(r->kind));
    str(j, "archive", r->archive);
    str(j, "reason", nullptr);
    array(j, "items");
}

// The totals follow the items so that a collection can be written while its items are still being
// read; r's counts and findings have to be final by now.
void collection_tail(Json* j, const InspectReport* r) {
    end_array(j);
    num(j, "errors", r->errors);
    num(j, "warnings", r->warnings);
    boolean(j, "incomplete", r->no_memory);
    checks(j, r);
    close(j, "}");
}

} // namespace

void inspect_write_json_report(const InspectReport* r, InspectText* out) {
    // The empty braces clear all the flags, so the first value gets no comma.
    Json j{out, 0, {}};
    report(&j, r);
}

void inspect_write_json_head(const InspectReport* collection, InspectText* out) {
    Json j{out, 0, {}};
    collection_head(&j, collection);
}

void inspect_write_json_item(const InspectReport* item, bool first, InspectText* out) {
    // No cursor outlives a call, so the caller has to say whether an item was written before this
    // one.
    if (!first) inspect_puts(out, ",");
    inspect_write_json_report(item, out);
}

void inspect_write_json_tail(const InspectReport* collection, InspectText* out) {
    // The head left the items' array open two levels down; the tail closes both.
    Json j{out, 2, {}};
    // Level 1 already holds the head's members, so "errors" needs its comma after the array
    // closes. Level 2 is only closed here, so its flag does not matter.
    j.has_member[1] = true;
    collection_tail(&j, collection);
}

void inspect_write_json(const InspectReport* reports, int32_t count, InspectText* out) {
    // Sums of many 32-bit counts are kept in 64 bits. Only the top-level reports are added; parts
    // and items inside them are not visited.
    int64_t errors = 0, warnings = 0;
    inspect_json_begin(out);
    for (int32_t i = 0; i < count; i++) {
        if (i) inspect_puts(out, ",");
        inspect_write_json_report(&reports[i], out);
        errors += reports[i].errors;
        warnings += reports[i].warnings;
    }
    inspect_json_end(out, errors, warnings);
}

// Opens the outer object and its "reports" array. The caller puts the commas between reports, as
// inspect_write_json does, and finishes with inspect_json_end.
void inspect_json_begin(InspectText* out) {
    inspect_printf(out, "{\"schema\":\"sorva-info\",\"version\":%d,\"reports\":[", static_cast<int>(INSPECT_SCHEMA_VERSION));
}

void inspect_json_end(InspectText* out, int64_t errors, int64_t warnings) {
    inspect_printf(out, "],\"errors\":%lld,\"warnings\":%lld}\n", static_cast<long long>(errors),
                   static_cast<long long>(warnings));
}
