// Writes "Q3Font.jpg", the overlay's glyph atlas: 256 x 256 pixels, 16 x 16 cells of 16 x 16,
// glyph c in column c mod 16 and row c div 16 from the top, light glyphs on black, codes 32..126
// rasterised with FreeType from the DejaVu Sans Mono font. Run as `gen_font <folder> [font.ttf]`.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/tool_support.h"

enum {
    ATLAS_SIZE = 256, // pixels, square
    CELL_SIZE = 16,   // pixels, square
    CELLS_PER_ROW = 16,
    CELL_MARGIN = 1,  // black rows kept at the top and bottom of every cell
    FIRST_CODE = 32,  // blank
    LAST_CODE = 126,  // tilde
    JPEG_QUALITY = 95,
};

// Where Debian's fonts-dejavu-core installs the font; the bold cut reads better at overlay size.
static const char* const font_candidates[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
};

static FILE* open_any(const char* path) { return path ? fopen(path, "rb") : nullptr; }

static const char* find_font(const char* requested) {
    if (requested) return requested;
    for (const char* candidate : font_candidates) {
        if (FILE* f = open_any(candidate)) {
            fclose(f);
            return candidate;
        }
    }
    return nullptr;
}

struct Extent {
    int above; // pixels above the baseline, largest over letters and digits
    int below; // pixels below it
};

static bool is_letter_or_digit(int c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Letters and digits set the size; the few taller symbols ('|', brackets) may lose an edge row.
static Extent measure(FT_Face face) {
    Extent e = {0, 0};
    for (int c = FIRST_CODE; c <= LAST_CODE; c++) {
        if (!is_letter_or_digit(c) || FT_Load_Char(face, c, FT_LOAD_RENDER)) continue;
        const FT_GlyphSlot g = face->glyph;
        e.above = std::max(e.above, g->bitmap_top);
        e.below = std::max(e.below, static_cast<int>(g->bitmap.rows) - g->bitmap_top);
    }
    return e;
}

// Copies one rendered glyph into its cell, clipped to the cell. The black margin rows keep the
// texture filter from pulling a neighbour's strokes into a glyph's top or bottom edge.
static void draw_glyph(std::vector<uint8_t>& rgb, FT_GlyphSlot g, int cell_x, int cell_y, int baseline) {
    const int advance = static_cast<int>(g->advance.x >> 6);
    const int left = cell_x + (CELL_SIZE - advance) / 2 + g->bitmap_left;
    const int top = cell_y + baseline - g->bitmap_top;
    for (unsigned row = 0; row < g->bitmap.rows; row++) {
        for (unsigned col = 0; col < g->bitmap.width; col++) {
            int x = left + static_cast<int>(col);
            int y = top + static_cast<int>(row);
            if (x < cell_x || x >= cell_x + CELL_SIZE) continue;
            if (y < cell_y + CELL_MARGIN || y >= cell_y + CELL_SIZE - CELL_MARGIN) continue;
            uint8_t v = g->bitmap.buffer[row * g->bitmap.pitch + col];
            uint8_t* p = &rgb[(static_cast<size_t>(y) * ATLAS_SIZE + x) * 3];
            p[0] = p[1] = p[2] = std::max(p[0], v);
        }
    }
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: gen_font <folder> [font.ttf]\n");
        return 2;
    }
    const char* font_path = find_font(argc > 2 ? argv[2] : nullptr);
    if (!font_path) {
        fprintf(stderr, "gen_font: DejaVu Sans Mono not found (install fonts-dejavu-core, or name a .ttf)\n");
        return 1;
    }
    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library)) {
        fprintf(stderr, "gen_font: FreeType cannot start\n");
        return 1;
    }
    if (FT_New_Face(library, font_path, 0, &face)) {
        fprintf(stderr, "gen_font: cannot read the font %s\n", font_path);
        FT_Done_FreeType(library);
        return 1;
    }

    // The largest size whose letters and digits, descenders included, fit inside the margins.
    const int room = CELL_SIZE - 2 * CELL_MARGIN;
    int pixel_size = CELL_SIZE;
    Extent extent = {0, 0};
    for (; pixel_size > 6; pixel_size--) {
        FT_Set_Pixel_Sizes(face, 0, pixel_size);
        extent = measure(face);
        if (extent.above + extent.below <= room) break;
    }
    const int baseline = CELL_MARGIN + extent.above + (room - extent.above - extent.below) / 2; // from the cell top

    std::vector<uint8_t> rgb(static_cast<size_t>(ATLAS_SIZE) * ATLAS_SIZE * 3, 0);
    for (int c = FIRST_CODE; c <= LAST_CODE; c++) {
        if (FT_Load_Char(face, c, FT_LOAD_RENDER)) {
            fprintf(stderr, "gen_font: no glyph for code %d\n", c);
            continue;
        }
        draw_glyph(rgb, face->glyph, (c % CELLS_PER_ROW) * CELL_SIZE, (c / CELLS_PER_ROW) * CELL_SIZE, baseline);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    std::vector<uint8_t> jpeg = fixture_encode_jpeg(rgb.data(), ATLAS_SIZE, ATLAS_SIZE, {.quality = JPEG_QUALITY});
    std::string path = std::string(argv[1]) + "/Q3Font.jpg";
    if (jpeg.empty() || !tool_write_file(path, jpeg)) {
        fprintf(stderr, "gen_font: cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}
