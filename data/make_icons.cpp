// make_icons <folder> <size>...: the window icon as <folder>/<size>x<size>/apps/<id>.png, one
// PNG per size, scaled from the icon pixels in resources/ (nearest pixel upwards, the average of
// the covered pixels downwards).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <sys/stat.h>

#include "base/file.h"
#include "base/mem.h"
#include "formats/png_encode.h"
#include "resources/resources.h"

// Command line tool that turns one built-in image into a set of PNG files. main fetches the source
// pixels once, then takes each size argument through the same steps: create the folders, resample
// with scaled, encode, write, free. The first failure ends the run, so files written for earlier
// sizes stay on disk and later sizes are not tried.
static const char icon_id[] = "io.github.sorva.Sorva";

static std::vector<uint8_t> scaled(const uint32_t* src, int sw, int sh, int size) {
    std::vector<uint8_t> out(static_cast<size_t>(size) * size * 4);
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            // The source pixels under this one: [x0, x1) x [y0, y1), at least one.
            int x0 = x * sw / size, x1 = std::max(x0 + 1, (x + 1) * sw / size);
            // Going from 64 rows to 16, y = 1 covers rows 4 to 7. Going from 16 to 64, y = 5 gives
            // 1 for both ends, and max raises the second to 2 so that n below is never 0.
            int y0 = y * sh / size, y1 = std::max(y0 + 1, (y + 1) * sh / size);
            unsigned sum[4] = {0, 0, 0, 0};
            for (int sy = y0; sy < y1; sy++)
                for (int sx = x0; sx < x1; sx++) {
                    const uint32_t p = src[sy * sw + sx];
                    for (int c = 0; c < 4; c++) sum[c] += (p >> (8 * c)) & 0xFF;
                }
            // Adding n / 2 before dividing rounds to nearest: a sum of 10 over 4 pixels gives 3,
            // where plain division gives 2.
            const unsigned n = static_cast<unsigned>((x1 - x0) * (y1 - y0));
            for (int c = 0; c < 4; c++)
                out[(static_cast<size_t>(y) * size + x) * 4 + c] = static_cast<uint8_t>((sum[c] + n / 2) / n);
        }
    return out;
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: make_icons <folder> <size>...\n");
        return 2;
    }
    int sw = 0, sh = 0;
    const uint32_t* icon = resource_icon_pixels(&sw, &sh);
    for (int i = 2; i < argc; i++) {
        const int size = atoi(argv[i]);
        if (size <= 0 || size > 1024) return 2;
        const std::string dir = std::string(argv[1]) + "/" + std::to_string(size) + "x" + std::to_string(size);
        // mkdir makes one level at a time, so parents come first. The results are ignored because
        // an existing folder also makes it fail; a folder that is really missing shows up as a
        // failed write below.
        mkdir(argv[1], 0755);
        mkdir(dir.c_str(), 0755);
        mkdir((dir + "/apps").c_str(), 0755);
        const std::vector<uint8_t> pixels = scaled(icon, sw, sh, size);
        PngBuffer png = {};
        if (!png_encode_rgba(pixels.data(), size, size, size * 4, true, &png)) return 1;
        const std::string path = dir + "/apps/" + icon_id + ".png";
        const bool ok = file_write_all(path.c_str(), png.data, png.size);
        mem_free(png.data);
        if (!ok) {
            fprintf(stderr, "make_icons: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
