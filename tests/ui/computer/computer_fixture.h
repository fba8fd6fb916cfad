// The map computer's tests: the start-up chain on the sample data, a 640 x 480
// display, a game screen (whose viewport the computer takes over) and a
// player the computer opens under; no keys or mouse buttons held.
#pragma once
#include <gtest/gtest.h>

#include <cstring>

#include "common/chain_fixture.h"
#include "foundation/inputdevice.h"
#include "foundation/qtask.h"
#include "humans/human.h"
#include "level/configprofile.h"
#include "level/configtext.h"
#include "level/gamestate.h"
#include "presentation/display.h"
#include "presentation/screen.h"
#include "ui/computer/computer.h"
#include "ui/computer/computermenu.h"
#include "ui/menu/gamescreen.h"

namespace computertest {

class ComputerTest : public vaq2test::ChainFixture {
protected:
    void SetUp() override {
        ChainFixture::SetUp();
        static DisplayMode mode{};
        mode.nWidth = 640;
        mode.nHeight = 480;
        Display_SetActiveModeForTest(&mode);
        ClearInput();
        oldMode_ = GameState_GetGameMode();
        GameState_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
        PlayerProfile* profile = Config_GetActivePlayerProfile();
        oldLook_ = profile->iMouseLookNormal;
        profile->iMouseLookNormal = 0;
        holder_ = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
        screen_ = GameScreen_New(holder_);
        player_ = QTask_NewFn(holder_, Human_GetQTaskType(), nullptr);
        Computer_SetEnabled(1);
        Config_SetConfig();  // "LANGUAGE:", as the flow sets it before a game
        pageType_ = QTask_NewQTaskType("TestComputerPage", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
        QTask_LinkQTaskEventHandlerNoContextFn(pageType_, QTASK_EVENT_RUN, [](QTask* t) -> void* {
            QTask_TriggerQTaskEventChildrenNoContext(t, QTASK_EVENT_RUN);
            return nullptr;
        });
    }
    void TearDown() override {
        if (Computer_GetComputerQTask()) Computer_Delete();
        QTask_Delete(holder_);
        QTask_DeleteQTaskType(pageType_);
        GameState_InstallTable(nullptr);
        Config_GetActivePlayerProfile()->iMouseLookNormal = oldLook_;
        GameState_SetGameMode(oldMode_);
        GameState_SetGameMission(0);
        ClearInput();
        Display_SetActiveModeForTest(nullptr);
        ChainFixture::TearDown();
    }
    static void ClearInput() {
        std::memset(&Keyboard_tKeyboard, 0, sizeof Keyboard_tKeyboard);
        Mouse_tMouse = Mouse{};
    }

    // Opens the computer on that start page.
    void Open(int32_t startPage) {
        Computer_SetStartupMode(startPage);
        Computer_New(player_);
    }
    // Opens the computer and takes its page away, so that a test page can
    // stand for it.
    void OpenWithoutPage(int32_t startPage) {
        Open(startPage);
        QTask_DeleteChildren(ComputerMenu_GetComputerMenuQTask());
    }
    static ComputerMenu* Menu() { return reinterpret_cast<ComputerMenu*>(ComputerMenu_GetComputerMenuQTask()); }
    static void RunMenu(int32_t times = 1) {
        for (int32_t i = 0; i < times; ++i)
            QTask_TriggerQTaskEventNoContext(ComputerMenu_GetComputerMenuQTask(), QTASK_EVENT_RUN);
    }
    static void DrawMenu() {
        QTask_TriggerQTaskEventNoContext(ComputerMenu_GetComputerMenuQTask(), Screen_GetDrawQTaskEvent());
    }
    void SetChannels(float x, float y) {
        Human_Get(player_)->avChannel[0] = x;
        Human_Get(player_)->avChannel[1] = y;
    }
    // A task under the menu that stands for the page (the pages are other
    // modules'): it runs its children.
    QTask* TestPage() const { return QTask_NewFn(ComputerMenu_GetComputerMenuQTask(), pageType_, nullptr); }

    QTask* holder_ = nullptr;
    QTask* screen_ = nullptr;
    QTask* player_ = nullptr;
    QTaskType pageType_ = QTASK_TYPE_UNDEFINED;
    int32_t oldMode_ = 0;
    int32_t oldLook_ = 1;
};

}  // namespace computertest
