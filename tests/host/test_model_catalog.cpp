// The models and player folders of an archive, a folder tree and the game, as the chooser and the
// walks over a collection list them: sorted, each once, links to folders not followed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/file.h"
#include "models/model_catalog.h"
#include "tests/support/archive_writer.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
namespace aw = archive_writer;

namespace {

using Names = std::vector<std::string>;

class ModelCatalogTest : public TempDirTest {
protected:
    void write(const std::string& relative) {
        const fs::path p = dir / relative;
        fs::create_directories(p.parent_path());
        std::ofstream(p) << "x";
    }
    // What each catalog holds, and whether it could be made.
    static Names names(bool (*make)(const char*, ModelCatalog*), const std::string& path, bool* made = nullptr) {
        ModelCatalog c;
        const bool ok = make(path.c_str(), &c);
        if (made) *made = ok;
        Names out(c.items, c.items + c.count);
        model_catalog_free(&c);
        EXPECT_EQ(c.count, 0);
        return out;
    }
};

// The members the folder test and the archive test both hold, and the catalog they give.
const char* const TREE[] = {
    "models/players/sarge/lower.md3", "models/players/sarge/upper.md3", "models/players/sarge/skin.tga",
    "models/players/Twin/LOWER.MD3", "models/players/Twin/lower.md3",  "progs/Player.MDL",
    "deep/a/b/c/d/e/f/g/h/weapon.Md2", "notes.txt",                     "lower.md3",
};
const Names CATALOG = {
    "deep/a/b/c/d/e/f/g/h/weapon.Md2",
    "lower.md3",
    "models/players/Twin/",
    "models/players/Twin/LOWER.MD3",
    "models/players/Twin/lower.md3",
    "models/players/sarge/",
    "models/players/sarge/lower.md3",
    "models/players/sarge/upper.md3",
    "progs/Player.MDL",
};

} // namespace

TEST_F(ModelCatalogTest, AFolderTreeListsItsModelsAndPlayersOnce) {
    for (const char* name : TREE) write("tree/" + std::string(name));
    // Links to folders would lead round in a loop or out of the tree.
    fs::create_directory_symlink(".", dir / "tree/loop");
    write("elsewhere/outside.md3");
    fs::create_directory_symlink(dir / "elsewhere", dir / "tree/models/out");
    fs::create_symlink(dir / "elsewhere/outside.md3", dir / "tree/linked.md3"); // a link to a file counts
    Names want = CATALOG;
    want.insert(want.begin() + 1, "linked.md3");
    EXPECT_EQ(names(model_catalog_of_folder, (dir / "tree").string()), want);
    EXPECT_EQ(names(model_catalog_of_folder, (dir / "tree/").string()), want);
    EXPECT_EQ(names(model_catalog_of_path, "tree"), want);
    // A link given as the folder is followed.
    EXPECT_EQ(names(model_catalog_of_folder, "tree/models/out"), (Names{"outside.md3"}));
    bool made = true;
    EXPECT_TRUE(names(model_catalog_of_folder, "tree/notes.txt", &made).empty());
    EXPECT_FALSE(made);
    EXPECT_TRUE(names(model_catalog_of_folder, "missing", &made).empty());
    EXPECT_FALSE(made);
}

TEST_F(ModelCatalogTest, AnArchiveListsItsOwnDirectory) {
    std::vector<aw::ZipMember> members;
    for (const char* name : TREE) members.push_back(aw::stored(name, "x"));
    members.push_back(aw::stored("../outside.md3", "x"));
    members.push_back(aw::stored("models/", ""));
    ASSERT_TRUE(aw::write((dir / "pak0.pk3").string(), aw::zip(members)));
    // Another archive of the folder, which the archive's own catalog leaves out.
    ASSERT_TRUE(aw::write((dir / "pak1.pk3").string(), aw::zip({aw::stored("progs/other.mdl", "x")})));
    ASSERT_TRUE(aw::write((dir / "pak0.pak").string(),
                          aw::pak({aw::stored("progs/soldier.mdl", "x"), aw::stored("gfx/palette.lmp", "x")})));
    EXPECT_EQ(names(model_catalog_of_archive, "pak0.pk3"), CATALOG);
    EXPECT_EQ(names(model_catalog_of_path, (dir / "pak0.pk3").string()), CATALOG);
    EXPECT_EQ(names(model_catalog_of_archive, "pak0.pak"), (Names{"progs/soldier.mdl"}));
    // A folder inside the archive is the folder's union over its archives.
    EXPECT_EQ(names(model_catalog_of_folder, "pak0.pk3/progs"), (Names{"Player.MDL", "other.mdl", "soldier.mdl"}));

    std::ofstream(dir / "broken.pk3") << "not a zip";
    std::ofstream(dir / "empty.pk3");
    for (const char* path : {"broken.pk3", "empty.pk3", "missing.pk3", "pak0.pk3/progs"}) {
        bool made = true;
        EXPECT_TRUE(names(model_catalog_of_archive, path, &made).empty()) << path;
        EXPECT_FALSE(made) << path;
    }
}

TEST_F(ModelCatalogTest, AGameFolderListsWhatItsArchivesAndLooseFilesHold) {
    ASSERT_TRUE(aw::write((dir / "pak0.pk3").string(),
                          aw::zip({aw::stored("models/players/sarge/lower.md3", "x"), aw::stored("models/a.md3", "x")})));
    write("models/b.md3"); // loose, over the archives
    ASSERT_TRUE(file_set_game(dir.c_str()));
    fs::create_directories(dir / "elsewhere");
    fs::current_path(dir / "elsewhere");
    EXPECT_EQ(names(model_catalog_of_folder, "models"),
              (Names{"a.md3", "b.md3", "players/sarge/", "players/sarge/lower.md3"}));
}

// The chooser offers only what can be opened: a member whose path below the archive would be
// longer than a path that opens is left out, one that just fits is kept.
TEST_F(ModelCatalogTest, NamesTooLongToOpenBelowTheArchiveAreLeftOut) {
    const std::string archive = (dir / "long.pk3").string();
    const size_t room = FILE_OPEN_PATH_MAX - archive.size() - 1; // bytes a name may have
    const std::string fits = "models/" + std::string(room - 11, 'f') + ".md3";
    const std::string over = "models/" + std::string(room - 10, 'o') + ".md3";
    ASSERT_EQ(fits.size(), room);
    ASSERT_TRUE(aw::write(archive, aw::zip({aw::stored(fits, "x"), aw::stored(over, "x"), aw::stored("m.md3", "x")})));
    EXPECT_EQ(names(model_catalog_of_archive, archive), (Names{"m.md3", fits}));
    EXPECT_TRUE(file_is_regular((archive + "/" + fits).c_str()));
}
