// The intro screen: its pictures' fades, the end of the sequence (a film
// entry, a missing picture, the last picture, the skip key) with the flow
// event it asks for, and the modes it refuses.
#include "ui/screens/introscreen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/inputdevice.h"
#include "level/flowclock.h"
#include "presentation/picture.h"
#include "ui/screens/screen_fixture.h"

namespace {

// The flow events the intro screen requests, in order, collected through kRecordingFlow.
std::vector<int32_t> g_requests;

// The flow's clock table with its event requests recorded.
const FlowClockTable kRecordingFlow{
    .pfGetQTask = [] { return static_cast<QTask*>(nullptr); },
    .pfRequestEvent = [](int32_t event) { g_requests.push_back(event); },
    .pfGetFrequency = [] { return 30; },
    .pfGetTicks = [] { return 0; },
    .pfGetDrawDeltaTime = [] { return 0; },
    .pfSuspendTiming = [] {},
    .pfResumeTiming = [] {},
    .pfGetDrawInterpolateQTaskEvent = [] { return static_cast<QTaskEvent>(QTASK_EVENT_RUN); },
    .pfGetDrawInterpolateQTaskList = [] { return static_cast<QTaskList*>(nullptr); },
    .pfSetFrequency = [](int32_t) {},
};

class IntroScreenTest : public screentest::ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        g_requests.clear();
        // Installing the recording table routes the intro screen's event requests into g_requests.
        FlowClock_InstallTable(&kRecordingFlow);
        Keyboard_tKeyboard.abyKey[INTROSCREEN_SKIP_KEY] = 0;
    }
    void TearDown() override {
        Keyboard_tKeyboard.abyKey[INTROSCREEN_SKIP_KEY] = 0;
        // Deletes any intro screen a failing test left behind, before the table it would report to
        // is removed.
        if (QTask* intro = IntroScreen_GetQTask()) QTask_Delete(intro);
        FlowClock_InstallTable(nullptr);
        ScreenFixture::TearDown();
    }
    // Any file with a picture's name loads as a picture (nothing decodes it here).
    void AddPicture(const std::string& name) {
        // Writes a placeholder file under screens/intro so the named picture exists.
        vaq2test::WriteFile(dir_.file("screens/intro/" + name), "picture");
    }
    static IntroScreen* Intro() { return reinterpret_cast<IntroScreen*>(IntroScreen_GetQTask()); }
    static void Run() { QTask_TriggerQTaskEventNoContext(IntroScreen_GetQTask(), QTASK_EVENT_RUN); }
};

TEST_F(IntroScreenTest, ModeZeroShowsEachPictureFor121TicksOfFadeInHoldAndFadeOutThenGoesToTheMenu) {
    AddPicture("brannowicks.jpg");
    AddPicture("tessivane.jpg");
    ASSERT_NE(IntroScreen_New(nullptr, INTROSCREEN_MODE_INTRO, 0), nullptr);
    Run();  // the first picture comes in
    for (int32_t picture = 0; picture < 2; ++picture) {
        ASSERT_NE(Intro(), nullptr);
        const Picture* shown = Intro()->ptPicture;
        ASSERT_NE(shown, nullptr);
        // nNext is already the index of the picture after the one shown.
        EXPECT_EQ(Intro()->nNext, picture + 1);
        std::vector<int32_t> brightness;
        // The 200-sample bound keeps a picture that never fades out from hanging the test.
        // Brightness is only recorded while the same picture is still shown.
        while (IntroScreen_GetQTask() && Intro()->ptPicture == shown && brightness.size() < 200) {
            Run();
            if (IntroScreen_GetQTask() && Intro()->ptPicture == shown) brightness.push_back(Intro()->nBrightness);
        }
        // The 122nd run finds the brightness negative and moves on.
        ASSERT_EQ(brightness.size(), 121u);
        // Fade in runs over 30 runs to 128 (run 15 gives 64, run 29 gives 123), the hold lasts
        // until run 90, and the fade out reaches 0 at run 120. That is 121 samples.
        EXPECT_EQ(brightness[0], 0);
        EXPECT_EQ(brightness[15], 64);
        EXPECT_EQ(brightness[29], 123);
        EXPECT_EQ(brightness[30], 128);
        EXPECT_EQ(brightness[90], 128);
        EXPECT_EQ(brightness[105], 64);
        EXPECT_EQ(brightness[120], 0);
    }
    EXPECT_EQ(IntroScreen_GetQTask(), nullptr) << "the screen deletes itself at the end";
    // Only one event is requested, after both pictures.
    EXPECT_EQ(g_requests, std::vector<int32_t>{FLOW_EVENT_MAINMENU});
}

TEST_F(IntroScreenTest, TheLanguagesOwnPictureComesFirst) {
    const char* language = Config_GetLanguageName(Config_GetActiveGameLanguage());
    ASSERT_NE(language, nullptr);
    // Only the language's own folder holds the picture, so a picture showing proves the language
    // path is tried.
    AddPicture(std::string(language) + "/brannowicks.jpg");
    ASSERT_NE(IntroScreen_New(nullptr, INTROSCREEN_MODE_INTRO, 0), nullptr);
    Run();
    ASSERT_NE(Intro(), nullptr);
    EXPECT_NE(Intro()->ptPicture, nullptr);
}

TEST_F(IntroScreenTest, AFilmEntryOrAMissingPictureEndsTheSequence) {
    AddPicture("a.jpg");
    AddPicture("b.jpg");
    const char* const films[] = {"film.avi", "a.jpg"};
    const char* const missing[] = {"none.jpg", "a.jpg"};
    for (const char* const* list : {films, missing}) {
        g_requests.clear();
        // The context gives a count, a list of names and a mode. Building through QTask_NewFn uses
        // this list in place of the screen's own.
        IntroScreenCreateContext context{2, list, INTROSCREEN_MODE_INTRO};
        ASSERT_NE(QTask_NewFn(nullptr, IntroScreen_GetQTaskType(), &context), nullptr);
        // One run is enough: the first entry is a film or a missing file, so the sequence ends
        // before any picture shows.
        Run();
        EXPECT_EQ(IntroScreen_GetQTask(), nullptr) << list[0];
        EXPECT_EQ(g_requests, std::vector<int32_t>{FLOW_EVENT_MAINMENU}) << list[0];
    }
}

TEST_F(IntroScreenTest, HoldingKey30SkipsAtOnceAndTheQuitModeQuits) {
    AddPicture("brannowicks.jpg");
    AddPicture("splashscreen_end.jpg");
    struct Case {
        int32_t eMode;
        int32_t nEvent;
    };
    // Each mode is paired with the flow event it must request when skipped.
    for (const Case c : {Case{INTROSCREEN_MODE_INTRO, FLOW_EVENT_MAINMENU}, Case{INTROSCREEN_MODE_QUIT, FLOW_EVENT_QUIT_NOW}}) {
        g_requests.clear();
        Keyboard_tKeyboard.abyKey[INTROSCREEN_SKIP_KEY] = 0;
        ASSERT_NE(IntroScreen_New(nullptr, c.eMode, 0), nullptr);
        // Two runs bring the first picture up before the skip key is held.
        Run();
        Run();
        ASSERT_NE(Intro(), nullptr) << "a picture shows";
        EXPECT_NE(Intro()->ptPicture, nullptr);
        Keyboard_tKeyboard.abyKey[INTROSCREEN_SKIP_KEY] = KEYBOARD_KEY_DOWN;
        // A single run with the key held deletes the screen and requests the mode's event.
        Run();
        EXPECT_EQ(IntroScreen_GetQTask(), nullptr);
        EXPECT_EQ(g_requests, std::vector<int32_t>{c.nEvent});
    }
}

TEST_F(IntroScreenTest, TheOutroHoldsItsPictureFor1230Ticks) {
    AddPicture("congratulations.jpg");
    ASSERT_NE(IntroScreen_New(nullptr, INTROSCREEN_MODE_OUTRO, 0), nullptr);
    Run();
    // Counts the runs after the first, until the screen deletes itself.
    int32_t runs = 0;
    while (IntroScreen_GetQTask() && runs < 2000) {
        Run();
        ++runs;
    }
    EXPECT_EQ(runs, 1262);  // shown at ticks 0 to 1260; the run at tick 1261 finds it faded out
    EXPECT_EQ(g_requests, std::vector<int32_t>{FLOW_EVENT_MAINMENU});
}

using IntroScreenDeathTest = IntroScreenTest;

TEST_F(IntroScreenDeathTest, AnUnknownModeIsFatal) {
    // Mode 3 is not one of the known modes, so creation exits with code 1 and the given message.
    EXPECT_EXIT(IntroScreen_New(nullptr, 3, 0), testing::ExitedWithCode(1), "Invalid introscreen mode");
}

}  // namespace
