// The process cycle's frame: App_Quit leaves the cycle at once from any depth,
// and nowhere else.
#include <gtest/gtest.h>

#include "foundation/app.h"

namespace {

int g_unwound = 0;
int g_ran = 0;

struct Guard {
    ~Guard() { ++g_unwound; }
};

// Each level holds a Guard, so QuitFrom(2) puts three guards on the stack before App_Quit; all
// three destructors must run.
void QuitFrom(int depth) {
    Guard g;
    if (depth <= 0) App_Quit();
    if (depth > 0) QuitFrom(depth - 1);
}

TEST(AppCycle, QuitEndsTheCycleAndUnwindsItsFrames) {
    g_unwound = 0;
    g_ran = 0;
    // App_RunCycle returns 1 when App_Quit ended the cycle, and the increment after QuitFrom is
    // never reached.
    EXPECT_EQ(App_RunCycle([](void*) { QuitFrom(2); ++g_ran; }, nullptr), 1);
    EXPECT_EQ(g_unwound, 3);
    EXPECT_EQ(g_ran, 0) << "nothing after the quit ran";
}

TEST(AppCycle, ACycleThatEndsByItselfIsNoQuit) {
    int ran = 0;
    // A function that returns on its own gives 0.
    EXPECT_EQ(App_RunCycle([](void* context) { ++*static_cast<int*>(context); }, &ran), 0);
    EXPECT_EQ(ran, 1);
}

TEST(AppCycle, QuitAfterTheCycleIsFatal) {
    App_RunCycle([](void*) { App_Quit(); }, nullptr);
    // Once no cycle is running, App_Quit exits the process with code 1 and this message.
    EXPECT_EXIT(App_Quit(), testing::ExitedWithCode(1), "App_Quit called outside the run cycle");
}

}  // namespace
