// A contact sheet: many pictures in one image, a grid of cells with each picture's name under it,
// and a cell crossed out for a model that could not be drawn.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum {
    SHEET_MAX_PICTURES = 1024, // cells of one sheet; a collection with more is cut there
    SHEET_MAX_SIDE = 8192,     // pixels of the sheet's width and of its height, at most
    SHEET_LABEL_LINES = 2,     // under each picture: its file's name, then the folder it lies in
};

// The glyphs of the viewer's font atlas (16 x 16 cells of 16 x 16 pixels, light glyphs on black,
// code c in column c mod 16 and row c div 16), cut to the box every glyph's ink fits in.
struct SheetFont {
    std::vector<uint8_t> coverage; // 256 x 256 grey levels of the atlas, top row first
    int32_t ink_left, ink_top;     // where the box begins inside a cell, pixels
    int32_t advance;               // pixels from one glyph to the next (the box's width and a gap)
    int32_t line_height;           // pixels from one line to the next (the box's height and a gap)
    bool loaded;                   // false: no font, and no names are written
};

// Reads and decodes the atlas (a JPEG) at path. False, with the font not loaded, when it cannot.
bool sheet_font_load(const char* path, SheetFont* font);

struct SheetLayout {
    int32_t count;          // cells, <= SHEET_MAX_PICTURES
    int32_t picture_size;   // pixels, the square each picture is centred in
    int32_t label_height;   // pixels under it for the name
    int32_t columns, rows;  // of cells
    int32_t width, height;  // pixels of the whole sheet, each <= SHEET_MAX_SIDE
};

// The grid for `wanted` pictures of `size` pixels: about as wide as high, within the limits.
// Fewer cells than wanted (count) when the limits do not hold them all; count 0 when not even
// one fits.
SheetLayout sheet_layout(int32_t wanted, int32_t size, const SheetFont& font);

struct Sheet {
    SheetLayout layout;
    std::vector<uint8_t> rgba; // width x height, top row first, opaque
};

// A sheet of the layout's size on the viewer's background grey.
void sheet_start(Sheet* sheet, const SheetLayout& layout);
// A picture (width x height RGBA, top row first, alpha 0 or 255) centred in cell `index`'s square:
// its opaque pixels over the background.
void sheet_put_picture(Sheet* sheet, int32_t index, const uint8_t* rgba, int32_t width, int32_t height);
// Cell `index`'s square crossed out in red: nothing could be drawn for it.
void sheet_put_failed(Sheet* sheet, int32_t index);
// The name under cell `index`: the last part of `name` on the first line, the rest on the second,
// each cut at its front to fit ("...rs/sarge/"); red for a failed cell.
void sheet_put_label(Sheet* sheet, int32_t index, const std::string& name, bool failed, const SheetFont& font);
// The two lines a name is written as, before fitting: "models/players/sarge/" is "sarge/" over
// "models/players/", "progs/ogre.mdl" is "ogre.mdl" over "progs/".
void sheet_label_lines(const std::string& name, std::string* first, std::string* second);
