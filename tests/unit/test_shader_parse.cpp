// Shader scripts: each shader's name and the image its first stage map names.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "formats/shader_parse.h"

namespace {

std::string str(ShaderText t) { return t.start ? std::string(t.start, t.length) : std::string(); }

// (name, image) of every shader in the script.
std::vector<std::pair<std::string, std::string>> shaders(const std::string& script) {
    std::vector<std::pair<std::string, std::string>> out;
    const char* pos = script.data();
    ShaderEntry e;
    while (shader_next(&pos, script.data() + script.size(), &e)) out.emplace_back(str(e.name), str(e.image));
    return out;
}

} // namespace

TEST(ShaderScript, EachShaderYieldsItsFirstStageImage) {
    using List = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char* name;
        std::string script;
        List want;
    } cases[] = {
        {"lightmap first",
         "models/p/skin\n{\n\tsurfaceparm nolightmap\n\t{\n\t\tmap $lightmap\n\t}\n\t{\n\t\tmap models/p/skin.tga\n"
         "\t\tblendFunc GL_DST_COLOR GL_ZERO\n\t}\n\t{\n\t\tmap models/p/second.tga\n\t}\n}\n",
         {{"models/p/skin", "models/p/skin.tga"}}},
        {"clampmap in capitals, two shaders",
         "a\n{\n{\nClampMap textures/a.jpg\n}\n}\nb\n{\n{\nmap $whiteimage\n}\n}\n",
         {{"a", "textures/a.jpg"}, {"b", ""}}},
        {"map outside a stage is no image", "a\n{\nmap textures/x.tga\nqer_editorimage y.tga\n}\n", {{"a", ""}}},
        {"comments and quotes",
         "// header\n/* block { map no.tga } */ \"quoted/name\" { { map \"tex/q.tga\" } }", {{"quoted/name", "tex/q.tga"}}},
        {"braces without spaces", "a{{map t.tga}}b{{map u.tga}}", {{"a", "t.tga"}, {"b", "u.tga"}}},
        {"map with nothing after it", "a\n{\n{\nmap\n}\n{\nmap t.tga\n}\n}", {{"a", "t.tga"}}},
        {"unbalanced body runs to the end", "a\n{\n{\nmap t.tga\n", {{"a", "t.tga"}}},
        {"stray closing brace", "}\na { { map t.tga } }", {{"a", "t.tga"}}},
        {"a name with no body", "lonely", {}},
        {"unterminated comment", "a { { map t.tga } } /* b { { map u.tga } }", {{"a", "t.tga"}}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shaders(c.script), c.want);
    }
    const char* pos = nullptr;
    ShaderEntry e;
    EXPECT_FALSE(shader_next(&pos, nullptr, &e));
}
