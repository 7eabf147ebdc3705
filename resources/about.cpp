// The About box (texts, layout in dialog units, the word-mark logo) and the window icon; both
// pictures are drawn here from a tiny pixel font rather than shipped as image files.
#include "resources/resources.h"

static constexpr int GLYPH_W = 5, GLYPH_H = 7; // pixels of one letter

// 5 x 7 letters of the word mark, one string per row, '#' for a set pixel.
static const char* const glyph_s[GLYPH_H] = {".###.", "#...#", "#....", ".###.", "....#", "#...#", ".###."};
static const char* const glyph_o[GLYPH_H] = {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."};
static const char* const glyph_r[GLYPH_H] = {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"};
static const char* const glyph_v[GLYPH_H] = {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."};
static const char* const glyph_a[GLYPH_H] = {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"};

static constexpr uint32_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return r | g << 8 | b << 16 | a << 24;
}

static const uint32_t ink = rgba(240, 150, 40, 255);   // the letters
static const uint32_t paper = rgba(32, 40, 56, 255);   // the plate behind them
static const uint32_t edge = rgba(90, 100, 120, 255);  // one-pixel frame of the plate

// Rows top-down, `width` pixels per row.
static void draw_glyph(uint32_t* pixels, int width, const char* const* glyph, int x0, int y0, int scale) {
    for (int gy = 0; gy < GLYPH_H; gy++)
        for (int gx = 0; gx < GLYPH_W; gx++) {
            if (glyph[gy][gx] != '#') continue;
            for (int dy = 0; dy < scale; dy++)
                for (int dx = 0; dx < scale; dx++) pixels[(y0 + gy * scale + dy) * width + x0 + gx * scale + dx] = ink;
        }
}

static void draw_plate(uint32_t* pixels, int width, int height) {
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            bool border = x == 0 || y == 0 || x == width - 1 || y == height - 1;
            pixels[y * width + x] = border ? edge : paper;
        }
}

// ---- logo: "SORVA" at twice the font size on a 67 x 17 plate --------------------------------

static constexpr int LOGO_W = 67, LOGO_H = 17; // pixels, the size of the logo control
static constexpr int LOGO_SCALE = 2, LOGO_GAP = 2; // pixels per font pixel; pixels between letters
static uint32_t logo_pixels[LOGO_W * LOGO_H];
static bool logo_drawn = false;

static void draw_logo() {
    static const char* const* const word[] = {glyph_s, glyph_o, glyph_r, glyph_v, glyph_a};
    const int letters = static_cast<int>(sizeof word / sizeof word[0]);
    const int word_w = letters * GLYPH_W * LOGO_SCALE + (letters - 1) * LOGO_GAP;
    const int x0 = (LOGO_W - word_w) / 2;
    const int y0 = (LOGO_H - GLYPH_H * LOGO_SCALE) / 2;
    draw_plate(logo_pixels, LOGO_W, LOGO_H);
    for (int i = 0; i < letters; i++)
        draw_glyph(logo_pixels, LOGO_W, word[i], x0 + i * (GLYPH_W * LOGO_SCALE + LOGO_GAP), y0, LOGO_SCALE);
}

// ---- the About box --------------------------------------------------------------------------

static const char about_credits[] =
    "Sorva Build 123\n"
    "Compiled " __DATE__ "\n"
    "\n"
    "A viewer for Quake MDL, MD2 and MD3 models\n"
    "and Quake 3 players.\n"
    "Credits: the Sorva developers";

static const char about_warranty[] =
    "This program comes with ABSOLUTELY NO WARRANTY, to the extent permitted by law: you use it "
    "at your own risk, and its authors are not liable for any damage that using it may cause.";

static const char about_licence[] =
    "You may copy and pass on this program, changed or unchanged, provided this notice goes with it.";

static const char about_web[] = "Copyright (c) 2026 the Sorva developers";

static const PlatDialogControl about_controls[] = {
    {PLAT_CONTROL_BUTTON, ABOUT_OK_BUTTON, 179, 7, 49, 14, "&Ok"},
    {PLAT_CONTROL_BITMAP, 0, 13, 131, 67, 17, nullptr},
    {PLAT_CONTROL_TEXT_LEFT, 0, 14, 7, 166, 63, about_credits},
    {PLAT_CONTROL_TEXT_LEFT, 0, 13, 65, 209, 39, about_warranty},
    {PLAT_CONTROL_TEXT_LEFT, 0, 13, 107, 209, 17, about_licence},
    {PLAT_CONTROL_TEXT_RIGHT, 0, 90, 138, 132, 9, about_web},
};

static const PlatDialogTemplate about_dialog = {
    "About Sorva ...",
    235,
    161,
    about_controls,
    static_cast<int>(sizeof about_controls / sizeof about_controls[0]),
    logo_pixels,
    LOGO_W,
    LOGO_H,
};

const PlatDialogTemplate* resource_about_dialog() {
    if (!logo_drawn) {
        draw_logo();
        logo_drawn = true;
    }
    return &about_dialog;
}

// ---- window icon: a large "S" on the same plate ---------------------------------------------

static constexpr int ICON_SIZE = 32, ICON_SCALE = 4; // pixels; pixels per font pixel
static uint32_t icon_pixels[ICON_SIZE * ICON_SIZE];
static bool icon_drawn = false;

const uint32_t* resource_icon_pixels(int* width, int* height) {
    if (!icon_drawn) {
        draw_plate(icon_pixels, ICON_SIZE, ICON_SIZE);
        draw_glyph(icon_pixels, ICON_SIZE, glyph_s, (ICON_SIZE - GLYPH_W * ICON_SCALE) / 2,
                   (ICON_SIZE - GLYPH_H * ICON_SCALE) / 2, ICON_SCALE);
        icon_drawn = true;
    }
    *width = ICON_SIZE;
    *height = ICON_SIZE;
    return icon_pixels;
}
