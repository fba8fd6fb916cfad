// The slot selector: categories and slots, the operations on the active
// selector, the menu scripts' functions and the texts they fill, and the shop
// and radio menus of the session built on it.
#include "ui/screens/slotselector.h"

#include <cstring>
#include <string>
#include <vector>

#include "level/configinput.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/netmanagermode.h"
#include "multiplayer/netshop.h"
#include "multiplayer/radiocom.h"
#include "script/script.h"
#include "ui/hud/hud_fixture.h"
#include "ui/screens/slotcategory.h"

namespace {

// One owner call as the selector made it: category id, item, slot, and whether a category was
// still shown at that moment.
struct Click {
    int32_t nCategory, nItem, nSlot;
    bool isCategoryShown;
};
// The callbacks fill these and SetUp clears them, so each test sees only its own calls and texts.
std::vector<Click> g_clicks;
std::vector<std::pair<int32_t, std::string>> g_texts;

// The item arrives by pointer. Checking the active category here shows whether the page closes
// before or after the owner is called.
void RecordClick(QTask* selector, QTask* category, int32_t* item, int32_t slot) {
    g_clicks.push_back({reinterpret_cast<SlotCategory*>(category)->nID, *item, slot,
                        SlotSelector_GetActiveCategoryIfAny() != -1 && selector != nullptr});
}
// Enables only even items, so slot 3 (item 10) is enabled and slot 4 (item 11) is not.
int32_t OnlyEven(int32_t item) { return item % 2 == 0; }
// Names an item by its number, writing no more than SLOTSELECTOR_TEXT_SIZE bytes.
void NameOf(int32_t item, char* text) { std::snprintf(text, SLOTSELECTOR_TEXT_SIZE, "item%d", item); }
// Fills the whole buffer and leaves it unterminated.
void Overlong(int32_t, char* text) { std::memset(text, 'x', SLOTSELECTOR_TEXT_SIZE); }
// A second click handler, told apart from RecordClick by its category of -9.
void OtherClick(QTask*, QTask*, int32_t*, int32_t) { g_clicks.push_back({-9, 0, 0, false}); }
// Menu texts arrive here through kRecordText, which SetUp installs, as the item id (or -1) and the
// string.
void RecordText(int32_t id, const char* text) { g_texts.emplace_back(id, text); }
constexpr MenuTextTable kRecordText = {RecordText};

class SlotSelectorTest : public hudtest::HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        g_clicks.clear();
        g_texts.clear();
        MenuText_SetTable(&kRecordText);
    }
    void TearDown() override {
        MenuText_SetTable(nullptr);
        HudTest::TearDown();
    }
    // A selector with category 7 ("cat7": items 10 in slot 3, 11 in slot 4)
    // and an empty category 8; category 7 shown.
    QTask* Fill() {
        // Creating a category also shows it, and AddToActive fills the shown one. So cat7, made
        // last, receives both items and stays shown.
        QTask* s = SlotSelector_New(holder_, RecordClick, OnlyEven, NameOf);
        SlotSelector_CreateCategory("cat8", 8);
        SlotSelector_CreateCategory("cat7", 7);
        const int32_t a = 10, b = 11;
        SlotSelector_AddToActive(&a, 3);
        SlotSelector_AddToActive(&b, 4);
        return s;
    }
    // Null when no selector is active.
    static const SlotCategory* Shown() {
        const SlotSelector* s = SlotSelector_GetActiveSlotSelector();
        return s ? s->ptActiveCategory : nullptr;
    }
    // Runs one script line, which must return 0 and produce exactly one text; an empty pair comes
    // back if it produced none.
    static std::pair<int32_t, std::string> Text(const std::string& call) {
        g_texts.clear();
        EXPECT_EQ(Script_ParseLineInt32(call.c_str()), 0) << call;
        EXPECT_EQ(g_texts.size(), 1u) << call;
        return g_texts.empty() ? std::pair<int32_t, std::string>{} : g_texts.back();
    }
};

// Creating an existing id only shows it: the first name and slots remain. An unknown id such as 99
// leaves category 7 shown, and the selector still has just its two categories.
TEST_F(SlotSelectorTest, AnExistingIdIsShownUnchangedAndAnUnknownOneKeepsTheShownCategory) {
    QTask* s = Fill();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(SlotSelector_GetActiveSlotSelector(), reinterpret_cast<SlotSelector*>(s));
    EXPECT_EQ(SlotSelector_GetActiveCategoryIfAny(), 7);
    SlotSelector_CreateCategory("renamed", 8);
    EXPECT_EQ(SlotSelector_GetActiveCategoryIfAny(), 8);
    EXPECT_STREQ(Shown()->zName, "cat8");
    SlotSelector_CreateCategory("again", 7);
    EXPECT_STREQ(Shown()->zName, "cat7");
    EXPECT_EQ(Shown()->anSlot[3], 10);
    SlotSelector_SetActiveCategory(99);
    EXPECT_EQ(SlotSelector_GetActiveCategoryIfAny(), 7);
    SlotSelector_SetActiveCategory(8);
    EXPECT_EQ(SlotSelector_GetActiveCategoryIfAny(), 8);
    SlotSelector_DeactiveateCategory();
    EXPECT_EQ(SlotSelector_GetActiveCategoryIfAny(), -1);
    // Two categories, no more.
    int32_t n = 0;
    for (QTask* c = QTask_GetFirstChild(s); c; c = QTask_GetNextSibling(c)) ++n;
    EXPECT_EQ(n, 2);
}

// Slots run from 0 to 9: 10, -1 and 1000 change nothing, while 9 takes the item.
TEST_F(SlotSelectorTest, ASlotOutsideZeroToNineIsRefused) {
    Fill();
    const SlotCategory before = *Shown();
    const int32_t item = 5;
    for (int32_t slot : {10, -1, 1000}) SlotSelector_AddToActive(&item, slot);
    EXPECT_EQ(std::memcmp(before.anSlot, Shown()->anSlot, sizeof before.anSlot), 0);
    SlotSelector_AddToActive(&item, 9);
    EXPECT_EQ(Shown()->anSlot[9], 5);
}

// After the selector is deleted nothing is active. The operations have no effect, the
// empty-category question answers 1, and the text calls report -1 with their messages.
TEST_F(SlotSelectorTest, WithoutAnActiveSelectorTheOperationsDoNothing) {
    QTask* s = Fill();
    QTask_Delete(s);
    EXPECT_EQ(SlotSelector_GetActiveSlotSelector(), nullptr);
    const int32_t item = 1;
    SlotSelector_CreateCategory("x", 1);
    SlotSelector_AddToActive(&item, 1);
    SlotSelector_SetActiveCategory(1);
    SlotSelector_SetCallbacks(nullptr, nullptr, nullptr);
    SlotSelector_DeactiveateCategory();
    EXPECT_EQ(SlotSelector_GetActiveCategoryIfAny(), -1);
    EXPECT_EQ(Script_ParseLineInt32("SlotSelector_isCategoryEmpty(0, 1)"), 1);
    EXPECT_EQ(Text("SlotSelector_SetSlotText(0, 1)"), std::make_pair(-1, std::string("No active category")));
    EXPECT_EQ(Text("SlotSelector_SetSlotCategoryName(0)"), std::make_pair(-1, std::string("(No category selected)")));
}

// A slot is visible when it is filled, and enabled when its item also passes OnlyEven; slots 12
// and -1 are out of range. isThisCategorySelected with two arguments answers 0, and the unknown
// category 42 counts as empty. Showing category 8 hides slot 3, and Deactivate leaves no category
// selected.
TEST_F(SlotSelectorTest, TheScriptQuestionsAnswerForTheShownCategory) {
    Fill();
    struct Case {
        const char* zCall;
        int32_t nAnswer;
    } const cases[] = {
        {"SlotSelector_isSlotEnabled(0, 3)", 1},        // 10: even
        {"SlotSelector_isSlotEnabled(0, 4)", 0},        // 11: odd
        {"SlotSelector_isSlotEnabled(0, 5)", 0},        // empty
        {"SlotSelector_isSlotEnabled(0, 12)", 0},
        {"SlotSelector_isSlotVisible(0, 4)", 1},
        {"SlotSelector_isSlotVisible(0, 5)", 0},
        {"SlotSelector_isSlotVisible(0, -1)", 0},
        {"SlotSelector_isCategorySelected(0, 0)", 1},
        {"SlotSelector_isThisCategorySelected(7)", 1},
        {"SlotSelector_isThisCategorySelected(8)", 0},
        {"SlotSelector_isThisCategorySelected(0, 7)", 0},  // two arguments
        {"SlotSelector_isCategoryEmpty(0, 8)", 1},
        {"SlotSelector_isCategoryEmpty(0, 7)", 0},
        {"SlotSelector_isCategoryEmpty(0, 42)", 1},      // no such category
    };
    for (const Case& c : cases) EXPECT_EQ(Script_ParseLineInt32(c.zCall), c.nAnswer) << c.zCall;
    EXPECT_EQ(Script_ParseLineInt32("SlotSelector_SetActiveCategory(0, 8)"), 0);
    EXPECT_EQ(SlotSelector_GetActiveCategoryIfAny(), 8);
    EXPECT_EQ(Script_ParseLineInt32("SlotSelector_isSlotVisible(0, 3)"), 0);
    EXPECT_EQ(Script_ParseLineInt32("SlotSelector_Deactivate(0)"), 0);
    EXPECT_EQ(Script_ParseLineInt32("SlotSelector_isCategorySelected(0, 0)"), 0);
}

// A click on the empty slot 5 calls no owner but still closes the page. Category 7 is therefore
// shown again before slot 4 is clicked, and its item 11 reaches the owner while the page is still
// open.
TEST_F(SlotSelectorTest, AClickCallsTheOwnerOnlyForAFilledSlotAndAlwaysClosesThePage) {
    Fill();
    EXPECT_EQ(Script_ParseLineInt32("SlotSelector_ItemClicked(0, 5)"), 0);
    EXPECT_TRUE(g_clicks.empty());
    EXPECT_EQ(SlotSelector_GetActiveCategoryIfAny(), -1);
    SlotSelector_SetActiveCategory(7);
    Script_ParseLineInt32("SlotSelector_ItemClicked(0, 4)");
    ASSERT_EQ(g_clicks.size(), 1u);
    EXPECT_EQ(g_clicks[0].nCategory, 7);
    EXPECT_EQ(g_clicks[0].nItem, 11);
    EXPECT_EQ(g_clicks[0].nSlot, 4);
    EXPECT_TRUE(g_clicks[0].isCategoryShown);  // the page closes after the owner's call
    EXPECT_EQ(SlotSelector_GetActiveCategoryIfAny(), -1);
}

// A filled slot gives "slot. name" with the item id; empty and out-of-range slots give -1 with
// their own messages.
TEST_F(SlotSelectorTest, SlotTextsCarryTheItemIdOrMinusOne) {
    Fill();
    EXPECT_EQ(Text("SlotSelector_SetSlotText(0, 3)"), std::make_pair(10, std::string("3. item10")));
    EXPECT_EQ(Text("SlotSelector_SetSlotText(0, 5)"), std::make_pair(-1, std::string("----EMPTY----")));
    EXPECT_EQ(Text("SlotSelector_SetSlotText(0, 12)"), std::make_pair(-1, std::string("Out of range:12")));
    EXPECT_EQ(Text("SlotSelector_SetSlotCategoryName(0)"), std::make_pair(-1, std::string("cat7")));
}

// Callbacks set later reach only category 9, made after them. Its click goes to OtherClick (-9),
// and its unterminated name is cut so the whole text is 60 characters. Category 7 keeps
// RecordClick, and it is shown again because the first click closed the page.
TEST_F(SlotSelectorTest, NewCallbacksReachOnlyLaterCategoriesAndALongNameIsCut) {
    Fill();
    SlotSelector_SetCallbacks(OtherClick, OnlyEven, Overlong);
    SlotSelector_CreateCategory("later", 9);
    const int32_t item = 2;
    SlotSelector_AddToActive(&item, 0);
    const auto text = Text("SlotSelector_SetSlotText(0, 0)");
    EXPECT_EQ(text.first, 2);
    EXPECT_EQ(text.second, "0. " + std::string(57, 'x'));  // 60 characters
    Script_ParseLineInt32("SlotSelector_ItemClicked(0, 0)");
    SlotSelector_SetActiveCategory(7);
    Script_ParseLineInt32("SlotSelector_ItemClicked(0, 3)");
    ASSERT_EQ(g_clicks.size(), 2u);
    EXPECT_EQ(g_clicks[0].nCategory, -9);
    EXPECT_EQ(g_clicks[1].nCategory, 7);
}

// Finds the named input action and joins its two 32-bit halves; 0 means no such name.
uint64_t ButtonOf(const char* name) {
    for (const ActionEntry& a : Config_atInputButton)
        if (std::strcmp(a.zName, name) == 0) return uint64_t(a.uiButtonLow) | (uint64_t(a.uiButtonHigh) << 32);
    return 0;
}

void Press(const char* name) {
    const uint64_t b = ButtonOf(name);
    ASSERT_NE(b, 0u) << name;
    // The key handler takes the button as separate low and high halves.
    NetManager_KeyPressedHandler(uint32_t(b), uint32_t(b >> 32));
}

// In multiplayer play mode, the Radio key switches to radio mode with a selector under the radio,
// category 1 shown and item 11 in slot 1; the same key returns to play. The Shop key opens a
// selector under the shop with no category shown until the script picks 9, the AMMO page.
TEST_F(SlotSelectorTest, TheShopAndRadioKeysOpenTheirOwnersCategories) {
    GameState_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
    NetManager_New(holder_);
    NetManager_CreateRadio();
    NetManager_CreateShop();
    Netshop_FillShop(0);
    NetManager_SetMode(NETMANAGER_MODE_PLAY);

    Press("Radio");
    EXPECT_EQ(NetManager_GetMode(), NETMANAGER_MODE_RADIO);
    const SlotSelector* radio = SlotSelector_GetActiveSlotSelector();
    ASSERT_NE(radio, nullptr);
    EXPECT_EQ(radio->tQTask.ptParent, &RadioCom_GetRadio()->tQTask);
    EXPECT_EQ(SlotSelector_GetActiveCategoryIfAny(), 1);
    EXPECT_EQ(Text("SlotSelector_SetSlotText(0, 1)").first, 11);
    Press("Radio");  // the same key closes the menu
    EXPECT_EQ(NetManager_GetMode(), NETMANAGER_MODE_PLAY);

    Press("Shop");
    EXPECT_EQ(NetManager_GetMode(), NETMANAGER_MODE_SHOP);
    const SlotSelector* shop = SlotSelector_GetActiveSlotSelector();
    ASSERT_NE(shop, nullptr);
    EXPECT_EQ(shop->tQTask.ptParent, &Netshop_GetShop()->tQTask);
    EXPECT_EQ(SlotSelector_GetActiveCategoryIfAny(), -1);
    Script_ParseLineInt32("SlotSelector_SetActiveCategory(0, 9)");
    EXPECT_EQ(SlotSelector_GetActiveCategoryIfAny(), 9);
    EXPECT_EQ(Text("SlotSelector_SetSlotCategoryName(0)").second, "AMMO");
    // The ammunition page offers the four ammunition slots.
    for (int32_t slot = 1; slot <= 4; ++slot) EXPECT_EQ(shop->ptActiveCategory->anSlot[slot], slot);
    // A second fill makes the shop's selector afresh: still one.
    Netshop_FillShop(0);
    // Filling the shop again replaces its selector, so exactly one remains among the shop's
    // children.
    int32_t selectors = 0;
    for (QTask* t = QTask_GetFirstChild(&Netshop_GetShop()->tQTask); t; t = QTask_GetNextSibling(t))
        selectors += t->nType == SlotSelector_GetQTaskType() ? 1 : 0;
    EXPECT_EQ(selectors, 1);
}

// With SlotSelector_BasicClickHandler as the click callback, clicking the filled slot 2 of
// category 3 returns 0 and closes the page.
TEST_F(SlotSelectorTest, TheBasicClickHandlerOnlyReports) {
    Fill();
    SlotSelector_SetCallbacks(SlotSelector_BasicClickHandler, OnlyEven, NameOf);
    SlotSelector_CreateCategory("basic", 3);
    const int32_t item = 4;
    SlotSelector_AddToActive(&item, 2);
    EXPECT_EQ(Script_ParseLineInt32("SlotSelector_ItemClicked(0, 2)"), 0);
    EXPECT_EQ(SlotSelector_GetActiveCategoryIfAny(), -1);
}

}  // namespace
