// Image names cleaned before a folder is joined with them, the extensions tried, and the folder
// arithmetic of the lookup.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/image_name.h"

// Parsing yields two separate results: a path that may be joined to a folder, and a bare file name
// for use beside the model. A name that climbs out or is absolute loses its path but can keep its
// file.
TEST(ImageName, NamesAreCleanedOrRefused) {
    struct Case {
        // A std::string rather than a char pointer, because one case holds a zero byte in the
        // middle.
        std::string name;
        const char* path; // "" when it may not be joined to a folder
        const char* file;
        // Set for ".needler" alone: one leading dot directly before a name is dropped, and the
        // path is left empty.
        bool beside;
    } cases[] = {
        {"models/players/p/legs.tga", "models/players/p/legs.tga", "legs.tga", false},
        {"models\\players\\p\\legs.tga", "models/players/p/legs.tga", "legs.tga", false},
        {"./models//players/./p/legs", "models/players/p/legs", "legs", false},
        {"models/players/p/", "models/players/p", "", false},
        {"legs.tga", "legs.tga", "legs.tga", false},
        {".needler", "", "needler", true},
        {"../legs.tga", "", "legs.tga", false},          // the file name stays usable beside the model
        {"models/../../etc/passwd", "", "passwd", false},
        {"models/..", "", "", false},
        {"/etc/legs.tga", "", "legs.tga", false},
        {"\\\\server\\share\\legs.tga", "", "legs.tga", false},
        {"c:/quake/legs.tga", "", "legs.tga", false},
        {"c:legs.tga", "", "c:legs.tga", false},
        {"./c:/legs.tga", "", "legs.tga", false},       // a drive after "./" as well
        {"models/c:/legs.tga", "models/c:/legs.tga", "legs.tga", false}, // a folder's name
        {"models/a\tb.tga", "", "", false},             // a control character
        {"..", "", "", false},
        {".", "", "", false},
        {"...", "...", "...", false},                   // a file's name like any other
        {"", "", "", false},
        {std::string("ab\0cd", 5), "ab", "ab", false},  // a zero byte ends the name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageName n;
        const bool ok = image_name_parse(c.name.data(), c.name.size(), &n);
        EXPECT_STREQ(n.path, c.path);
        // Parsing succeeds when either result is usable. "../legs.tga" passes on its file and
        // "models/players/p/" on its path, while "models/.." has neither and fails.
        EXPECT_EQ(ok, c.path[0] != 0 || n.file[0] != 0);
        EXPECT_STREQ(n.file, c.file);
        EXPECT_EQ(n.beside_model, c.beside);
    }
    // Names of IMAGE_NAME_MAX bytes or more are refused whole.
    const std::string longest(IMAGE_NAME_MAX - 1, 'a'), too_long(IMAGE_NAME_MAX, 'a');
    ImageName n;
    // IMAGE_NAME_MAX - 1 characters and the ending zero fill exactly IMAGE_NAME_MAX bytes, so this
    // is the longest name accepted.
    EXPECT_TRUE(image_name_parse(longest.data(), longest.size(), &n));
    EXPECT_FALSE(image_name_parse(too_long.data(), too_long.size(), &n));
    // A null pointer is refused even when the length given with it is not zero.
    EXPECT_FALSE(image_name_parse(nullptr, 4, &n));
}

// The written extension comes first in its own spelling, and the usual one it matches without
// regard to case is left out: "skin.TGA" gives .TGA and no second .tga. An unknown one such as
// .dds is added to the six, making seven.
TEST(ImageName, ExtensionsAreTheWrittenOneThenTheUsualOnes) {
    struct Case {
        const char* path;
        std::vector<std::string> exts;
    } cases[] = {
        {"skin", {".tga", ".jpg", ".jpeg", ".png", ".pcx", ".bmp"}},
        {"skin.jpg", {".jpg", ".tga", ".jpeg", ".png", ".pcx", ".bmp"}},
        {"skin.TGA", {".TGA", ".jpg", ".jpeg", ".png", ".pcx", ".bmp"}},
        {"skin.png", {".png", ".tga", ".jpg", ".jpeg", ".pcx", ".bmp"}},
        {"skin.JPEG", {".JPEG", ".tga", ".jpg", ".png", ".pcx", ".bmp"}},
        {"skin.dds", {".dds", ".tga", ".jpg", ".jpeg", ".png", ".pcx", ".bmp"}}, // a reader the lookup has not
        {"a.b/skin", {".tga", ".jpg", ".jpeg", ".png", ".pcx", ".bmp"}}, // a dot in a folder is no extension
        {".hidden", {".tga", ".jpg", ".jpeg", ".png", ".pcx", ".bmp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const char* out[IMAGE_NAME_EXTENSIONS];
        const int n = image_name_extensions(c.path, out);
        // Only the first n entries are set by the call, so the comparison stops there; it checks
        // order as well as content.
        EXPECT_EQ(std::vector<std::string>(out, out + n), c.exts);
    }
}

// Parents are found from the text alone. Steps end at "/" or ".", so a walk upwards stops, and
// "a/.." has no parent because cutting its last part would give "a", which is not above it.
TEST(ImageName, FoldersAreSteppedByTheirText) {
    struct Case {
        const char* dir;
        bool has_parent;
        const char* parent;
    } cases[] = {
        {"/game/models/p", true, "/game/models"}, {"/game", true, "/"}, {"/", false, ""},
        {"models/p/", true, "models"},            {"models", true, "."}, {".", false, ""},
        {"", false, ""},                          {"a/..", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dir);
        char out[64];
        EXPECT_EQ(image_name_parent(c.dir, out, sizeof out), c.has_parent);
        // out starts uninitialised, so the cases without a parent also require an empty string to
        // be written.
        EXPECT_STREQ(out, c.parent);
    }
    char out[16];
    image_name_folder_of("/game/tris.md2", out, sizeof out);
    EXPECT_STREQ(out, "/game");
    // A name without a slash lies in the current folder, and for "/tris.md2" below the root slash
    // is kept rather than cut to an empty string.
    image_name_folder_of("tris.md2", out, sizeof out);
    EXPECT_STREQ(out, ".");
    image_name_folder_of("/tris.md2", out, sizeof out);
    EXPECT_STREQ(out, "/");
    EXPECT_TRUE(image_name_join("/game", "a.tga", out, sizeof out));
    EXPECT_STREQ(out, "/game/a.tga");
    // The root already ends in a slash, so no second one is put in.
    EXPECT_TRUE(image_name_join("/", "a.tga", out, sizeof out));
    EXPECT_STREQ(out, "/a.tga");
    // The joined text needs 19 + 1 + 8 characters and a zero, 29 bytes against 16. It must not be
    // cut short, and the earlier "/a.tga" in out must be cleared.
    EXPECT_FALSE(image_name_join("/a/very/long/folder", "name.tga", out, sizeof out));
    EXPECT_STREQ(out, "");
}
