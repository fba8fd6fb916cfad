// The map computer's pages in a running start-up chain: a level with its
// dynamic branch and a world, a 640 x 480 display, a game state whose save
// slots the test fills, and an open computer menu whose input fields the tests
// set as its run would.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include "foundation/inputdevice.h"
#include "foundation/qtask.h"
#include "level/gamestate.h"
#include "level/inputport.h"
#include "levelobjects/placed_fixture.h"
#include "presentation/display.h"
#include "ui/computer/computer.h"
#include "ui/computer/computerlog.h"
#include "ui/computer/computermenu.h"
#include "ui/computer/computerpage.h"
#include "ui/computer/definecomputerlimit.h"
#include "ui/computer/definecomputerobjective.h"
#include "ui/computer/menuitem.h"
#include "ui/computer/menuitemqtask.h"

namespace pagetest {

// Slots holding a save, and the world the game state answers.
inline std::array<bool, 5> gUsed{};
inline World* gWorld = nullptr;

inline constexpr GameStateTable kWorldGame = {.pfGetWorld = [] { return gWorld; }};
inline constexpr GameSaveTable kSlotGame = {
    .pfCreateSaveFilenameForSlot =
        [](char* buffer, int32_t size, int32_t slot) {
            std::snprintf(buffer, size_t(size), "SESSION:savegames/0-0-1-%d.vaq2save", slot);
        },
    .pfGetSaveSlotStrings =
        [](const char* name, char* date, int32_t dateSize, char* info, int32_t infoSize) {
            const int32_t slot = name[std::string(name).size() - 10] - '0';
            const bool used = slot >= 0 && slot < 5 && gUsed[size_t(slot)];
            std::snprintf(date, size_t(dateSize), "%s", used ? "(01.02.2026 10:00:00)" : "");
            std::snprintf(info, size_t(infoSize), "%s", used ? "Mission Time: 0:01:00" : "");
            return used ? 1 : 0;
        },
};

class PageTest : public vaq2test::PlacedObjectsTest {
protected:
    void SetUp() override {
        PlacedObjectsTest::SetUp();
        gUsed.fill(false);
        gWorld = nullptr;
        GameState_InstallTable(&kWorldGame);
        GameState_InstallSaveTable(&kSlotGame);
        GameState_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
        DisplayMode mode{};
        mode.nWidth = 640;
        mode.nHeight = 480;
        Display_SetActiveModeForTest(&mode);
        ComputerPage_ResetSounds();
        Computer_SetEnabled(1);
        holder_ = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
        // The menu the pages read; the pages are made beside it so that the
        // tests run them without the menu's own input.
        menu_ = QTask_NewFn(holder_, ComputerMenu_GetQTaskType(), nullptr);
        ASSERT_EQ(ComputerMenu_GetComputerMenu(), menu_);
    }
    void TearDown() override {
        QTask_Delete(holder_);
        ComputerLog_ClearLog();
        Keyboard_tKeyboard = Keyboard{};
        Mouse_tMouse = Mouse{};
        InputPort_atInputPort[0].tInput.uiCurrent = 0;
        Display_SetActiveModeForTest(nullptr);
        GameState_InstallTable(nullptr);
        GameState_InstallSaveTable(nullptr);
        GameState_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
        PlacedObjectsTest::TearDown();
    }

    static ComputerMenu& Menu() { return *reinterpret_cast<ComputerMenu*>(ComputerMenu_GetComputerMenu()); }
    static void Run(QTask* task, int32_t n = 1) {
        for (int32_t i = 0; i < n; ++i) QTask_TriggerQTaskEventNoContext(task, QTASK_EVENT_RUN);
    }
    // The item's callback as the container calls it for an activation naming
    // the item, with the select input held (and pressed when asked).
    static void Click(MenuItem* item, bool isHeld = true, bool isPressed = true) {
        ASSERT_NE(item, nullptr);
        Menu().nButtons = isHeld ? MENUITEM_INPUT_SELECT : 0;
        Menu().nPressedButtons = isPressed ? MENUITEM_INPUT_SELECT : 0;
        MenuItemActivation r{};
        r.nID = item->nID;
        r.nButtons = Menu().nButtons;
        r.nPressed = Menu().nPressedButtons;
        item->pfActivate(item, &r);
        Menu().nButtons = Menu().nPressedButtons = 0;
    }
    // The pointer moved off every item as the menu's run feeds it, so that no
    // item (the top page link at first) stays highlighted.
    static void LeaveItems() {
        QTask* container = ComputerMenu_GetMenuItemQTask();
        ASSERT_NE(container, nullptr);
        for (int32_t x : {1, 2, 3}) {
            const MenuItemInput input{x, 1, 0};
            MenuItemQTask_SetMenuItemInput(container, &input);
            QTask_TriggerQTaskEventNoContext(container, QTASK_EVENT_RUN);
        }
        ASSERT_EQ(MenuItem_GetActiveMenuItem(container), nullptr);
    }
    static std::string LastSound() { return ComputerPage_GetLastSound(); }

    // A map limit in force: a square of that side (metres) around the centre.
    QTask* NewLimit(const Real64x3& centre, float side) {
        QTask* task = QTask_NewFn(dynamic_, DefineComputerLimit_GetQTaskType(), nullptr);
        auto* limit = reinterpret_cast<DefineComputerLimit*>(task);
        limit->tArea.tPos = centre;
        limit->tArea.vQuadrantSize = side;
        return task;
    }

    QTask* holder_ = nullptr;
    QTask* menu_ = nullptr;
};

}  // namespace pagetest
