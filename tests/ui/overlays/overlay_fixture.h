// The sight overlays' tests: the start-up chain open on the sample data, a
// 640 x 480 display drawing into a recording render mode, the map computer's
// small font, a language pack that names the range label "Range" (written by
// vaq2-pack from a manifest), a world of solid boxes the game answers with,
// and sight sprites of one 64 x 64 frame.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/chain_fixture.h"
#include "common/solid_world.h"
#include "foundation/ldebug.h"
#include "foundation/qtask.h"
#include "foundation/resource.h"
#include "level/gamestate.h"
#include "presentation/display.h"
#include "presentation/fontmanager.h"
#include "presentation/qsprite.h"
#include "presentation/rendercontext.h"
#include "presentation/screen.h"
#include "presentation/statictilemap.h"
#include "presentation/strip_recorder.h"
#include "presentation/transcontext.h"
#include "presentation/uilink.h"
#include "world/gamefunctions.h"
#include "world/world.h"

namespace overlaytest {

// The world that the installed game-state table hands out. It is created in each SetUp and deleted
// in TearDown.
inline World* gWorld = nullptr;
// Returned by the table for slot 0 only. Tests set it, and TearDown clears it so no test sees a
// player left by another.
inline QTask* gPlayer = nullptr;
// The menu resource that kComputerMenu returns. SetUp resets it and gives it the fixture's font.
inline ComputerMenuResource gResource{};
// Warning texts collected through LDebug, cleared at each SetUp so a test counts only its own.
inline std::vector<std::string> gWarnings;

// A null warning is stored as an empty string, so the vector only holds valid strings.
inline void KeepWarning(const char* text) { gWarnings.emplace_back(text ? text : ""); }

// Function table for ComputerMenu: an empty string, a pointer to gResource, and 1 for any int
// argument.
constexpr ComputerMenuTable kComputerMenu = {
    [] { return ""; },
    [] { return static_cast<const ComputerMenuResource*>(&gResource); },
    [](int32_t) { return 1; },
};

class OverlayTest : public vaq2test::ChainFixture {
protected:
    // Order matters: the chain comes up first, the display mode and saved contexts come before
    // anything draws, the font resource loads before the font, and the world exists before the
    // table that returns it is installed. holder_ is made last, as the parent for test tasks.
    void SetUp() override {
        ChainFixture::SetUp();
        gWarnings.clear();
        LDebug_SetWarning(KeepWarning);
        // A 640 x 480, 32-bit mode. The screen fractions and centres in the tests are worked from
        // these sizes.
        const DisplayMode mode{640, 480, 32, 0, ""};
        Display_SetActiveModeForTest(&mode);
        // Copied so TearDown can put back the camera and render state that tests overwrite.
        savedTrans_ = TransContext_tActiveTransContext;
        savedRender_ = RenderContext_tActiveRenderContext;
        // While alive it records drawn strips into striptest::gStrips, which the tests clear and
        // count.
        recorder_ = std::make_unique<striptest::StripRecorder>();
        Resource_Load("LOCAL:common/fonts/fonts_lo.res", nullptr);
        font_ = Font_Load("LOCAL:common/fonts/font1.fnt");
        ASSERT_NE(font_, nullptr);
        gResource = ComputerMenuResource{};
        gResource.ptFont1 = font_;
        ComputerMenu_SetTable(&kComputerMenu);
        LoadRangeLabel();
        // New world for this test. solids_ then answers its traces with the boxes that tests add.
        gWorld = World_New(3500);
        solids_.Open(gWorld);
        // Copies the neutral table and overrides only the world and player getters. The lambdas
        // capture nothing, so they convert to plain function pointers.
        table_ = *GameState_GetNeutralTable();
        table_.pfGetWorld = [] { return gWorld; };
        table_.pfGetPlayerQTask = [](int32_t slot) { return slot == 0 ? gPlayer : nullptr; };
        // Installed by address, so table_ must stay alive until TearDown installs nullptr.
        GameState_InstallTable(&table_);
        holder_ = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
    }
    // Runs in the reverse of SetUp. The holder and its tasks go while the world and table are
    // still in place, and the world is deleted after solids_ lets go of it.
    void TearDown() override {
        QTask_Delete(holder_);
        GameState_InstallTable(nullptr);
        gPlayer = nullptr;
        solids_.Close();
        World_Delete(gWorld);
        gWorld = nullptr;
        // Registered sprite items outlive the test. Their frames are freed and emptied so the next
        // test starts from an empty sprite.
        for (GameSpriteItem* item : sprites_) {
            QSprite_DeAlloc(&item->tSprite);
            item->tSprite = QSprite{};
        }
        ComputerMenu_SetTable(nullptr);
        gResource = ComputerMenuResource{};
        Font_Delete(font_);
        recorder_.reset();
        TransContext_tActiveTransContext = savedTrans_;
        RenderContext_tActiveRenderContext = savedRender_;
        Display_SetActiveModeForTest(nullptr);
        ChainFixture::TearDown();
    }

    // The pack's one phrase, looked up under the active language.
    void LoadRangeLabel() {
        // One manifest line maps the phrase's path to the text "Range".
        vaq2test::WriteFile(dir_.file("overlaytexts.txt"),
                            "phrase LOCAL:ENGLISH/weapons/strings/Binoculars/range Range\n");
        const std::string tool = std::string(VAQ2_BINARY_DIR) + "/vaq2-pack";
        const std::string command =
            tool + " -o " + dir_.file("overlaytexts.res") + " " + dir_.file("overlaytexts.txt");
        // The pack tool must exit with 0. Otherwise the resource would be missing and every range
        // readout would differ.
        ASSERT_EQ(std::system(command.c_str()), 0);
        int32_t size = 0;
        // Loads the packed resource so the overlays' phrase lookup finds the label.
        ASSERT_NE(Resource_Load("overlaytexts.res", &size), nullptr);
    }

    // A sight sprite of the registry made drawable: one 64 x 64 frame.
    void LoadSprite(const char* name) {
        // The registry item is reused. Whatever sprite it held is freed before one 64 x 64 frame
        // is allocated, and the item is kept so TearDown can free it.
        GameSpriteItem* item = GameFunctions_RegisterGameSprite(name);
        ASSERT_NE(item, nullptr);
        QSprite_DeAlloc(&item->tSprite);
        QSprite_Alloc(&item->tSprite, 1, 1, 64, 64, 0, 0, 0);
        QSprite_InitFrame(&item->tSprite, 0, 0, 64, 64, 0, 0, 64, 0, 0.0f, 0.0f, 1.0f, 1.0f);
        sprites_.push_back(item);
    }

    // A camera at the origin along +z: rows x, y, depth.
    static void LookAlongZ() {
        TransContext& tc = TransContext_tActiveTransContext;
        tc.mCamera = Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
        tc.vCamera = Real64x3{0, 0, 0};
        tc.fScaleX = tc.fScaleY = 320.0f;
        tc.fCentreX = 320.0f;
        tc.fCentreY = 240.0f;
    }

    // The text's cells (trailing empty ones dropped), to compare with Cells(string).
    static std::vector<int32_t> Cells(const Text* text) {
        std::vector<int32_t> cells;
        if (!text || !text->ptTilemap) return cells;
        for (int32_t c = 0; c < text->ptTilemap->nColumns; ++c) cells.push_back(QTilemap_GetTile(text->ptTilemap, c, 0));
        while (!cells.empty() && cells.back() == 0) cells.pop_back();
        return cells;
    }
    std::vector<int32_t> Cells(const char* string) const {
        // Renders the expected string through the same font as the overlays, so the comparison is
        // cell by cell rather than by character.
        Text* t = Text_New(font_, 0.0f, 0.0f, string);
        std::vector<int32_t> cells = Cells(t);
        Text_Delete(t);
        return cells;
    }

    static void Draw(QTask* overlay) { QTask_TriggerQTaskEventNoContext(overlay, Screen_GetDrawQTaskEvent()); }
    // Counts recorded strips that have exactly four vertices and the given render flags. Tests use
    // it to count the sprite quads drawn.
    static int32_t SpriteStrips(uint32_t flags = 0x1000000) {
        int32_t n = 0;
        for (const auto& s : striptest::gStrips) n += s.nFlags == int32_t(flags) && s.atVertex.size() == 4 ? 1 : 0;
        return n;
    }

    std::unique_ptr<striptest::StripRecorder> recorder_;
    QSprite* font_ = nullptr;
    // A member so its address stays valid for as long as GameState holds it.
    GameStateTable table_{};
    vaq2test::SolidWorld solids_;
    // Sprites loaded by LoadSprite, freed in TearDown.
    std::vector<GameSpriteItem*> sprites_;
    TransContext savedTrans_{};
    RenderContext savedRender_{};
    // Parent for the tasks a test makes. It is deleted first in TearDown.
    QTask* holder_ = nullptr;
};

}  // namespace overlaytest
