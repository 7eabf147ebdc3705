// The report as text for people: a heading, the errors and warnings, then what the file holds.
#include <cstdio>
#include <cstring>

#include "inspect/engine_limits.h"
#include "inspect/inspect_internal.h"

namespace {

// A name as read from a file: control characters as \xNN, so that none reaches the terminal.
void put_name(InspectText* out, const char* name) {
    // Null writes nothing, so a caller can pass an optional string unchecked, as
    // inspect_write_text_tail does with the collection's path.
    if (!name) return;
    // `run` marks the first byte not yet written. Ordinary bytes only move `p` on and go out in
    // one piece at the next control character or at the end: "a", tab, "b" gives "a", then "\x09",
    // then "b".
    const char* run = name;
    for (const char* p = name; *p; p++) {
        // Read as unsigned, bytes from 128 up are not below 32, so UTF-8 names pass through
        // unescaped. With a signed char they would be negative and be taken for control
        // characters.
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 32 && c != 127) continue;
        // The length is 0 when the name starts with a control character or two of them stand side
        // by side.
        inspect_put(out, run, static_cast<uint64_t>(p - run));
        inspect_printf(out, "\\x%02x", c);
        run = p + 1;
    }
    inspect_puts(out, run);
}

// Two spaces a level, cut off at the length of `spaces`, whose closing zero is the 1 taken from
// sizeof. The depth must not be negative, since the count is cast to an unsigned length.
void put_indent(InspectText* out, int depth) {
    static const char spaces[] = "                                ";
    const int n = 2 * depth < static_cast<int>(sizeof spaces) - 1 ? 2 * depth : static_cast<int>(sizeof spaces) - 1;
    inspect_put(out, spaces, static_cast<uint64_t>(n));
}

// Only exactly 1 takes the singular: "1 frame", but "0 frames" and "2 frames".
void put_count(InspectText* out, int64_t n, const char* one, const char* many) {
    inspect_put_int(out, n);
    inspect_puts(out, " ");
    inspect_puts(out, n == 1 ? one : many);
}

void put_vec(InspectText* out, const float v[3]) {
    for (int k = 0; k < 3; k++) {
        if (k) inspect_puts(out, " ");
        inspect_put_float(out, v[k]);
    }
}

// Writes no line end, as the callers add it. A shader reads like "shader in a.shader (from x.pk3),
// drawing b.tga (from y.pk3)", and each part in brackets is left out when its archive is null.
void put_found(InspectText* out, const InspectFound& f) {
    // Has to come first: what follows words every kind other than a shader as an image.
    if (f.kind == INSPECT_MISSING) return inspect_puts(out, "missing");
    inspect_puts(out, f.kind == INSPECT_SHADER ? "shader in " : "image ");
    put_name(out, f.path);
    // The archive is the one the image file or the shader's script came from: named beside it,
    // so that a shader's image is not taken to come from its script's archive.
    if (f.archive) {
        inspect_puts(out, " (from ");
        put_name(out, f.archive);
        inspect_puts(out, ")");
    }
    if (f.kind == INSPECT_SHADER && f.image) {
        inspect_puts(out, ", drawing ");
        put_name(out, f.image);
        if (f.image_archive) {
            inspect_puts(out, " (from ");
            put_name(out, f.image_archive);
            inspect_puts(out, ")");
        }
    }
}

// Ends the line itself, so it must be the last thing put on it. put_checks sets it on a line of
// its own, while inspect_write_text_tail appends it to the collection's count.
void put_totals(InspectText* out, const InspectReport* r) {
    put_count(out, r->errors, "error", "errors");
    inspect_puts(out, ", ");
    put_count(out, r->warnings, "warning", "warnings");
    inspect_puts(out, r->no_memory ? " (out of memory: the report is incomplete)\n" : "\n");
}

// The findings, errors first; with `totals`, after a line of their counts.
void put_checks(InspectText* out, const InspectReport* r, int depth, bool totals = true) {
    if (totals) {
        put_indent(out, depth);
        put_totals(out, r);
    }
    // One pass over the whole list for each severity, so the findings keep their order within it:
    // warning A, error B, warning C comes out as B, A, C. The loop needs INSPECT_ERROR to be
    // numbered below INSPECT_WARNING, and a severity outside that range would not be printed.
    for (int pass = INSPECT_ERROR; pass <= INSPECT_WARNING; pass++)
        for (int32_t i = 0; i < r->check_count; i++) {
            const InspectCheck& c = r->checks[i];
            if (c.severity != pass) continue;
            put_indent(out, depth);
            inspect_puts(out, c.severity == INSPECT_ERROR ? "error " : "warning ");
            inspect_puts(out, c.rule);
            inspect_puts(out, ": ");
            put_name(out, c.message);
            if (c.source) {
                inspect_puts(out, " [");
                inspect_puts(out, c.source);
                inspect_puts(out, "]");
            }
            inspect_puts(out, "\n");
        }
}

void put_heading(InspectText* out, const InspectReport* r, int depth, const char* label) {
    put_indent(out, depth);
    put_name(out, label);
    inspect_puts(out, ": ");
    switch (r->kind) {
    case INSPECT_KIND_MD3: inspect_puts(out, "MD3"); break;
    case INSPECT_KIND_MD2: inspect_puts(out, "MD2"); break;
    case INSPECT_KIND_MDL: inspect_puts(out, "MDL"); break;
    case INSPECT_KIND_PLAYER: inspect_puts(out, "Quake 3 player"); break;
    case INSPECT_KIND_ARCHIVE: inspect_puts(out, "archive"); break;
    case INSPECT_KIND_FOLDER: inspect_puts(out, "folder"); break;
    // A kind without a word of its own shows its reason here, so an unreadable file is explained
    // in its heading.
    default: put_name(out, r->reason ? r->reason : "cannot be read"); break;
    }
    int32_t version = 0;
    // A flag of its own, because the version is whatever number the file holds and no value could
    // stand for "none".
    bool has_version = true;
    // The version needs only the header, not a whole model. MD3 keeps a flag for that; MD2 and MDL
    // count the header as read once the parse result names a later section. A file that breaks off
    // further on therefore still shows its version.
    if (r->md3 && r->md3->header_read) version = r->md3->header.version;
    else if (r->md2 && r->md2->result.section > MD2_SECTION_HEADER) version = r->md2->model.header.version;
    else if (r->mdl && r->mdl->result.section > MDL_SECTION_HEADER) version = r->mdl->model.header.version;
    else has_version = false;
    if (has_version) {
        inspect_puts(out, " version ");
        inspect_put_int(out, version);
    }
    // A range test: it relies on MD3, MD2 and MDL standing together in the enum, with MD3 first
    // and MDL last. Players, archives and folders get no size.
    if (r->kind >= INSPECT_KIND_MD3 && r->kind <= INSPECT_KIND_MDL) {
        inspect_puts(out, ", ");
        put_count(out, static_cast<int64_t>(r->size), "byte", "bytes");
    }
    if (r->archive) {
        inspect_puts(out, ", from ");
        put_name(out, r->archive);
    }
    inspect_puts(out, "\n");
}

void put_md3(InspectText* out, const InspectMd3* md3, int d) {
    // put_report calls this for every report that is not a collection, so both a null `md3` and
    // one without a model are normal and print nothing.
    const Md3Model* m = md3 ? md3->model : nullptr;
    if (!m) return;
    put_indent(out, d);
    inspect_puts(out, "frames: ");
    inspect_put_int(out, m->num_frames);
    inspect_puts(out, "\n");
    for (int32_t f = 0; f < m->num_frames; f++) {
        const Md3Frame& fr = m->frames[f];
        put_indent(out, d + 1);
        inspect_put_int(out, f);
        inspect_puts(out, " ");
        put_name(out, fr.name);
        inspect_puts(out, ": bounds ");
        put_vec(out, fr.min_bounds);
        inspect_puts(out, " to ");
        put_vec(out, fr.max_bounds);
        inspect_puts(out, ", origin ");
        put_vec(out, fr.local_origin);
        inspect_puts(out, ", radius ");
        inspect_put_float(out, fr.radius);
        inspect_puts(out, "\n");
    }
    put_indent(out, d);
    inspect_puts(out, "tags: ");
    inspect_put_int(out, m->num_tags);
    inspect_puts(out, "\n");
    for (int32_t i = 0; i < m->num_tags; i++) {
        put_indent(out, d + 1);
        put_name(out, m->tags[i].name);
        inspect_puts(out, ": ");
        put_count(out, inspect_tag_frames(m, i), "frame", "frames");
        inspect_puts(out, "\n");
    }
    put_indent(out, d);
    inspect_puts(out, "surfaces: ");
    inspect_put_int(out, m->num_surfaces);
    inspect_puts(out, "\n");
    for (int32_t s = 0; s < m->num_surfaces; s++) {
        const Md3SurfaceHeader& h = m->surfaces[s].header;
        put_indent(out, d + 1);
        put_name(out, h.name);
        inspect_puts(out, ": ");
        put_count(out, h.num_verts, "vertex", "vertices");
        inspect_puts(out, ", ");
        put_count(out, h.num_tris, "triangle", "triangles");
        inspect_puts(out, ", ");
        // Each surface header has its own frame count, printed here so that it can be compared
        // with the model's count above.
        put_count(out, h.num_frames, "frame", "frames");
        inspect_puts(out, ", ");
        put_count(out, h.num_shaders, "shader", "shaders");
        inspect_puts(out, "\n");
        for (int32_t k = 0; k < h.num_shaders; k++) {
            put_indent(out, d + 2);
            const char* name = m->surfaces[s].shaders[k].name;
            // An empty name has nothing to look up, so its line is finished here and the search
            // result is not read.
            if (!name[0]) {
                inspect_puts(out, "(no name)\n");
                continue;
            }
            put_name(out, name);
            inspect_puts(out, ": ");
            // `shaders` runs parallel to the surfaces, and each row to that surface's shaders.
            // Either level may be null, and then the line ends after the colon.
            if (md3->shaders && md3->shaders[s]) put_found(out, md3->shaders[s][k]);
            inspect_puts(out, "\n");
        }
    }
    put_indent(out, d);
    inspect_puts(out, "levels of detail: ");
    // `lods` leaves out the file itself, hence the 1: with 2 further files the line says 3.
    inspect_put_int(out, 1 + md3->lods);
    inspect_puts(out, md3->lods ? " (this file and its _1.md3 files)\n" : " (this file only)\n");
}

void put_skins_heading(InspectText* out, int d, int32_t skins, int32_t width, int32_t height) {
    put_indent(out, d);
    inspect_puts(out, "skins: ");
    inspect_put_int(out, skins);
    inspect_printf(out, ", %d x %d\n", width, height);
}

void put_md2(InspectText* out, const InspectMd2* md2, int d) {
    // Without a loaded model there are no details, though the heading may still have given the
    // version, which asks only for the header.
    if (!md2 || !md2->model.loaded) return;
    const Md2Model& m = md2->model;
    const Md2Header& h = m.header;
    put_skins_heading(out, d, h.num_skins, h.skin_width, h.skin_height);
    for (int32_t i = 0; i < h.num_skins; i++) {
        put_indent(out, d + 1);
        inspect_put_int(out, i);
        inspect_puts(out, " ");
        put_name(out, m.skin_names[i].name);
        inspect_puts(out, ": ");
        if (md2->skins) put_found(out, md2->skins[i]);
        inspect_puts(out, "\n");
    }
    put_indent(out, d);
    inspect_puts(out, "frames: ");
    inspect_put_int(out, h.num_frames);
    inspect_puts(out, " in ");
    put_count(out, md2->group_count, "group", "groups");
    inspect_puts(out, "\n");
    for (int32_t g = 0; g < md2->group_count; g++) {
        const InspectFrameGroup& gr = md2->groups[g];
        put_indent(out, d + 1);
        put_name(out, gr.name);
        inspect_puts(out, ": ");
        put_count(out, gr.count, "frame", "frames");
        // Both ends are inclusive: first 40 and count 6 print as (40..45).
        inspect_printf(out, " (%d..%d)\n", gr.first, gr.first + gr.count - 1);
    }
    put_indent(out, d);
    inspect_printf(out, "vertices %d, texture coordinates %d, triangles %d\n", h.num_vertices, h.num_st, h.num_tris);
    put_indent(out, d);
    if (m.from_triangles) {
        inspect_puts(out, "gl commands: not drawn (");
        // The parser's note says why the commands are not used; an empty note is worded as the
        // file having none.
        inspect_puts(out, md2->result.note[0] ? md2->result.note : "none in the file");
        inspect_puts(out, "); the triangle list stands in\n");
    } else {
        inspect_puts(out, "gl commands: ");
        put_count(out, m.primitive_count, "strip or fan", "strips and fans");
        inspect_puts(out, " of ");
        put_count(out, md2->command_triangles, "triangle", "triangles");
        // "covered" compares two counts only: 600 triangles from the commands against 600 in the
        // list. It does not show that they are the same triangles.
        inspect_printf(out, "; the triangle list has %d%s\n", h.num_tris,
                       md2->command_triangles == h.num_tris ? ": covered" : "");
    }
}

void put_mdl(InspectText* out, const InspectMdl* mdl, int d) {
    if (!mdl || !mdl->model.loaded) return;
    const MdlModel& m = mdl->model;
    const MdlHeader& h = m.header;
    put_skins_heading(out, d, h.num_skins, h.skin_width, h.skin_height);
    for (int32_t i = 0; i < h.num_skins; i++) {
        put_indent(out, d + 1);
        inspect_put_int(out, i);
        if (m.skins[i].group) {
            inspect_puts(out, ": group of ");
            put_count(out, m.skins[i].pictures, "picture", "pictures");
            inspect_puts(out, "\n");
        } else {
            inspect_puts(out, ": single\n");
        }
    }
    put_indent(out, d);
    inspect_puts(out, "frames: ");
    // Entries and frames differ when an entry is a group: two single frames and one group of 4 are
    // 3 entries but 6 frames.
    put_count(out, h.num_frames, "entry", "entries");
    inspect_puts(out, ", ");
    put_count(out, m.frame_count, "frame", "frames");
    inspect_puts(out, "\n");
    for (int32_t i = 0; i < h.num_frames; i++) {
        const MdlFrameEntry& e = m.frame_entries[i];
        put_indent(out, d + 1);
        inspect_put_int(out, i);
        if (e.group) {
            inspect_puts(out, " group of ");
            put_count(out, e.count, "frame", "frames");
            inspect_puts(out, ":");
        }
        // The frames of all entries lie in one array, and an entry owns `count` of them from
        // `first` on. The same loop therefore names the frames of a group and of a single entry.
        for (int32_t k = 0; k < e.count; k++) {
            inspect_puts(out, " ");
            put_name(out, m.frames[e.first + k].name);
        }
        inspect_puts(out, "\n");
    }
    put_indent(out, d);
    inspect_printf(out, "vertices %d, triangles %d\n", h.num_verts, h.num_tris);
    put_indent(out, d);
    inspect_printf(out, "flags: %d", h.flags);
    bool any = false;
    // Only the lowest 8 bits are looked up by name; a higher bit shows just in the number. For
    // flags 9, bits 0 and 3 are set: the first name opens the bracket, the second follows a space,
    // and `any` closes it after the loop.
    for (int bit = 0; bit < 8; bit++) {
        if (!(h.flags & (1 << bit))) continue;
        inspect_puts(out, any ? " " : " (");
        inspect_puts(out, q1_model_flag_names[bit]);
        any = true;
    }
    inspect_puts(out, any ? ")\n" : "\n");
    put_indent(out, d);
    inspect_printf(out, "sync type: %d", h.sync_type);
    // The name table is indexed only for 0 and 1. The value comes from the file, so any other is
    // shown as a bare number.
    if (h.sync_type == 0 || h.sync_type == 1) inspect_printf(out, " (%s)", q1_sync_type_names[h.sync_type]);
    inspect_puts(out, "\n");
    put_indent(out, d);
    inspect_puts(out, "eye position: ");
    put_vec(out, h.eye_position);
    inspect_puts(out, "\n");
    put_indent(out, d);
    inspect_puts(out, "palette: ");
    put_name(out, mdl->palette ? mdl->palette : "none");
    inspect_puts(out, "\n");
}

const char* const* const part_names = inspect_part_files;

// The frames of a part an animation covers, "-" for none; padded to its column unless last.
void put_range(InspectText* out, bool covers, const AnimRange& a, bool last) {
    char text[40] = "-";
    // A part that is not covered, or a count of 0, keeps the "-". First frame 10 with 5 frames
    // gives "10..14"; the sum is made in long long so that a large first frame cannot overflow.
    if (covers && a.num_frames > 0)
        std::snprintf(text, sizeof text, "%d..%lld", a.first_frame, static_cast<long long>(a.first_frame) + a.num_frames - 1);
    inspect_printf(out, last ? "  %s" : "  %-12s", text);
}

void put_animations(InspectText* out, const InspectPlayer* p, int d) {
    const AnimCfg& cfg = p->cfg;
    put_indent(out, d);
    inspect_puts(out, "animation.cfg: ");
    put_count(out, cfg.count, "animation", "animations");
    // The character comes from the file, so one outside printable ASCII is shown as "?". Zero
    // means that none was given.
    if (cfg.sex) inspect_printf(out, ", sex %c", cfg.sex >= 32 && cfg.sex < 127 ? cfg.sex : '?');
    if (cfg.fixed_legs) inspect_puts(out, ", fixedlegs");
    if (cfg.fixed_torso) inspect_puts(out, ", fixedtorso");
    inspect_printf(out, ", legs frames renumbered by %d\n", cfg.legs_offset);
    put_indent(out, d + 1);
    // The spacing matches the widths in the row format below and the padding in put_range, so
    // these have to change together.
    inspect_puts(out, "animation              first   count  looping     fps  legs          torso\n");
    for (int32_t i = 0; i < cfg.count; i++) {
        const AnimRange& a = cfg.anims[i];
        // The comparison below is with the legs bit alone, so an animation that also moves the
        // torso is not shifted back. With an offset of 60, a legs animation stored at 100 prints
        // 160 as its first frame, while its legs column starts at 100.
        const uint32_t parts = anim_parts_of(i);
        // The numbers as the file writes them: LEGS_ first frames before the renumbering.
        const long long first = (parts == ANIM_PART_LEGS) ? static_cast<long long>(a.first_frame) + cfg.legs_offset
                                                          : a.first_frame;
        // A reversed animation is held as a positive count and a flag: 8 frames reversed print as
        // -8. Widening before the minus keeps the negation from overflowing.
        const long long count = a.reversed ? -static_cast<long long>(a.num_frames) : a.num_frames;
        put_indent(out, d + 1);
        // When the fps was corrected, `a.fps` holds the replacement, so 0 is printed in its place.
        inspect_printf(out, "%-18s %9lld %7lld %8d %7d", anim_names[i], first, count, a.looping_frames,
                       (cfg.fixes[i] & ANIM_FIX_FPS) ? 0 : a.fps);
        put_range(out, parts & ANIM_PART_LEGS, a, false);
        put_range(out, parts & ANIM_PART_TORSO, a, true);
        inspect_puts(out, "\n");
    }
}

// Declared ahead because the two call each other: put_report writes a player through put_player,
// which writes each part through put_report.
void put_report(InspectText* out, const InspectReport* r, int d, const char* label, bool checks);

void put_player(InspectText* out, const InspectPlayer* p, int d) {
    if (!p) return;
    put_indent(out, d);
    inspect_puts(out, "parts:");
    for (int i = 0; i < INSPECT_PARTS; i++) {
        const InspectReport* r = p->parts[i];
        inspect_puts(out, i ? ", " : " ");
        inspect_puts(out, part_names[i]);
        // Three cases are told apart: no report at all, a report with a model, and a report whose
        // file gave no model.
        if (!r) inspect_puts(out, " (missing)");
        else if (r->md3 && r->md3->model) {
            inspect_puts(out, " (");
            put_count(out, r->md3->model->num_frames, "frame", "frames");
            inspect_puts(out, ")");
        }
        else inspect_puts(out, " (unreadable)");
    }
    inspect_puts(out, "\n");
    put_indent(out, d);
    inspect_puts(out, "tags:");
    const char* separator = " ";
    // Each entry of `inspect_joins` names a part, the tag it should hold and what hangs on that
    // tag. The part's report may be null here, as in the loop above.
    for (const InspectJoin& j : inspect_joins) {
        inspect_printf(out, "%s%s %s %s the %s", separator, part_names[j.part], j.tag,
                       inspect_part_has_tag(p->parts[j.part], j.tag) ? "holds" : "missing for", j.what);
        separator = "; ";
    }
    inspect_puts(out, "\n");
    put_indent(out, d);
    inspect_puts(out, "skin sets: ");
    inspect_put_int(out, p->set_count);
    inspect_puts(out, "\n");
    // In the order of the part indices, as it is indexed together with `set.parts` and has to
    // match `part_names`. A set named "red" gives lower_red.skin, upper_red.skin and
    // head_red.skin.
    static const char* const prefixes[INSPECT_PARTS] = {"lower_", "upper_", "head_"};
    for (int32_t i = 0; i < p->set_count; i++) {
        const InspectSkinSet& set = p->sets[i];
        put_indent(out, d + 1);
        put_name(out, set.name);
        inspect_puts(out, ":");
        for (int part = 0; part < INSPECT_PARTS; part++) {
            inspect_puts(out, part ? ", " : " ");
            inspect_puts(out, prefixes[part]);
            put_name(out, set.name);
            inspect_puts(out, set.parts[part].present ? ".skin" : ".skin (missing)");
        }
        inspect_puts(out, "\n");
        // A second walk over the parts, so that the line naming the set's files stays whole and
        // the entries follow below it.
        for (int part = 0; part < INSPECT_PARTS; part++)
            for (int32_t k = 0; k < set.parts[part].entry_count; k++) {
                const InspectSkinEntry& e = set.parts[part].entries[k];
                put_indent(out, d + 2);
                inspect_puts(out, prefixes[part]);
                put_name(out, set.name);
                inspect_puts(out, ".skin ");
                put_name(out, e.mesh);
                inspect_puts(out, " ");
                put_name(out, e.image);
                inspect_puts(out, ": ");
                put_found(out, e.found);
                inspect_puts(out, "\n");
            }
    }
    if (p->has_cfg) put_animations(out, p, d);
    // Each part found gets a full report under its part name instead of its path, without a list
    // of findings. A missing part was already named in the "parts:" line.
    for (int i = 0; i < INSPECT_PARTS; i++)
        if (p->parts[i]) put_report(out, p->parts[i], d, part_names[i], false);
}

bool is_collection(const InspectReport* r) { return r->kind == INSPECT_KIND_ARCHIVE || r->kind == INSPECT_KIND_FOLDER; }

void put_report(InspectText* out, const InspectReport* r, int d, const char* label, bool checks) {
    put_heading(out, r, d, label);
    if (is_collection(r)) {
        // Items and tail go through the public functions, so a collection written whole reads the
        // same as one written piece by piece. These use fixed depths and ignore `d`, which fits a
        // collection at depth 0.
        for (int32_t i = 0; i < r->item_count; i++) inspect_write_text_item(&r->items[i], out);
        return inspect_write_text_tail(r, out);
    }
    if (checks) put_checks(out, r, d + 1);
    // All four are called without looking at the kind: each returns at once when its pointer is
    // null, so only the details that the report holds are printed.
    put_md3(out, r->md3, d + 1);
    put_md2(out, r->md2, d + 1);
    put_mdl(out, r->mdl, d + 1);
    put_player(out, r->player, d + 1);
}

} // namespace

void inspect_write_text(const InspectReport* r, InspectText* out) {
    // An unreadable file gets no findings and no line of counts, as its heading already carries
    // the reason.
    put_report(out, r, 0, r->path ? r->path : "", r->kind != INSPECT_UNREADABLE);
}

// For writing a collection piece by piece: this once, then inspect_write_text_item for each item,
// then inspect_write_text_tail.
void inspect_write_text_head(const InspectReport* collection, InspectText* out) {
    put_heading(out, collection, 0, collection->path ? collection->path : "");
}

void inspect_write_text_item(const InspectReport* item, InspectText* out) {
    // The blank line comes before the item, so it also parts the first one from the collection's
    // heading.
    inspect_puts(out, "\n");
    put_report(out, item, 1, item->path ? item->path : "", item->kind != INSPECT_UNREADABLE);
}

void inspect_write_text_tail(const InspectReport* collection, InspectText* out) {
    // Goes by `item_total`, not by the `item_count` that put_report loops over. An empty
    // collection gets no blank line.
    inspect_puts(out, collection->item_total ? "\n" : "");
    put_name(out, collection->path);
    inspect_puts(out, ": ");
    put_count(out, collection->item_total, "model or player", "models and players");
    inspect_puts(out, ", ");
    put_totals(out, collection);
    // The counts were just written at the end of the line above, so only the collection's own
    // findings follow, without a second line of totals.
    put_checks(out, collection, 1, false);
}
