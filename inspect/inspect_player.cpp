// Quake 3 players in the report: the three parts, the tags that join them, the skin sets of the
// folder and the animation.cfg table, with the checks of the game's player loading.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <strings.h>

#include "base/file.h"
#include "base/mem.h"
#include "base/text.h"
#include "formats/skin_parse.h"
#include "inspect/engine_limits.h"
#include "inspect/inspect_internal.h"

namespace {

// Builds the report of a player folder and frees what it holds. The skin sets are first gathered
// from file names alone, then the three models are read, then the tags, the animation ranges and
// the contents of the skin files are checked against those models. The InspectPlayer is the shared
// state: each step leaves its results there for the later ones, so the order of calls in
// inspect_player_folder matters. Findings about the parts go to the player's own report, not to
// the reports of the parts. A step that meets a missing or unreadable file records it and lets the
// rest go on, so one report can show several faults.
const char* const CG_PLAYERS = "ioquake3 code/cgame/cg_players.c";

const char* const* const part_files = inspect_part_files;
// Indexed like part_files: 0 is the lower part, 1 the upper, 2 the head. The build made for a part
// carries this text, where the player's own build carries an empty one.
const char* const part_where[INSPECT_PARTS] = {"lower.md3 ", "upper.md3 ", "head.md3 "};

// The buffer must hold INSPECT_PATH_MAX bytes. snprintf returns the length the whole path needs
// without its terminator, so a result equal to INSPECT_PATH_MAX already means the path was cut;
// callers must not use it after false.
bool join(char* out, const char* dir, const char* name) {
    const int n = std::snprintf(out, INSPECT_PATH_MAX, "%s/%s", dir, name);
    return n > 0 && n < INSPECT_PATH_MAX;
}

// Whether a skin set of the folder has a .skin file for the part.
bool part_skinned(const InspectPlayer* p, int part) {
    // One set is enough, and only the file's presence counts: this runs before a skin file has
    // been opened, on the flags that list_skin_sets left.
    for (int32_t i = 0; i < p->set_count; i++)
        if (p->sets[i].parts[part].present) return true;
    return false;
}

// Fills p->parts, where a null slot means the part is missing, its path did not fit or memory ran
// out. Needs the listed skin sets, because part_skinned looks at them.
void read_parts(const InspectBuild* player, const char* dir, InspectPlayer* p) {
    for (int i = 0; i < INSPECT_PARTS; i++) {
        char path[INSPECT_PATH_MAX];
        if (!join(path, dir, part_files[i])) continue;
        // mem_alloc is not relied on to clear the block; inspect_report_init below must run before
        // the report is read or freed.
        auto* part = static_cast<InspectReport*>(mem_alloc(sizeof(InspectReport)));
        if (!part) {
            player->checks_to->no_memory = true;
            continue;
        }
        inspect_report_init(part, path);
        // The checks go to the player's report while the model itself goes into the part's. This
        // is why the errors of a part count for the player.
        const InspectBuild b{player->hooks, player->checks_to, part_where[i], part_skinned(p, i)};
        // The true makes a file with foreign content count as read, with an error among the
        // checks, so false here means that the file itself could not be read.
        if (!inspect_model_read(&b, part, path, true)) {
            // A part that is not there is no report; one that cannot be read keeps its reason.
            const bool missing = !file_is_regular(path);
            if (missing)
                inspect_check(player, INSPECT_ERROR, "player-part", CG_PLAYERS,
                              "%s is missing; the game cannot load the player", part_files[i]);
            else
                inspect_check(player, INSPECT_ERROR, "player-part", CG_PLAYERS, "%s %s", part_files[i],
                              part->reason ? part->reason : "cannot be read");
            if (missing) {
                inspect_report_free(part);
                mem_free(part);
                continue;
            }
        }
        // From here the player owns the part, and inspect_player_free releases it. An unreadable
        // part is kept too, without a model, so later steps test for the model and not just for
        // the pointer.
        p->parts[i] = part;
        // The bytes decide the kind, not the name: a lower.md3 that begins with IDP2 is read as an
        // MD2 and ends up here. An unreadable part has had its error above.
        if (part->kind != INSPECT_KIND_MD3 && part->kind != INSPECT_UNREADABLE)
            inspect_check(player, INSPECT_ERROR, "player-part", CG_PLAYERS, "%s is no MD3 model", part_files[i]);
    }
}

// Goes through the table of joins and looks for the tag each one needs in the part that should
// carry it. A part without a loaded model is passed over, since its tags cannot be known.
void check_joins(const InspectBuild* b, const InspectPlayer* p) {
    for (const InspectJoin& j : inspect_joins) {
        const InspectReport* part = p->parts[j.part];
        if (part && part->md3 && part->md3->model && !inspect_part_has_tag(part, j.tag))
            inspect_check(b, INSPECT_ERROR, "player-tag", CG_PLAYERS, "%s has no %s; the %s has nowhere to go",
                          part_files[j.part], j.tag, j.what);
    }
}

// Returns -1 when there is no model to measure against, which keeps that case apart from a model
// with 0 frames.
int32_t part_frames(const InspectPlayer* p, int part) {
    const InspectReport* r = p->parts[part];
    return r && r->md3 && r->md3->model ? r->md3->model->num_frames : -1;
}

// Holds the parsed table against the frame counts of the lower and upper models, so read_parts
// must have run. The head is not looked at.
void check_animations(const InspectBuild* b, const InspectPlayer* p) {
    const AnimCfg& cfg = p->cfg;
    for (int32_t i = 0; i < cfg.count; i++) {
        const AnimRange& a = cfg.anims[i];
        if (a.num_frames == 0)
            inspect_check(b, INSPECT_WARNING, "animation-count", CG_PLAYERS,
                          "animation.cfg %s has a frame count of 0; the game has no frame to show for it", anim_names[i]);
        if (cfg.fixes[i] & ANIM_FIX_FPS)
            inspect_check(b, INSPECT_WARNING, "animation-fps", CG_PLAYERS,
                          "animation.cfg %s has fps 0; the game plays it at 1 frame a second", anim_names[i]);
        const uint32_t parts = anim_parts_of(i);
        // An animation that belongs to both legs and torso is checked against both models and can
        // give two errors.
        for (int part : {INSPECT_LOWER, INSPECT_UPPER}) {
            if (!(parts & (part == INSPECT_LOWER ? ANIM_PART_LEGS : ANIM_PART_TORSO))) continue;
            const int32_t frames = part_frames(p, part);
            if (frames < 0) continue;
            // The end is one past the last frame, summed in 64 bits so that large values in the
            // file cannot overflow. First frame 100 with 50 frames gives end 150: a model of 150
            // frames passes, one of 149 gets an error that names frames 100..149.
            const int64_t end = static_cast<int64_t>(a.first_frame) + a.num_frames;
            if (a.first_frame < 0 || end > frames)
                inspect_check_figure(b, INSPECT_ERROR, "animation-frames", CG_PLAYERS, static_cast<double>(end), frames,
                                     "animation.cfg %s covers frames %d..%lld, %s has %d", anim_names[i], a.first_frame,
                                     static_cast<long long>(end - 1), part_files[part], frames);
        }
    }
}

// has_cfg stays false when the file is missing, unreadable or refused by the parser, and the
// ranges are then not checked at all.
void read_cfg(const InspectBuild* b, const char* dir, InspectPlayer* p) {
    char path[INSPECT_PATH_MAX];
    if (!join(path, dir, "animation.cfg")) return;
    FileData file;
    const FileReadResult read = file_read_all(path, &file);
    if (read != FILE_READ_OK) {
        inspect_check(b, INSPECT_ERROR, "animation-cfg", CG_PLAYERS, "animation.cfg %s; the game cannot load the player",
                      read == FILE_READ_CANNOT_OPEN ? "is missing" : file_read_reason(read));
        return;
    }
    AnimCfgResult result;
    p->has_cfg = anim_cfg_parse(reinterpret_cast<const char*>(file.data), file.size, &p->cfg, &result);
    file_data_free(&file);
    if (!p->has_cfg) {
        inspect_check(b, INSPECT_ERROR, "animation-cfg", CG_PLAYERS, "animation.cfg %s; the game cannot load the player",
                      result.reason);
        return;
    }
    check_animations(b, p);
}

// ---- skin sets -------------------------------------------------------------------------------------

struct SetList {
    // Grown by skin_file_entry during the folder listing, then handed over to the player by
    // list_skin_sets.
    InspectSkinSet* sets;
    int32_t count, capacity;
    bool no_memory;
};

// "upper_red.skin" gives part 1 and the set name "red".
void skin_file_entry(void* ctx, const char* name, bool is_folder) {
    if (is_folder) return;
    SetList* list = static_cast<SetList*>(ctx);
    int32_t part = 0;
    SkinText set_name;
    if (!skin_set_file_name(name, &part, &set_name)) return;
    const char* set = set_name.start;
    const size_t set_n = set_name.length;
    InspectSkinSet* found = nullptr;
    // The name is a start and a length, so the lengths are compared first; strncmp alone would
    // take "red" for a match with "redder". Letter case counts here: "upper_Red.skin" and
    // "lower_red.skin" make two sets.
    for (int32_t i = 0; i < list->count && !found; i++)
        if (std::strlen(list->sets[i].name) == set_n && std::strncmp(list->sets[i].name, set, set_n) == 0)
            found = &list->sets[i];
    if (!found) {
        if (!inspect_grow(reinterpret_cast<void**>(&list->sets), list->count, &list->capacity, sizeof(InspectSkinSet), 8)) {
            list->no_memory = true;
            return;
        }
        char* copy = text_dup_n(set, set_n);
        if (!copy) {
            list->no_memory = true;
            return;
        }
        // The count rises only once the name is copied, so a listed set always has one. Only the
        // name is written here: the parts' flags, entries and counts must already be zero in a
        // grown element, as read_skin_file appends to them.
        found = &list->sets[list->count++];
        found->name = copy;
    }
    found->parts[part].present = true;
}

// Byte order, so capitals sort before small letters. The sort makes the report independent of the
// order in which the folder lists its files.
int compare_sets(const void* a, const void* b) {
    return std::strcmp(static_cast<const InspectSkinSet*>(a)->name, static_cast<const InspectSkinSet*>(b)->name);
}

// False when the file cannot be opened (nothing recorded); a file that opens but cannot be
// read is an error of the set.
bool read_skin_file(const InspectBuild* b, const char* path, const char* file_name, InspectSkinFile* skin) {
    FileData file;
    const FileReadResult read = file_read_all(path, &file);
    if (read == FILE_READ_CANNOT_OPEN) return false;
    if (read != FILE_READ_OK) {
        inspect_check(b, INSPECT_ERROR, "skin-set", CG_PLAYERS, "%s %s", file_name, file_read_reason(read));
        return true;
    }
    const char* pos = reinterpret_cast<const char*>(file.data);
    const char* end = pos + file.size;
    // Starting at 0 is right because the skin has no entries yet: a call that returned false added
    // none, and a file is not read again after true.
    int32_t capacity = 0;
    SkinWord word;
    while (skin_next_word(&pos, end, &word)) {
        SkinEntry entry;
        if (!skin_parse_entry(word.start, word.end, &entry)) continue;
        if (!inspect_grow(reinterpret_cast<void**>(&skin->entries), skin->entry_count, &capacity, sizeof(InspectSkinEntry), 8)) {
            b->checks_to->no_memory = true;
            break;
        }
        InspectSkinEntry& e = skin->entries[skin->entry_count++];
        // A null start is replaced by an empty string, so a null mesh or image afterwards can only
        // mean that memory ran out.
        e.mesh = text_dup_n(entry.mesh_name.start ? entry.mesh_name.start : "", entry.mesh_name.length);
        e.image = text_dup_n(entry.image_name.start ? entry.image_name.start : "", entry.image_name.length);
        if (!e.mesh || !e.image) {
            b->checks_to->no_memory = true;
            // The entry is already counted and stays in the list with its null string, so that
            // inspect_player_free still releases the other one.
            continue;
        }
        // A name of exactly Q3_MAX_QPATH bytes is already too long, hence the limit of one less in
        // the figure. The message shows just the first 40 bytes of the image name, and the image
        // is looked up all the same.
        const size_t n = std::strlen(e.image);
        if (n >= Q3_MAX_QPATH)
            inspect_check_figure(b, INSPECT_ERROR, "MAX_QPATH", "ioquake3 code/qcommon/qfiles.h", static_cast<double>(n),
                                 Q3_MAX_QPATH - 1, "%s %s image %.40s... is %zu bytes; names must stay under %d",
                                 file_name, e.mesh, e.image, n, Q3_MAX_QPATH);
        inspect_find(b->hooks, path, e.image, n, &e.found);
        if (e.found.kind == INSPECT_MISSING)
            inspect_check(b, INSPECT_WARNING, "missing-image", nullptr, "%s %s image %s finds nothing", file_name, e.mesh,
                          e.image);
    }
    file_data_free(&file);
    return true;
}

// The skin sets the folder's file names make, by name; their files are read by read_skin_sets.
void list_skin_sets(const InspectBuild* b, const char* dir, InspectPlayer* p) {
    SetList list{};
    file_list_folder(dir, skin_file_entry, &list);
    if (list.no_memory) b->checks_to->no_memory = true;
    if (list.count > 1) std::qsort(list.sets, static_cast<size_t>(list.count), sizeof(InspectSkinSet), compare_sets);
    // The player takes over the array and the names in it. After a memory failure it still gets
    // the sets gathered up to then.
    p->sets = list.sets;
    p->set_count = list.count;
}

// A surface that a set's .skin file does not name is drawn by the game with its default image
// (R_AddMD3Surfaces), whatever the surface's own shader; names compare letter case aside, as
// the renderer lowers both.
void check_skin_covers(const InspectBuild* b, const InspectSkinSet& set, const InspectSkinFile& skin,
                       const InspectReport* part, const char* file_name) {
    // With no model there are no surfaces to compare. A part that is missing or unreadable has its
    // own error from read_parts.
    if (!part || !part->md3 || !part->md3->model) return;
    const Md3Model* m = part->md3->model;
    for (int32_t s = 0; s < m->num_surfaces; s++) {
        const char* surface = m->surfaces[s].header.name;
        bool named = false;
        // An entry whose mesh name could not be kept (no memory) names nothing.
        for (int32_t k = 0; k < skin.entry_count && !named; k++)
            named = skin.entries[k].mesh && strcasecmp(skin.entries[k].mesh, surface) == 0;
        if (!named)
            inspect_check(b, INSPECT_WARNING, "skin-set", "ioquake3 code/renderergl1/tr_mesh.c",
                          "skin set %s: %s names no image for surface %s; the game draws it with its default image",
                          set.name, file_name, surface);
    }
}

// Reads the files of the sets that list_skin_sets found and compares them with the surfaces of the
// parts, so both must be in place. A folder with only upper_red.skin gives two warnings here, one
// for the lower and one for the head file of "red".
void read_skin_sets(const InspectBuild* b, const char* dir, InspectPlayer* p) {
    const int32_t count = p->set_count;
    if (count == 0)
        inspect_check(b, INSPECT_WARNING, "skin-set", CG_PLAYERS, "the folder has no lower_NAME.skin, upper_NAME.skin, "
                                                                  "head_NAME.skin: the game has no skin for the player");
    for (int32_t i = 0; i < count; i++) {
        InspectSkinSet& set = p->sets[i];
        for (int part = 0; part < INSPECT_PARTS; part++) {
            char file_name[INSPECT_PATH_MAX], path[INSPECT_PATH_MAX];
            std::snprintf(file_name, sizeof file_name, "%s%s.skin", skin_set_part_prefixes[part], set.name);
            if (!set.parts[part].present) {
                inspect_check(b, INSPECT_WARNING, "skin-set", CG_PLAYERS,
                              "skin set %s has no %s; the game takes a set only whole", set.name, file_name);
                continue;
            }
            // False from read_skin_file means that nothing was opened or recorded, which is what
            // makes the second try below harmless: no entry is added twice.
            if (join(path, dir, file_name) && read_skin_file(b, path, file_name, &set.parts[part])) {
                check_skin_covers(b, set, set.parts[part], p->parts[part], file_name);
                continue;
            }
            // The file as the folder lists it differs in letter case from the name rebuilt here.
            struct Find {
                const char* wanted;
                char found[INSPECT_PATH_MAX];
            } find{file_name, ""};
            // A lambda passed as a plain callback cannot capture, so the wanted name and the
            // result travel through ctx. The first match is kept; on a file system that tells case
            // apart, several names could fit.
            file_list_folder(dir, [](void* ctx, const char* name, bool folder) {
                Find* f = static_cast<Find*>(ctx);
                if (!folder && !f->found[0] && strcasecmp(name, f->wanted) == 0)
                    std::snprintf(f->found, sizeof f->found, "%s", name);
            }, &find);
            if (!find.found[0] || !join(path, dir, find.found)) continue;
            // The path uses the name as listed, while messages keep the rebuilt name, so a set
            // reads the same throughout the report.
            if (read_skin_file(b, path, file_name, &set.parts[part]))
                check_skin_covers(b, set, set.parts[part], p->parts[part], file_name);
            else
                inspect_check(b, INSPECT_ERROR, "skin-set", CG_PLAYERS, "%s cannot be opened", file_name);
        }
    }
}

} // namespace

void inspect_player_folder(const char* dir, const InspectHooks* hooks, InspectReport* r) {
    inspect_report_init(r, dir);
    r->kind = INSPECT_KIND_PLAYER;
    r->archive = inspect_archive_of(hooks, dir);
    // Zeroed memory matters: null parts, no sets and has_cfg false are the states that the steps
    // below and inspect_player_free start from.
    auto* p = static_cast<InspectPlayer*>(mem_calloc(1, sizeof(InspectPlayer)));
    if (!p) {
        r->no_memory = true;
        return;
    }
    // Attached before the steps run, so that inspect_report_free on the report reaches whatever
    // they have allocated.
    r->player = p;
    const InspectBuild b{hooks, r, ""};
    // Sets come first because read_parts asks which parts have a skin; the joins, the animation
    // ranges and the skin files then need the models.
    list_skin_sets(&b, dir, p);
    read_parts(&b, dir, p);
    check_joins(&b, p);
    read_cfg(&b, dir, p);
    read_skin_sets(&b, dir, p);
}

// Accepts a player that was only partly filled. The caller's pointer is not cleared;
// inspect_report_free does that by zeroing its report.
void inspect_player_free(InspectPlayer* p) {
    if (!p) return;
    for (InspectReport* part : p->parts) {
        if (!part) continue;
        // Two steps, since inspect_report_free releases what the report holds but not the block
        // that read_parts allocated for it.
        inspect_report_free(part);
        mem_free(part);
    }
    for (int32_t i = 0; i < p->set_count; i++) {
        InspectSkinSet& set = p->sets[i];
        for (InspectSkinFile& f : set.parts) {
            for (int32_t k = 0; k < f.entry_count; k++) {
                mem_free(f.entries[k].mesh);
                mem_free(f.entries[k].image);
                // Also runs for entries that ran out of memory before inspect_find was called, so
                // their found must be zero from the time the array grew.
                inspect_found_free(&f.entries[k].found);
            }
            mem_free(f.entries);
        }
        mem_free(set.name);
    }
    mem_free(p->sets);
    mem_free(p);
}
