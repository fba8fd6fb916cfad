// The heads-up display's tests: the start-up chain open on the sample data, a
// clock the test sets, the warnings and the network log kept, and a holder
// task the screens are made under.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/chain_fixture.h"
#include "common/test_clock.h"
#include "common/test_support.h"
#include "foundation/ldebug.h"
#include "foundation/qtask.h"
#include "level/flowclock.h"
#include "level/gamestate.h"
#include "mkdata/spritewriter.h"
#include "multiplayer/netmanager.h"

namespace hudtest {

using vaq2test::gTicks;
inline std::vector<std::string> gWarnings;
inline std::vector<std::string> gLog;

inline void KeepWarning(const char* text) { gWarnings.emplace_back(text ? text : ""); }
inline void KeepLog(const char* line) { gLog.emplace_back(line ? line : ""); }

// A HUD font of one-row glyphs, each printable character 1 to 3 pixels wide,
// so that texts of other strings measure differently.
inline std::string HudFontImage() {
    std::string glyphs = "height 1\nspace 2\n";
    for (int32_t c = 33; c < 127; ++c)
        glyphs += "char " + std::string(1, char(c)) + "\n" + std::string(size_t(1 + c % 3), '#') + "\n";
    std::vector<uint8_t> image;
    EXPECT_EQ(MkFont_FromText(glyphs, &image), "");
    return std::string(image.begin(), image.end());
}

class HudTest : public vaq2test::ChainFixture {
protected:
    // The sample data has no HUD font: screens made after this have one.
    void InstallHudFont() { vaq2test::WriteFile(dir_.path() + "/common/fonts/fontmp.fnt", HudFontImage()); }
    void SetUp() override {
        ChainFixture::SetUp();
        gTicks = 0;
        gWarnings.clear();
        gLog.clear();
        LDebug_SetWarning(KeepWarning);
        NetManager_SetLogObserver(KeepLog);
        FlowClock_InstallTable(&vaq2test::kTickClock);
        oldMode_ = GameState_GetGameMode();
        oldNetMode_ = NetManager_GetMode();
        holder_ = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
    }
    void TearDown() override {
        QTask_Delete(holder_);
        FlowClock_InstallTable(nullptr);
        NetManager_SetLogObserver(nullptr);
        GameState_SetGameMode(oldMode_);
        NetManager_SetMode(oldNetMode_);
        ChainFixture::TearDown();
    }
    static void Run(QTask* task, int32_t times = 1) {
        for (int32_t i = 0; i < times; ++i) {
            QTask_TriggerQTaskEventNoContext(task, QTASK_EVENT_RUN);
            ++gTicks;
        }
    }
    static int32_t Logged(const std::string& text) {
        int32_t n = 0;
        for (const std::string& line : gLog) n += line.find(text) != std::string::npos ? 1 : 0;
        return n;
    }

    QTask* holder_ = nullptr;
    int32_t oldMode_ = 0;
    int32_t oldNetMode_ = 0;
};

}  // namespace hudtest
