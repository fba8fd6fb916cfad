// The chain with what the loading, hints, intro and score screens read: a
// 640 x 480 display mode, a test font holding every printable ASCII
// character, localised texts registered by key, and the texts' contents read
// back through the font.
#pragma once
#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

#include "common/chain_fixture.h"
#include "foundation/resource.h"
#include "level/configinput.h"
#include "level/configtext.h"
#include "mkdata/spritewriter.h"
#include "presentation/display.h"
#include "presentation/fontmanager.h"
#include "presentation/statictilemap.h"

namespace screentest {

constexpr char kFont[] = "LOCAL:test/screenfont.fnt";
constexpr int32_t kFontHeight = 4;

// Every printable character one column wide (advance 2) and kFontHeight high.
inline const std::vector<uint8_t>& FontImage() {
    static const std::vector<uint8_t> image = [] {
        std::string glyphs = "height " + std::to_string(kFontHeight) + "\nspace 2\n";
        for (int32_t code = 33; code < 127; ++code) {
            glyphs += "char " + std::to_string(code) + "\n";
            for (int32_t row = 0; row < kFontHeight; ++row) glyphs += "#\n";
        }
        std::vector<uint8_t> out;
        EXPECT_EQ(MkFont_FromText(glyphs, &out), "");
        return out;
    }();
    return image;
}

// A text's characters as the font maps them back ('?' for an empty cell).
inline std::string Contents(const Text* text) {
    std::string out;
    if (!text || !text->ptTilemap || !text->ptTilemap->ptSprite) return out;
    const QTilemap* map = text->ptTilemap;
    const QSprite* font = map->ptSprite;
    for (int32_t column = 0; column < map->nColumns; ++column) {
        const int32_t tile = QTilemap_GetTile(map, column, 0);
        if (tile == 0) {
            out += '?';
            continue;
        }
        for (int32_t i = 0; i < font->nFrames; ++i)
            if (font->ptCharacters[i].nFrame == tile) out += static_cast<char>(font->ptCharacters[i].nCode);
    }
    while (!out.empty() && out.back() == '?') out.pop_back();
    return out;
}

class ScreenFixture : public vaq2test::ChainFixture {
protected:
    void SetUp() override {
        ChainFixture::SetUp();
        DisplayMode mode{};
        mode.nWidth = 640;
        mode.nHeight = 480;
        Display_SetActiveModeForTest(&mode);
        Config_SetConfig();  // "LANGUAGE:", as the flow's creation sets it
        Resource_NewROMResource(kFont, static_cast<int32_t>(FontImage().size()), FontImage().data());
    }
    void TearDown() override {
        for (const std::string& name : names_) Resource_DeleteROMResource(name.c_str());
        Resource_DeleteROMResource(kFont);
        Display_SetActiveModeForTest(nullptr);
        ChainFixture::TearDown();
    }

    // The key's text in the active language.
    void AddText(const std::string& key, const std::string& text) {
        const char* language = Config_GetLanguageName(Config_GetActiveGameLanguage());
        names_.push_back("LOCAL:" + std::string(language ? language : "") + "/" + key);
        texts_.push_back(text);
        Resource_NewROMResource(names_.back().c_str(), static_cast<int32_t>(texts_.back().size() + 1),
                                texts_.back().c_str());
    }

    std::list<std::string> names_;
    std::list<std::string> texts_;
};

}  // namespace screentest
