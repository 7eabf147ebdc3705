// Files for the games the lookup tests lay out: sample files read whole, images of one colour,
// and the base game a mod's lantern finds its images and shader in.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/archive_writer.h"
#include "tools/fixture_images.h"

// A file of the sample folder, read whole ({} when missing).
inline std::vector<uint8_t> sample_bytes(const std::string& relative) {
    std::ifstream in(std::string(SORVA_SAMPLES_DIR) + "/" + relative, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A size x size 32-bit Targa of one colour.
inline std::vector<uint8_t> one_colour_tga(uint8_t r, uint8_t g, uint8_t b, int size = 4) {
    std::vector<uint8_t> rgba;
    for (int i = 0; i < size * size; i++) rgba.insert(rgba.end(), {r, g, b, 255});
    return fixture_encode_tga(rgba.data(), size, size, 32, false, true);
}

// The base game of a mod's lantern (its surfaces name models/sorva/lantern_base, _glass and
// _cap), as a .pk3: the base's image by its own name, the glass's through a shader script.
inline std::vector<uint8_t> lantern_base_game_pk3() {
    namespace aw = archive_writer;
    return aw::zip({aw::stored("models/sorva/lantern_base.tga", sample_bytes("lantern_base.tga")),
                    aw::stored("textures/glass/pane.jpg", sample_bytes("lantern_glass.jpg")),
                    aw::stored("scripts/lantern.shader",
                               "models/sorva/lantern_glass\n{\n\t{\n\t\tmap textures/glass/pane.jpg\n\t}\n}\n")});
}
