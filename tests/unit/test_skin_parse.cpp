// The .skin tokenizer, the entry rule and the word reader.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "formats/skin_parse.h"

namespace {

// A null start gives an empty string whatever the length, so absent and empty texts look alike
// here. Checks that must tell them apart use next or the yielded flag.
std::string str(SkinText t) { return t.start ? std::string(t.start, t.length) : std::string(); }

// Every token of a text, in order.
std::vector<std::string> tokens(const std::string& text) {
    std::vector<std::string> out;
    const char* end = text.data() + text.size();
    // The loop runs on next, not on the text's length: `""x` first gives an empty token with a
    // non-null next, and stopping there would lose the x. Each search starts where the last one
    // left off.
    for (SkinToken t = skin_next_token(text.data(), end); t.next; t = skin_next_token(t.next, end)) out.push_back(str(t.text));
    return out;
}

// Holds copies of the names, so a result can be compared after the parsed word is gone.
struct EntryResult {
    bool yielded;
    std::string mesh, image;
};

// The names are read only after a true answer. A rejected word gives two empty strings, which is
// what the {false, "", ""} rows compare against.
EntryResult entry(const std::string& word) {
    SkinEntry e;
    const bool yielded = skin_parse_entry(word.data(), word.data() + word.size(), &e);
    return {yielded, yielded ? str(e.mesh_name) : "", yielded ? str(e.image_name) : ""};
}

} // namespace

TEST(SkinTokenizer, SplitsTextIntoTokens) {
    using V = std::vector<std::string>;
    struct Case {
        // Turned into a std::string up to its first zero, so a row cannot hold a zero byte; the
        // next test passes one with an explicit length.
        const char* text;
        V want;
    } cases[] = {
        {"", V{}},
        {"  \t\r\n ", V{}},
        {"l_legs,models/players/p/legs.tga", V{"l_legs", ",", "models", "/", "players", "/", "p", "/", "legs.tga"}},
        {"{a}(b)'c':d", V{"{", "a", "}", "(", "b", ")", "'", "c", "'", ":", "d"}},
        {"\"quoted mesh\",x", V{"quoted mesh", ",", "x"}},
        {"\"\"x", V{"", "x"}},                 // an empty quoted string is a token
        {"\"never closed", V{"never closed"}}, // up to the end
        {"a\\b\\c.tga", V{"a\\b\\c.tga"}},     // backslashes are ordinary characters
        {"a // comment, here\nb", V{"a", "b"}},
        {"//only a comment", V{}},
        {"a/b", V{"a", "/", "b"}},             // one slash is a separator
        {"x\x80y\xffz", V{"x", "y", "z"}},     // 128..255 are blanks
        {"x\x01y", V{"x", "y"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(tokens(c.text), c.want);
    }
}

TEST(SkinTokenizer, NoneForNullAndAZeroEndsTheText) {
    EXPECT_EQ(skin_next_token(nullptr, nullptr).next, nullptr);
    EXPECT_EQ(skin_next_token(nullptr, nullptr).text.length, 0u);
    // The array has six bytes, counting the literal's own closing zero. A length of 5 keeps the
    // inner zero and "cd" in the range, so it is the tokenizer that must stop after "ab".
    const char text[] = "ab\0cd";
    EXPECT_EQ(tokens(std::string(text, 5)), std::vector<std::string>{"ab"});
    // A search ends with an empty token.
    const std::string t = "a";
    const SkinToken first = skin_next_token(t.data(), t.data() + 1);
    EXPECT_EQ(str(first.text), "a");
    // first.next must be non-null although "a" uses up the text: tokens() takes a null next as the
    // end and would drop the last token otherwise.
    const SkinToken none = skin_next_token(first.next, t.data() + 1);
    EXPECT_EQ(none.next, nullptr);
    EXPECT_EQ(none.text.length, 0u);
    // Each token is the caller's: a later search leaves an earlier token as it was.
    EXPECT_EQ(str(first.text), "a");
}

// The mesh is the first token and a comma must follow it. The image is then one text, not tokens:
// "models/legs.jpg,skin.tga" keeps its slash and second comma, while "legs.tga//note" ends at the
// comment. A mesh with "tag" anywhere in it is refused, not just one that starts with it.
TEST(SkinEntry, WordsYieldMeshAndImage) {
    struct Case {
        const char* word;
        EntryResult want;
    } cases[] = {
        {"l_legs,models/players/p/legs.tga", {true, "l_legs", "models/players/p/legs.tga"}},
        {"h_head,models\\players\\p\\head.jpg", {true, "h_head", "models\\players\\p\\head.jpg"}},
        {"\"u torso\",models/players/p/torso.tga", {true, "u torso", "models/players/p/torso.tga"}},
        {"l_legs,\"models/p/legs.tga\"", {true, "l_legs", "models/p/legs.tga"}}, // a quoted image
        {"L_Legs,models/players/p/legs", {true, "L_Legs", "models/players/p/legs"}}, // no extension
        {"l_legs,legs.tga.bak", {true, "l_legs", "legs.tga.bak"}},
        {"l_legs,legs.tga//note", {true, "l_legs", "legs.tga"}},
        {"tag_torso,", {false, "", ""}},
        {"l_tagged,legs.tga", {false, "", ""}},                     // a mesh holding "tag"
        {"l_legs,", {false, "", ""}},                               // "l_legs, legs.tga": first word
        {"legs.tga", {false, "", ""}},                              // second word: a mesh, no comma
        {"l_legs,\"\"", {false, "", ""}},
        {"l_legs,LEGS.TGA", {true, "l_legs", "LEGS.TGA"}},          // any name: the lookup decides
        {"l_legs,legs.png", {true, "l_legs", "legs.png"}},
        {"l_legs,models/legs.jpg,skin.tga", {true, "l_legs", "models/legs.jpg,skin.tga"}}, // all after the comma
        {"//l_legs,legs.tga", {false, "", ""}},                     // a comment hides its word
        {"l_legs//,legs.tga", {false, "", ""}},
        {"", {false, "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        const EntryResult got = entry(c.word);
        EXPECT_EQ(got.yielded, c.want.yielded);
        EXPECT_EQ(got.mesh, c.want.mesh);
        EXPECT_EQ(got.image, c.want.image);
    }
    SkinEntry e;
    // Two null pointers make an empty range, refused just like the "" row.
    EXPECT_FALSE(skin_parse_entry(nullptr, nullptr, &e));
}

TEST(SkinEntry, WordsOfAnyLengthAreHandled) {
    const std::string mesh(200000, 'm');
    const std::string image(300000, 'i');
    // The word is 200000 + 5 + 300000 + 4 = 500009 characters long. Both names are compared in
    // full, so a cut at some fixed size would show.
    const EntryResult got = entry(mesh + ",dir/" + image + ".tga");
    EXPECT_TRUE(got.yielded);
    EXPECT_EQ(got.mesh, mesh);
    EXPECT_EQ(got.image, "dir/" + image + ".tga");
}

TEST(SkinWords, WhiteSpaceSeparatesAndTheLastWordNeedsSpaceAfterIt) {
    struct Case {
        // Bytes from 128 up stay inside a word here, though the tokenizer treats them as blanks:
        // "x\x80y" is one word but two tokens.
        const char* text;
        std::vector<std::string> words;
        // True when white space follows the word. In "  a\r\n\tb" the a has some after it, while b
        // runs to the end of the text: it is still returned, but with used false.
        std::vector<bool> used;
    } cases[] = {
        {"a b\n", {"a", "b"}, {true, true}},
        {"  a\r\n\tb", {"a", "b"}, {true, false}},
        {"tag_torso,\nl_legs,legs.tga", {"tag_torso,", "l_legs,legs.tga"}, {true, false}},
        {"x\x80y z\v", {"x\x80y", "z"}, {true, true}}, // only the stream's white space splits words
        {"", {}, {}},
        {" \n ", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // pos points into this copy, so it has to live as long as the loop below.
        const std::string text = c.text;
        const char* pos = text.data();
        SkinWord w;
        std::vector<std::string> words;
        std::vector<bool> used;
        // Each call moves pos past what it read, which is what ends the loop. For " \n " the first
        // call already returns false and both lists stay empty.
        while (skin_next_word(&pos, text.data() + text.size(), &w)) {
            words.emplace_back(w.start, w.end);
            used.push_back(w.used);
        }
        EXPECT_EQ(words, c.words);
        EXPECT_EQ(used, c.used);
    }
}

// Only a forward slash divides the path: "../../etc/x.tga" gives "x.tga", but "a\\b.tga" stays
// whole.
TEST(SkinImageName, OnlyTheFileNameOfAQuotedPathCounts) {
    struct Case {
        const char* name;
        const char* file;
    } cases[] = {{"legs.tga", "legs.tga"}, {"../../etc/x.tga", "x.tga"}, {"/abs/y.jpg", "y.jpg"}, {"a\\b.tga", "a\\b.tga"}};
    for (const Case& c : cases) {
        const SkinText t{c.name, std::strlen(c.name)};
        EXPECT_EQ(str(skin_image_file_name(t)), c.file);
    }
}

TEST(SkinSetFileName, PartAndNameOfPartNameSkinInAnyLetterCase) {
    struct Case {
        const char* file;
        // The -1 works as a marker because the SKIN_PART_ values used here are expected to be zero
        // or more; the check on found relies on that.
        int32_t part; // -1: not a skin set's file
        const char* name;
    };
    // The part ends at the first underscore and the name keeps any later ones: "head_blue_2.skin"
    // gives "blue_2". Case is ignored in matching but kept in the name, so "LOWER_Red.SKIN" gives
    // "Red". An empty name, as in "lower_.skin", is refused.
    const Case cases[] = {
        {"lower_red.skin", SKIN_PART_LOWER, "red"},     {"upper_default.skin", SKIN_PART_UPPER, "default"},
        {"head_blue_2.skin", SKIN_PART_HEAD, "blue_2"}, {"LOWER_Red.SKIN", SKIN_PART_LOWER, "Red"},
        {"lower_.skin", -1, ""},                         {"torso_red.skin", -1, ""},
        {"lower_red.skin.bak", -1, ""},                  {"lower_red.tga", -1, ""},
        {".skin", -1, ""},                               {"lower", -1, ""},
    };
    for (const Case& c : cases) {
        // Starts at a value no accepted row expects, so a true answer that leaves part unset fails
        // the comparison below.
        int32_t part = -1;
        SkinText name = {nullptr, 0};
        const bool found = skin_set_file_name(c.file, &part, &name);
        EXPECT_EQ(found, c.part >= 0) << c.file;
        // For a refused file only the answer is checked, not what part and name hold afterwards.
        if (!found) continue;
        EXPECT_EQ(part, c.part) << c.file;
        EXPECT_EQ(std::string(name.start, name.length), c.name) << c.file;
    }
}
