// The resource-pack tool: texture and palette entries made from their text
// descriptions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/test_support.h"
#include "mkdata/spritewriter.h"
#include "mkdata/texwriter.h"

namespace {

// The pack executable that RunPack launches through the shell.
const std::string kTool = std::string(VAQ2_BINARY_DIR) + "/vaq2-pack";

int RunPack(const std::string& arguments, const vaq2test::TempDir& dir, std::string* errorText) {
    const std::string errorFile = dir.file("stderr.txt");
    const int status = std::system((kTool + " " + arguments + " 2>" + errorFile).c_str());
    *errorText = vaq2test::ReadFile(errorFile);
    // A tool ended by a signal gives -1, which matches neither 0 nor 1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(PackTool, TextureAndPaletteEntriesHoldTheWrittenFiles) {
    vaq2test::TempDir dir;
    // A 1×1 texture whose single pixel is given as one hex word.
    vaq2test::WriteFile(dir.file("red.texdesc"), "type 2\nformat 3\nsize 1 1\npixels 0xFFFF0000\n");
    vaq2test::WriteFile(dir.file("grey.paldesc"), "colours 0x808080\n");
    vaq2test::WriteFile(dir.file("pack.txt"),
                        "texture LOCAL:textures/red.tex red.texdesc\npalette LOCAL:palettes/grey.pal grey.paldesc\n");
    std::string errorText;
    ASSERT_EQ(RunPack("-o " + dir.file("out.res") + " " + dir.file("pack.txt"), dir, &errorText), 0) << errorText;
    const std::string pack = vaq2test::ReadFile(dir.file("out.res"));
    std::vector<uint8_t> tex, pal;
    // The same entries are built in-process, where an empty string means no error; find locates
    // them anywhere in the pack, so entry order and pack framing don't matter.
    ASSERT_EQ(MkTexture_FromText("type 2\nformat 3\nsize 1 1\npixels 0xFFFF0000\n", &tex), "");
    ASSERT_EQ(MkPalette_FromText("colours 0x808080\n", &pal), "");
    EXPECT_NE(pack.find(std::string(tex.begin(), tex.end())), std::string::npos);
    EXPECT_NE(pack.find(std::string(pal.begin(), pal.end())), std::string::npos);

    vaq2test::WriteFile(dir.file("bad.texdesc"), "type 2\nsize 1\n");
    vaq2test::WriteFile(dir.file("bad.txt"), "texture LOCAL:a.tex bad.texdesc\n");
    EXPECT_EQ(RunPack("-o " + dir.file("bad.res") + " " + dir.file("bad.txt"), dir, &errorText), 1);
    EXPECT_NE(errorText.find("bad.texdesc:2: \"size\" takes 2 value(s)"), std::string::npos) << errorText;
    // A palette line without a description file must also fail.
    vaq2test::WriteFile(dir.file("nofile.txt"), "palette LOCAL:a.pal\n");
    EXPECT_EQ(RunPack("-o " + dir.file("bad.res") + " " + dir.file("nofile.txt"), dir, &errorText), 1);
    // Neither failing run leaves bad.res behind.
    EXPECT_FALSE(vaq2test::FileExists(dir.file("bad.res")));
}

TEST(PackTool, FontAndSpriteEntriesHoldTheWrittenFilesAndARaggedRowIsNamed) {
    vaq2test::TempDir dir;
    // Glyph A is two rows of two cells each.
    const std::string glyphs = "height 2\nchar A\n##\n.#\n";
    const std::string sprite = "frame\nrow 0xFF00FF00 0\n";
    vaq2test::WriteFile(dir.file("f.glyphs"), glyphs);
    vaq2test::WriteFile(dir.file("s.sprite"), sprite);
    vaq2test::WriteFile(dir.file("pack.txt"), "font LOCAL:f.fnt f.glyphs\nsprite LOCAL:s.spr s.sprite\n");
    std::string errorText;
    ASSERT_EQ(RunPack("-o " + dir.file("out.res") + " " + dir.file("pack.txt"), dir, &errorText), 0) << errorText;
    const std::string pack = vaq2test::ReadFile(dir.file("out.res"));
    std::vector<uint8_t> font, spr;
    ASSERT_EQ(MkFont_FromText(glyphs, &font), "");
    ASSERT_EQ(MkSprite_FromText(sprite, &spr), "");
    EXPECT_NE(pack.find(std::string(font.begin(), font.end())), std::string::npos);
    EXPECT_NE(pack.find(std::string(spr.begin(), spr.end())), std::string::npos);

    vaq2test::WriteFile(dir.file("ragged.glyphs"), "height 2\nchar A\n##\n#\n");
    vaq2test::WriteFile(dir.file("bad.txt"), "font LOCAL:r.fnt ragged.glyphs\n");
    EXPECT_EQ(RunPack("-o " + dir.file("bad.res") + " " + dir.file("bad.txt"), dir, &errorText), 1);
    EXPECT_NE(errorText.find("ragged.glyphs:4: a ragged row"), std::string::npos) << errorText;
    EXPECT_FALSE(vaq2test::FileExists(dir.file("bad.res")));
}

// A phrase member holds the rest of its line, inner blanks kept, and its
// terminator, so the server can read it as a text.
TEST(PackTool, APhraseHoldsTheRestOfItsLineTerminated) {
    vaq2test::TempDir dir;
    // The name is followed by three blanks, the text keeps its double blank, and the line ends in
    // CRLF.
    vaq2test::WriteFile(dir.file("pack.txt"), "phrase LOCAL:ENGLISH/mp/joined   /1 has  joined\r\n");
    std::string errorText;
    ASSERT_EQ(RunPack("-o " + dir.file("out.res") + " " + dir.file("pack.txt"), dir, &errorText), 0) << errorText;
    const std::string pack = vaq2test::ReadFile(dir.file("out.res"));
    // The explicit length 15 keeps the terminator: 14 characters plus the NUL.
    EXPECT_NE(pack.find(std::string("/1 has  joined\0", 15)), std::string::npos);
    // The CR of the CRLF ending is not stored.
    EXPECT_EQ(pack.find("joined\r"), std::string::npos);

    // A name followed only by blanks has no text, so it is refused.
    vaq2test::WriteFile(dir.file("bad.txt"), "phrase LOCAL:ENGLISH/mp/empty   \n");
    EXPECT_EQ(RunPack("-o " + dir.file("bad.res") + " " + dir.file("bad.txt"), dir, &errorText), 1);
    EXPECT_NE(errorText.find("expected \"phrase NAME TEXT\""), std::string::npos) << errorText;
}
