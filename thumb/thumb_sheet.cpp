// The contact sheet's grid, its pictures and the names under them, composed on the processor.
#include "thumb/thumb_sheet.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/file.h"
#include "base/mem.h"
#include "formats/jpg_decode.h"

namespace {

enum {
    ATLAS_SIZE = 256, // pixels, square
    ATLAS_CELL = 16,  // pixels, square
    // Glyph boxes are measured at this level, while pixels down to half of it stay in the
    // coverage, so a stroke's soft edge is blended without widening the box.
    INK_LEVEL = 64,   // grey level from which an atlas pixel is ink
    LABEL_GAP = 2,    // pixels between a picture and its name, and under the name
};

const uint8_t background[3] = {85, 85, 85}; // the viewer's own background
const uint8_t name_color[3] = {235, 235, 235};
const uint8_t folder_color[3] = {170, 170, 170};
const uint8_t failed_color[3] = {230, 40, 40};

// Clips to the sheet, not to a cell, so staying inside the cell is up to the caller. Alpha is
// never written and keeps the 255 that sheet_start gave it.
void put_pixel(Sheet* sheet, int32_t x, int32_t y, const uint8_t rgb[3], int32_t coverage) {
    const SheetLayout& l = sheet->layout;
    if (x < 0 || y < 0 || x >= l.width || y >= l.height) return;
    uint8_t* d = &sheet->rgba[(static_cast<size_t>(y) * l.width + x) * 4];
    // Moves each channel towards rgb by coverage out of 255: from 85 to 235 at coverage 128 adds
    // 150 * 128 / 255 = 75, giving 160.
    for (int k = 0; k < 3; k++) d[k] = static_cast<uint8_t>(d[k] + (rgb[k] - d[k]) * coverage / 255);
}

// Cells run left to right, then down. Divides by the column count, which is 0 in an empty layout,
// so callers first check the index against count.
void cell_origin(const Sheet* sheet, int32_t index, int32_t* x, int32_t* y) {
    const SheetLayout& l = sheet->layout;
    *x = (index % l.columns) * l.picture_size;
    *y = (index / l.columns) * (l.picture_size + l.label_height);
}

// One line of text, its first glyph's box at (x, y), at most `room` pixels wide: a text too long
// keeps its end, after "...".
void put_line(Sheet* sheet, const SheetFont& font, int32_t x, int32_t y, int32_t room, const std::string& text,
              const uint8_t rgb[3]) {
    // An advance of 0 would divide by zero. With 160 pixels and an advance of 9, 17 characters
    // fit, so a 20-character name becomes "..." and its last 14.
    const int32_t fits = font.advance > 0 ? room / font.advance : 0;
    if (fits <= 0) return;
    std::string shown = text;
    const size_t room_chars = static_cast<size_t>(fits);
    if (shown.size() > room_chars)
        shown = room_chars > 3 ? "..." + shown.substr(shown.size() - (room_chars - 3)) : shown.substr(shown.size() - room_chars);
    // Centred under the picture.
    x += (room - static_cast<int32_t>(shown.size()) * font.advance) / 2;
    // Advance and line height each include one blank pixel of spacing; without it this is the
    // measured ink box.
    const int32_t box_width = font.advance - 1, box_height = font.line_height - 1;
    for (size_t i = 0; i < shown.size(); i++) {
        // Unsigned, so that bytes from 128 up pick the atlas's lower rows instead of giving a
        // negative cell.
        const unsigned char c = static_cast<unsigned char>(shown[i]);
        const int32_t cell_x = (c % 16) * ATLAS_CELL + font.ink_left, cell_y = (c / 16) * ATLAS_CELL + font.ink_top;
        for (int32_t gy = 0; gy < box_height; gy++)
            for (int32_t gx = 0; gx < box_width; gx++) {
                const int32_t ax = cell_x + gx, ay = cell_y + gy;
                if (ax >= ATLAS_SIZE || ay >= ATLAS_SIZE) continue;
                const uint8_t v = font.coverage[static_cast<size_t>(ay) * ATLAS_SIZE + ax];
                if (v) put_pixel(sheet, x + static_cast<int32_t>(i) * font.advance + gx, y + gy, rgb, v);
            }
    }
}

} // namespace

// The font is reset first and marked loaded only at the very end, so a caller can carry on after
// false: the layout then reserves no text lines and labels are skipped.
bool sheet_font_load(const char* path, SheetFont* font) {
    *font = SheetFont{};
    FileData file;
    if (file_read_all(path, &file) != FILE_READ_OK) return false;
    JpgImage image = {};
    const JpgStatus status = jpg_decode(file.data, file.size, &image);
    file_data_free(&file);
    if (status != JPG_OK || image.width != ATLAS_SIZE || image.height != ATLAS_SIZE) {
        // An image that decoded but has the wrong size still holds its pixels, so they are
        // released here too.
        mem_free(image.rgb);
        return false;
    }
    font->coverage.resize(static_cast<size_t>(ATLAS_SIZE) * ATLAS_SIZE);
    for (size_t i = 0; i < font->coverage.size(); i++) font->coverage[i] = image.rgb[3 * i + 1]; // grey: any channel
    mem_free(image.rgb);
    // The box of every printable glyph's ink inside its cell: the glyphs share an advance, so
    // the box is the one cut that shows each whole.
    int32_t left = ATLAS_CELL, right = -1, top = ATLAS_CELL, bottom = -1;
    // The atlas is 16 x 16 cells indexed by character code: 'A' (65) is column 1, row 4, its cell
    // starting at (16, 64). put_line uses the same mapping.
    for (int c = 33; c < 127; c++)
        for (int32_t y = 0; y < ATLAS_CELL; y++)
            for (int32_t x = 0; x < ATLAS_CELL; x++) {
                const size_t row = static_cast<size_t>((c / 16) * ATLAS_CELL + y);
                const size_t at = row * ATLAS_SIZE + static_cast<size_t>((c % 16) * ATLAS_CELL + x);
                if (font->coverage[at] < INK_LEVEL) continue;
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    // No pixel reached the ink level, so the bounds still have their starting values and there is
    // no box to cut.
    if (right < left || bottom < top) return false;
    // What a JPEG leaves below the ink level around the strokes is noise, not ink.
    for (uint8_t& v : font->coverage) v = v < INK_LEVEL / 2 ? 0 : v;
    font->ink_left = left;
    font->ink_top = top;
    // Ink width plus one blank column: ink from 3 to 10 is 8 wide and advances 9.
    font->advance = right - left + 2;
    font->line_height = bottom - top + 2;
    font->loaded = true;
    return true;
}

// A count of 0 means that nothing fits or nothing was wanted; columns, rows and sides are then 0
// as well.
SheetLayout sheet_layout(int32_t wanted, int32_t size, const SheetFont& font) {
    SheetLayout l = {};
    l.picture_size = std::max<int32_t>(1, size);
    const int32_t lines = font.loaded ? SHEET_LABEL_LINES * font.line_height : 0;
    l.label_height = lines + 2 * LABEL_GAP;
    const int32_t cell_height = l.picture_size + l.label_height;
    const int32_t most_columns = SHEET_MAX_SIDE / l.picture_size, most_rows = SHEET_MAX_SIDE / cell_height;
    if (wanted <= 0 || most_columns <= 0 || most_rows <= 0) return l;
    l.count = std::min({wanted, static_cast<int32_t>(SHEET_MAX_PICTURES), most_columns * most_rows});
    // Columns for a sheet about as wide as it is high.
    const double square = std::sqrt(static_cast<double>(l.count) * cell_height / l.picture_size);
    // Equal sides need columns squared = count * cell height / picture width. Ten pictures 160
    // wide in cells 184 high give 3.39, so 4 columns and 3 rows, 640 x 552.
    l.columns = std::clamp(static_cast<int32_t>(std::ceil(square)), 1, std::min(most_columns, l.count));
    l.rows = (l.count + l.columns - 1) / l.columns;
    // Rounding up can give one row too many. With room for 10 columns and 3 rows, 28 pictures 10
    // wide in cells 26 high give 9 columns and 4 rows; this makes it 3 rows of 10. Count never
    // exceeds most_columns * most_rows, so the pictures still fit.
    if (l.rows > most_rows) {
        l.rows = most_rows;
        l.columns = std::min(most_columns, (l.count + l.rows - 1) / l.rows);
    }
    l.width = l.columns * l.picture_size;
    l.height = l.rows * cell_height;
    return l;
}

void sheet_start(Sheet* sheet, const SheetLayout& layout) {
    sheet->layout = layout;
    // Filling with 255 sets every alpha to opaque; the loop then overwrites just the three colour
    // bytes.
    sheet->rgba.assign(static_cast<size_t>(layout.width) * layout.height * 4, 255);
    for (size_t i = 0; i < sheet->rgba.size(); i += 4) std::memcpy(&sheet->rgba[i], background, 3);
}

// Expects tightly packed rows. A picture larger than the square is ignored, a smaller one is
// centred: 160 x 90 in a square of 160 starts 35 pixels down.
void sheet_put_picture(Sheet* sheet, int32_t index, const uint8_t* rgba, int32_t width, int32_t height) {
    const int32_t s = sheet->layout.picture_size;
    if (index < 0 || index >= sheet->layout.count || width > s || height > s) return;
    int32_t x0, y0;
    cell_origin(sheet, index, &x0, &y0);
    x0 += (s - width) / 2;
    y0 += (s - height) / 2;
    for (int32_t y = 0; y < height; y++)
        for (int32_t x = 0; x < width; x++) {
            const uint8_t* p = rgba + (static_cast<size_t>(y) * width + x) * 4;
            // Transparent pixels are skipped so that the sheet's background shows around the
            // model.
            if (p[3]) put_pixel(sheet, x0 + x, y0 + y, p, 255);
        }
}

void sheet_put_failed(Sheet* sheet, int32_t index) {
    const int32_t s = sheet->layout.picture_size;
    if (index < 0 || index >= sheet->layout.count) return;
    int32_t x0, y0;
    cell_origin(sheet, index, &x0, &y0);
    // Two diagonals a few pixels thick, inside a margin.
    const int32_t margin = s / 6, thick = std::max(1, s / 40);
    for (int32_t i = margin; i < s - margin; i++)
        for (int32_t t = -thick; t <= thick; t++) {
            put_pixel(sheet, x0 + i + t, y0 + i, failed_color, 255);
            put_pixel(sheet, x0 + s - 1 - i + t, y0 + i, failed_color, 255);
        }
}

// Splits at the last slash, setting a folder's closing slash aside first so that it isn't taken
// for the split: "players/sarge/" gives "sarge/" and "players/". Without a folder the second line
// is empty and draws nothing.
void sheet_label_lines(const std::string& name, std::string* first, std::string* second) {
    std::string n = name;
    const bool folder = !n.empty() && n.back() == '/';
    if (folder) n.pop_back();
    const size_t slash = n.find_last_of('/');
    *first = (slash == std::string::npos ? n : n.substr(slash + 1)) + (folder ? "/" : "");
    *second = slash == std::string::npos ? "" : n.substr(0, slash + 1);
}

void sheet_put_label(Sheet* sheet, int32_t index, const std::string& name, bool failed, const SheetFont& font) {
    if (!font.loaded || index < 0 || index >= sheet->layout.count) return;
    int32_t x0, y0;
    cell_origin(sheet, index, &x0, &y0);
    std::string first, second;
    sheet_label_lines(name, &first, &second);
    const int32_t y = y0 + sheet->layout.picture_size + LABEL_GAP;
    put_line(sheet, font, x0, y, sheet->layout.picture_size, first, failed ? failed_color : name_color);
    put_line(sheet, font, x0, y + font.line_height, sheet->layout.picture_size, second,
             failed ? failed_color : folder_color);
}
