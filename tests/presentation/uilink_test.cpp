// The link to the user interface: what the world gets with no user interface
// open, and that an installed table takes the calls until it is cleared.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/calltrace.h"
#include "presentation/uilink.h"

namespace {

std::vector<std::string> g_calls;

// Collects each call-trace line so that Traced can return them.
void Record(const char* call) { g_calls.push_back(call); }

// Sets Record as the call-trace reader only while the call runs, then removes it before returning
// the lines, so nothing outside the call is recorded.
std::vector<std::string> Traced(const std::function<void()>& call) {
    g_calls.clear();
    CallTrace_SetReader(Record);
    call();
    CallTrace_SetReader(nullptr);
    return g_calls;
}

}  // namespace

TEST(UiLink, WithNoUserInterfaceTheShownLinesAreReportedAndNothingElse) {
    struct Case {
        const char* zName;
        std::function<void()> fnCall;
        std::vector<std::string> aLines;
    };
    // With no table installed, each call that shows something writes one trace line naming the
    // function and its arguments, with a null text showing as nothing; the last six calls write no
    // line at all.
    const Case cases[] = {
        {"message", [] { StatusScreen_ShowMessage("hi", 5); }, {"StatusScreen_ShowMessage 5 hi"}},
        {"critical", [] { StatusScreen_ShowCritical(nullptr, 7); }, {"StatusScreen_ShowCritical 7 "}},
        {"map delay", [] { StatusScreen_SetMapStatusDelay(150); }, {"StatusScreen_SetMapStatusDelay 150"}},
        {"talk", [] { StatusScreen_SetTalkText("x"); }, {"StatusScreen_SetTalkText x"}},
        {"talk colour", [] { StatusScreen_SetTalkColour(255, 255, 0); }, {"StatusScreen_SetTalkColour 255 255 0"}},
        {"status message",
         [] { EXPECT_EQ(StatusMessage_New(nullptr, "PICKEDUPAMMO", "", "", 1), nullptr); },
         {"StatusMessage_New PICKEDUPAMMO"}},
        {"menu", [] { MenuManager_SetActiveMenu(996); }, {"MenuManager_SetActiveMenu 996"}},
        {"menu and state", [] { MenuManager_SetActiveMenuAndState(9, 2); }, {"MenuManager_SetActiveMenuAndState 9 2"}},
        {"leave", [] { MenuManager_LeaveMenues(9, 10, 0); }, {"MenuManager_LeaveMenues 9 10 0"}},
        {"fading", [] { MenuManager_DisableFading(); }, {"MenuManager_DisableFading"}},
        {"navigation", [] { MenuManager_EnableNavigation(1); }, {"MenuManager_EnableNavigation 1"}},
        {"hide", [] { MenuManager_Hide(1); }, {"MenuManager_Hide 1"}},
        {"score client", [] { StatusScreen_AddScoreClient(nullptr); }, {}},
        {"stats", [] { StatusScreen_SetClientStats(nullptr); }, {}},
        {"infra", [] { BinocularOverlay_EnableInfra(1); }, {}},
        {"marker", [] { ComputerObject_DrawMarker(nullptr); }, {}},
        {"computer", [] { Computer_New(nullptr); }, {}},
        {"scroll", [] { ActionMenuScreen_Scroll(1); }, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Traced(c.fnCall), c.aLines) << c.zName;

    EXPECT_EQ(StatusScreen_GetStatusScreen(), nullptr);
    EXPECT_EQ(StatusScreen_GetStatusDisplayQTaskEvent(), QTASK_EVENT_NULL);
    EXPECT_EQ(ActionMenuScreen_GetQTask(), nullptr);
    EXPECT_EQ(ActionMenuScreen_GetDrawActionItemQTaskEvent(), QTASK_EVENT_NULL);
    EXPECT_EQ(ComputerHilight_GetQTaskType(), QTASK_TYPE_UNDEFINED);
    EXPECT_EQ(ComputerHilight_GetEnumObjectivePos(nullptr, nullptr, 1), 0);
    EXPECT_EQ(Computer_GetComputerQTask(), nullptr);
    EXPECT_EQ(ComputerMenu_GetComputerMenuResource(), nullptr);
    EXPECT_STREQ(ComputerMenu_GetBombTargetSprite(), "");
    EXPECT_EQ(ComputerMenu_GotoMenu(2), 1);  // no map computer: the page counts as shown
    EXPECT_EQ(ScreenGrab_InProgress(), 0);
    EXPECT_EQ(MenuManager_GetQTask(), nullptr);
    EXPECT_EQ(MenuManager_GetStatus(), 0);
    EXPECT_EQ(MenuManager_IsInGameMenuEnabled(), 0);
    // No heads-up display: no icon has a name, and none is loaded.
    EXPECT_STREQ(StatusScreen_GetActivateIconPointerArray()[0], "");
    EXPECT_STREQ(StatusScreen_GetActivateIconPointerArray()[20], "");
    EXPECT_EQ(StatusScreen_GetActivateIcon(5), nullptr);
    EXPECT_EQ(ActionMenuScreen_RegisterActionItem(nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(ActionMenuScreen_GetCurrentItem(nullptr, 0, nullptr, nullptr, nullptr), 0);
}

namespace {

// Its address serves as the QTask pointer, which the tests only compare and never dereference.
int32_t g_status = 0;
std::string g_shown;

QTask* Screen() { return reinterpret_cast<QTask*>(&g_status); }
QTaskEvent Event() { return 40; }
// Records text and colour, so the test can see that the table received the call.
void Show(const char* text, int32_t colour) { g_shown = std::string(text) + "/" + std::to_string(colour); }
void Ignore(int32_t) {}
void IgnoreClient(void*) {}
void IgnoreText(const char*) {}
void IgnoreColour(int32_t, int32_t, int32_t) {}
void IgnoreStats(const int32_t*) {}
void IgnoreLocator(QTask*, float, float, float, float, int32_t, int32_t, int32_t, const char*) {}
// Twenty-one names with only the first set; by the language's rules the rest are null.
const char* const* Names() {
    static const char* const kNames[21] = {"first"};
    return kNames;
}

// Entries are positional and follow the order of StatusScreenTable's fields; Show fills three of
// the slots.
constexpr StatusScreenTable kScreen = {Screen,       Event,       Show,         Show,        Show,
                                       Ignore,       IgnoreClient, IgnoreClient, IgnoreText, IgnoreColour,
                                       IgnoreStats,  IgnoreLocator, Names};

int32_t MenuUp() { return 3; }
void IgnoreMenu(int32_t) {}
void IgnoreMenuState(int32_t, int32_t) {}
void IgnoreLeave(int32_t, int32_t, int32_t) {}
void IgnoreNothing() {}
// MenuUp fills two slots, and the test reads its 3 back from both MenuManager_GetStatus and
// MenuManager_IsInGameMenuEnabled.
constexpr MenuManagerTable kMenu = {Screen,      IgnoreMenu, IgnoreMenuState, IgnoreLeave, IgnoreNothing,
                                    IgnoreMenu,  MenuUp,     IgnoreMenu,      MenuUp};

}  // namespace

TEST(UiLink, AnInstalledTableTakesTheCallsUntilItIsCleared) {
    // Both tables are global, so they are installed here and cleared at the end, and other tests
    // see the defaults again.
    StatusScreen_SetTable(&kScreen);
    MenuManager_SetTable(&kMenu);
    EXPECT_EQ(StatusScreen_GetStatusScreen(), Screen());
    EXPECT_EQ(StatusScreen_GetStatusDisplayQTaskEvent(), 40);
    EXPECT_STREQ(StatusScreen_GetActivateIconPointerArray()[0], "first");
    // The installed table takes the call instead of the trace, so no line is written and Show
    // records hi/5.
    EXPECT_EQ(Traced([] { StatusScreen_ShowMessage("hi", 5); }), std::vector<std::string>{});
    EXPECT_EQ(g_shown, "hi/5");
    EXPECT_EQ(MenuManager_GetStatus(), 3);
    EXPECT_EQ(MenuManager_IsInGameMenuEnabled(), 3);
    EXPECT_EQ(Traced([] { MenuManager_SetActiveMenu(996); }), std::vector<std::string>{});

    // Passing null removes a table, and the calls go back to the defaults and their trace lines.
    StatusScreen_SetTable(nullptr);
    MenuManager_SetTable(nullptr);
    EXPECT_EQ(StatusScreen_GetStatusScreen(), nullptr);
    EXPECT_EQ(MenuManager_GetStatus(), 0);
    EXPECT_EQ(Traced([] { StatusScreen_ShowMessage("hi", 5); }),
              std::vector<std::string>{"StatusScreen_ShowMessage 5 hi"});
}

// The map computer's two events are made by name on the first request, open
// or not, and stay the same until they are deleted.
TEST(UiLink, TheMapEventsAreMadeByNameOnTheFirstRequest) {
    // The first request makes the event, so it is never the null event, and the two events differ.
    const QTaskEvent draw = ComputerObject_GetDrawComputerObjectQTaskEvent();
    const QTaskEvent cone = ComputerObject_GetDrawCameraConeQTaskEvent();
    ASSERT_NE(draw, QTASK_EVENT_NULL);
    ASSERT_NE(cone, QTASK_EVENT_NULL);
    EXPECT_NE(draw, cone);
    EXPECT_STREQ(QTask_GetQTaskEventName(draw), "DrawComputerObject");
    EXPECT_STREQ(QTask_GetQTaskEventName(cone), "DrawCameraCone");
    EXPECT_EQ(ComputerObject_GetDrawComputerObjectQTaskEvent(), draw);
    // After deletion, the next request makes an event with the same name again; deleting once more
    // at the end leaves none behind for later tests.
    ComputerObject_DeleteQTaskEvents();
    const QTaskEvent again = ComputerObject_GetDrawComputerObjectQTaskEvent();
    EXPECT_STREQ(QTask_GetQTaskEventName(again), "DrawComputerObject");
    ComputerObject_DeleteQTaskEvents();
}
