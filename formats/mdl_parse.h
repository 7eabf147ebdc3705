// Quake 1 MDL files: the in-memory model and the pure parse from a file's bytes to that model.
#pragma once

#include <cstdint>

#include "formats/alias_model.h"

// Quake 1 MDL, little-endian throughout ("IDPO", version 6). No offsets: sections follow each other.
//
//   header (84 bytes)
//     0  ident[4]           4  version         8  scale[3]       20  translate[3]
//    32  bounding_radius   36  eye_position[3] 48  num_skins     52  skin_width
//    56  skin_height       60  num_verts       64  num_tris      68  num_frames
//    72  sync_type         76  flags           80  size (float)
//   skins:  num_skins x { int32 group;
//             group 0: skin_width * skin_height palette indices
//             else:    int32 nb; float interval[nb]; nb pictures of skin_width * skin_height }
//   st:     num_verts x { int32 on_seam, int32 s, int32 t }
//   tris:   num_tris  x { int32 faces_front, int32 vertex[3] }
//   frames: num_frames x { int32 type;
//             type 0: a simple frame
//             else:   int32 nb; u8 min[4]; u8 max[4]; float interval[nb]; nb simple frames }
//           simple frame: u8 min[4]; u8 max[4]; char name[16]; num_verts x { u8 x, y, z, normal }
//
// Reads past the end of the file give zeros, so a short file still loads. Every count is only
// taken when the whole file could hold that many entries; frame groups are added up first and
// the total must fit too, so no header or group count allocates more than the file justifies.

inline constexpr char MDL_IDENT[] = "IDPO"; // expected ident; logged, never tested
enum {
    MDL_VERSION = 6,            // expected version; logged, never tested
    MDL_HEADER_SIZE = 84,       // bytes
    MDL_TEX_COORD_SIZE = 12,    // bytes per texture-coordinate entry
    MDL_TRIANGLE_SIZE = 16,     // bytes per triangle entry
    MDL_FRAME_HEAD_SIZE = 24,   // bounding min, max and name in front of a simple frame's vertices
};

struct MdlHeader {
    char ident[4];          // "IDPO" expected; logged, not tested
    int32_t version;        // 6 expected; logged, not tested
    float scale[3];         // factors for packed x, y, z
    float translate[3];     // offsets for packed x, y, z
    float bounding_radius;  // held, not used
    float eye_position[3];  // held, not used
    int32_t num_skins;
    int32_t skin_width;     // pixels, >= 0
    int32_t skin_height;    // pixels, >= 0
    int32_t num_verts;      // per frame, and texture-coordinate entries
    int32_t num_tris;
    int32_t num_frames;     // frame entries; a frame group counts once here
    int32_t sync_type;      // held, not used
    int32_t flags;          // held, not used
    float size;             // held, not used
};

struct MdlSkin {
    int32_t group;   // 0 for a single skin; otherwise the skin came from a group of pictures
    int32_t pictures; // pictures in the file for this skin: 1, or the group's count
    uint8_t* pixels; // skin_width * skin_height palette indices (a group's first picture);
                     // null when it could not be allocated
};

struct MdlTexCoord {
    int32_t on_seam; // non-zero: back-facing triangles take this vertex from the skin's back half
    int32_t s;       // texel column
    int32_t t;       // texel row
};

struct MdlTriangle {
    int32_t faces_front; // non-zero for a triangle on the front half of the skin
    int32_t vertex[3];   // 0 <= vertex < num_verts, checked at load so drawing never checks again
};

// One entry of the file's frame section: a simple frame or a group of frames.
struct MdlFrameEntry {
    int32_t first; // index of its first frame in MdlModel.frames
    int32_t count; // frames it holds: 1 for a simple frame, the group's count (>= 0) for a group
    bool group;    // a frame group (its type was not 0)
};

struct MdlModel {
    bool loaded;                 // every array below is present and valid
    MdlHeader header;            // as read
    MdlSkin* skins;              // header.num_skins skins
    MdlTexCoord* tex_coords;     // header.num_verts entries
    MdlTriangle* triangles;      // header.num_tris entries
    AliasFrame* frames;          // frame_count frames in file order, each frame of a group its own
    int32_t frame_count;         // >= header.num_frames' simple frames; every frame of a group counts
    DecodedVertex* vertex_block; // frame_count * num_verts vertices; the frames point into it
    MdlFrameEntry* frame_entries; // header.num_frames entries in file order; their counts add up to frame_count
};

// Where parsing stopped; the loader writes its section lines up to this one.
enum MdlSection : int32_t {
    MDL_SECTION_HEADER = 0,
    MDL_SECTION_SKINS = 1,
    MDL_SECTION_TEX_COORDS = 2,
    MDL_SECTION_TRIANGLES = 3,
    MDL_SECTION_FRAMES = 4,
    MDL_SECTION_DONE = 5,
};

struct MdlParseResult {
    bool ok;
    bool no_memory;       // refused because an allocation failed, not because of the file
    int32_t section;      // MdlSection reached: the failing one, or MDL_SECTION_DONE
    int32_t skins_read;   // skins whose records are filled (all of them unless the skins failed)
    char reason[160];     // why the file was refused, "" when ok
};

// Parses a whole MDL file held in memory, straight through. Skin groups give their first picture
// and every frame of a frame group becomes a frame, so the sections after a group are read
// where they are. On success the model is loaded. On failure it is not loaded, keeps the header
// and the sections read before the failing one (for the log), and the result names the reason.
// Either way the model owns its arrays until mdl_release. A skin whose pixels cannot be allocated
// keeps null pixels and loading goes on. Parts a short file does not supply read as zero; no count
// can make it allocate more than the file's bytes could hold.
bool mdl_parse(const uint8_t* data, uint64_t size, MdlModel* model, MdlParseResult* result);

// Releases every array of the model and empties it; an empty model is left as it is.
void mdl_release(MdlModel* model);
