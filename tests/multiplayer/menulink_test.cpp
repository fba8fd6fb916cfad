// The session's link to the menus: what the network modes and the chat get
// with no menus open.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/calltrace.h"
#include "multiplayer/menulink.h"

namespace {

// Each call the trace reports, as its text, in the order it was made.
std::vector<std::string> g_calls;

void Record(const char* call) { g_calls.push_back(call); }

}  // namespace

TEST(MenuLink, WithNoMenusNothingIsFilledNoCategoryIsShownAndNoKeyIsPending) {
    g_calls.clear();
    // Every menu call between here and the reader's reset goes through Record; the reset keeps
    // later traces out of g_calls.
    CallTrace_SetReader(Record);
    ListBox_AddItem("team", 1);
    InputBox_SetString("name");
    PictureBox_AddItem("model.spr", 0);
    ScrollListBox_AddItemEx("map", 7, 0);
    MenuText_SetText(-1, "text");
    SlotSelector_SetActiveCategory(4);
    KeyInterface_FlushBuffer();
    CallTrace_SetReader(nullptr);
    // With no menus open, only the scroll-list add and the text set are traced, each with its
    // arguments after the name; the other five calls leave no trace.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"ScrollListBox_AddItemEx map|7|0", "MenuText_SetText -1 text"}));
    EXPECT_EQ(SlotSelector_GetActiveCategoryIfAny(), -1);
    EXPECT_EQ(SlotSelector_New(nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(SlotSelector_GetQTaskType(), QTASK_TYPE_UNDEFINED);
    EXPECT_EQ(KeyInterface_GetAsciiCode(), 0);
}
