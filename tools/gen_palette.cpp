// Writes "palette.lmp", the 768-byte palette that MDL skins index: sixteen ramps of sixteen
// colours, our own design. Run as `gen_palette <folder>`.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/tool_support.h"

enum { RAMPS = 16, RAMP_LENGTH = 16 };

struct Rgb {
    double r, g, b; // 0..1
};

// Fully saturated colour of a hue in degrees.
static Rgb hue_color(double hue) {
    double h = std::fmod(hue, 360.0) / 60.0;
    double x = 1.0 - std::fabs(std::fmod(h, 2.0) - 1.0);
    switch (static_cast<int>(h)) {
    case 0: return {1, x, 0};
    case 1: return {x, 1, 0};
    case 2: return {0, 1, x};
    case 3: return {0, x, 1};
    case 4: return {x, 0, 1};
    default: return {1, 0, x};
    }
}

static Rgb mix(Rgb a, Rgb b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

static Rgb scale(Rgb c, double t) { return {c.r * t, c.g * t, c.b * t}; }

// Dark to full colour over the first twelve steps, then towards white, so every ramp spans
// shadows and highlights the way a skin painter needs them.
static Rgb ramp_step(Rgb base, int step) {
    const int dark_steps = 12;
    if (step < dark_steps) return scale(base, (step + 1) / static_cast<double>(dark_steps));
    return mix(base, {1, 1, 1}, (step - dark_steps + 1) / 5.0);
}

static uint8_t to_byte(double v) {
    long b = std::lround(v * 255.0);
    return static_cast<uint8_t>(b < 0 ? 0 : b > 255 ? 255 : b);
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: gen_palette <folder>\n");
        return 2;
    }
    std::vector<Rgb> colors;
    for (int step = 0; step < RAMP_LENGTH; step++) colors.push_back(scale({1, 1, 1}, step / 15.0)); // greys
    for (int ramp = 1; ramp <= 12; ramp++) {
        Rgb base = hue_color((ramp - 1) * 30.0);
        for (int step = 0; step < RAMP_LENGTH; step++) colors.push_back(ramp_step(base, step));
    }
    const Rgb earthy[3] = {{0.55, 0.35, 0.20}, {0.45, 0.50, 0.30}, {0.40, 0.45, 0.60}}; // leather, olive, slate
    for (const Rgb& base : earthy)
        for (int step = 0; step < RAMP_LENGTH; step++) colors.push_back(ramp_step(base, step));

    std::vector<uint8_t> bytes;
    for (const Rgb& c : colors) {
        bytes.push_back(to_byte(c.r));
        bytes.push_back(to_byte(c.g));
        bytes.push_back(to_byte(c.b));
    }
    if (bytes.size() != RAMPS * RAMP_LENGTH * 3) {
        fprintf(stderr, "gen_palette: %zu bytes instead of 768\n", bytes.size());
        return 1;
    }
    std::string path = std::string(argv[1]) + "/palette.lmp";
    if (!tool_write_file(path, bytes)) {
        fprintf(stderr, "gen_palette: cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}
