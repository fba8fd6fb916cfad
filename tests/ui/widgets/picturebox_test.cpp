// Picture box: collecting keyed pictures twice, an absent key, boxes with and
// without a click script, the click sound, the tint and fills outside a box.
#include "ui/widgets/picturebox.h"

#include <string>

#include "ui/menu/keyinterface.h"
#include "widget_fixture.h"

namespace {

using widgettest::gNotes;
using widgettest::gValue;

// TestPictures_Add(set): set 0 adds keys 1 and 2, set 1 adds keys 1 and 3
// under other names; set 2 adds 40 keys.
ScriptValue AddPictures(ScriptContext, ScriptArgs* args) {
    // The set is taken from the first script argument. Sets 0 and 1 both use key 1 under different
    // sprite names, so a second collect can show which name a repeated key keeps. The default
    // branch adds keys 100 to 139, which is enough to fill the box.
    switch (Script_EvalArgInt(args, 0)) {
    case 0:
        PictureBox_AddItem("first.spr", 1);
        PictureBox_AddItem("second.spr", 2);
        break;
    case 1:
        PictureBox_AddItem("other.spr", 1);
        PictureBox_AddItem("third.spr", 3);
        break;
    default:
        for (int32_t k = 0; k < 40; ++k) PictureBox_AddItem("many.spr", 100 + k);
        break;
    }
    // The returned value is the same for every set; the tests look only at the box's picture list.
    return ScriptValue_Int(1);
}
ScriptValue Tint(ScriptContext, ScriptArgs*) {
    // Each channel gets a distinct value, so a test can tell which slot of afTint each one lands
    // in. After a run, slot 0 is expected to be 0.25 and slot 3 to be 0.125.
    PictureBox_SetRGBA(0.25f, 0.5f, 0.75f, 0.125f);
    return ScriptValue_Int(1);
}

class PictureBoxTest : public widgettest::WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        // Both script names are registered for each test and removed in TearDown, so none of them
        // outlives its test.
        Script_RegisterIntFunction("TestPictures_Add", AddPictures, 0, 1);
        Script_RegisterIntFunction("TestPictures_Tint", Tint, 0, 0);
    }
    void TearDown() override {
        Script_RemoveSymbol("TestPictures_Add");
        Script_RemoveSymbol("TestPictures_Tint");
        WidgetFixture::TearDown();
    }
    PictureBox* Make(const char* collect, const char* click, const char* sound = "") {
        // Task 902 is built from a script line that sets the collect script, "TestWidgets_Value()"
        // as the script that picks the active key, the tint script, the click script and the
        // sound. With an empty sound, the tests expect "menu_sel" to play.
        Build(std::string("Task_New(902, \"PictureBox\", \"\", 100, 80, \"") + collect +
              "\", \"TestWidgets_Value()\", \"TestPictures_Tint()\", \"" + click + "\", \"" + sound + "\")");
        box_ = reinterpret_cast<PictureBox*>(Task(902));
        EXPECT_NE(box_, nullptr);
        // InitData runs the collect script once, so the box holds its pictures before any check.
        InitData(Task(902));
        return box_;
    }
    // The point is 10 pixels in from the top-left corner of the 100 by 80 box, so the click lands
    // inside it.
    void ClickInside() { Click(Task(902), box_->tWindow.nXPos + 10, box_->tWindow.nYPos + 10); }
    PictureBox* box_ = nullptr;
};

TEST_F(PictureBoxTest, ASecondCollectKeepsTheFirstNames) {
    gValue = 0;
    Make("TestPictures_Add(TestWidgets_Value())", "");
    ASSERT_EQ(box_->nPictureCount, 2);
    gValue = 1;
    // A second InitData collects again without clearing. Set 1 adds only key 3, which takes the
    // count from 2 to 3, while key 1 keeps "first.spr".
    InitData(Task(902));
    ASSERT_EQ(box_->nPictureCount, 3);
    EXPECT_STREQ(box_->atPicture[0].zSprite, "first.spr");
    EXPECT_EQ(box_->atPicture[0].nKey, 1);
    EXPECT_STREQ(box_->atPicture[1].zSprite, "second.spr");
    EXPECT_STREQ(box_->atPicture[2].zSprite, "third.spr");
    EXPECT_EQ(box_->atPicture[2].nKey, 3);
    EXPECT_EQ(box_->atPicture[0].ptSprite, nullptr);  // the manager has no such sprite
}

TEST_F(PictureBoxTest, TheActiveScriptPicksTheKeyEveryRunAndAnAbsentKeyShowsNothing) {
    gValue = 0;
    Make("TestPictures_Add(0)", "TestWidgets_Note(5)");
    struct Case {
        double fKey;
        int32_t nIndex;
    };
    // Key 1.9 is expected to give index 0 (key 1), so the key is not rounded up to 2. Key 7
    // matches no picture and gives -1. The final 1.0 shows that the next run picks again after an
    // absent key.
    const Case cases[] = {{2.0, 1}, {1.9, 0}, {7.0, -1}, {1.0, 0}};
    for (const Case& c : cases) {
        gValue = c.fKey;
        Run(Task(902));
        EXPECT_EQ(box_->nActiveIndex, c.nIndex) << c.fKey;
    }
    // Absent key: hovering selects nothing, clicks and Enter do nothing.
    gValue = 7.0;
    Run(Task(902));
    gNotes.clear();
    ClickInside();
    // Enter is delivered by writing the window's key directly, as the box's own run would find it.
    box_->tWindow.nKey = KEYINTERFACE_ENTER;
    Run(Task(902));
    EXPECT_TRUE(gNotes.empty());
    EXPECT_EQ(WidgetSound_GetCount(), 0);
    EXPECT_EQ(box_->tWindow.isSelected, 0);
    // The box is expected to clear the key it was given even when it does nothing with it.
    EXPECT_EQ(box_->tWindow.nKey, 0);
}

TEST_F(PictureBoxTest, ABoxWithoutAClickScriptIsNeverSelectableAndIgnoresClicksAndEnter) {
    gValue = 1;
    Make("TestPictures_Add(0)", "");
    Run(Task(902));
    ClickInside();
    box_->tWindow.nKey = KEYINTERFACE_ENTER;
    Run(Task(902));
    // With no click script the box reports itself unselectable and does not even mark the hover,
    // so neither the click nor Enter reaches anything.
    EXPECT_EQ(box_->tWindow.isSelectable, 0);
    EXPECT_EQ(box_->tWindow.isHovered, 0);  // not even hit-tested
    EXPECT_EQ(WidgetSound_GetCount(), 0);
    EXPECT_EQ(box_->tWindow.nKey, 0);
}

TEST_F(PictureBoxTest, ClickAndEnterRunTheClickScriptWithItsSound) {
    struct Case {
        const char* zSound;
        const char* zPlayed;
        bool isEnter;
    };
    // An empty sound falls back to "menu_sel" for both a click and Enter. A given sound name is
    // played as it is.
    const Case cases[] = {{"", "menu_sel", false}, {"", "menu_sel", true}, {"menu_click", "menu_click", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zSound) + (c.isEnter ? " enter" : " click"));
        gNotes.clear();
        gValue = 1;
        Make("TestPictures_Add(0)", "TestWidgets_Note(5)", c.zSound);
        Run(Task(902));
        EXPECT_EQ(box_->tWindow.isSelectable, 1);
        // The sound log is cleared after the first run, so only the click or Enter is checked
        // against zPlayed.
        WidgetSound_Reset();
        if (c.isEnter) {
            box_->tWindow.nKey = KEYINTERFACE_ENTER;
            Run(Task(902));
        } else {
            ClickInside();
        }
        EXPECT_EQ(gNotes, std::vector<int32_t>{5});
        EXPECT_STREQ(WidgetSound_GetLast(), c.zPlayed);
        // The box is deleted at the end of each case, so the next Make builds a fresh task 902.
        QTask_DeleteChildren(holder_);
    }
}

TEST_F(PictureBoxTest, TheTintScriptSetsTheTintAndFillsOutsideABoxAreIgnored) {
    gValue = 1;
    Make("TestPictures_Add(0)", "");
    // Before the first run the tint alpha is 1.0. The tint script only takes effect inside Run.
    EXPECT_FLOAT_EQ(box_->afTint[3], 1.0f);
    Run(Task(902));
    EXPECT_FLOAT_EQ(box_->afTint[0], 0.25f);
    EXPECT_FLOAT_EQ(box_->afTint[3], 0.125f);
    // Outside a collect there is no active box, so the stray AddItem and SetRGBA below change
    // neither the count nor the tint.
    EXPECT_EQ(PictureBox_GetActivePictureBox(), nullptr);
    PictureBox_AddItem("stray.spr", 9);
    PictureBox_SetRGBA(1, 1, 1, 1);
    EXPECT_EQ(box_->nPictureCount, 2);
    EXPECT_FLOAT_EQ(box_->afTint[0], 0.25f);
    Draw(Task(902));  // no sprite: the panel only
}

TEST_F(PictureBoxTest, AFullSetRefusesFurtherKeys) {
    // The default branch offers 40 keys. The count stops at PICTUREBOX_MAX_PICTURES, with the last
    // key kept being 100 + MAX - 1.
    Make("TestPictures_Add(2)", "");
    EXPECT_EQ(box_->nPictureCount, PICTUREBOX_MAX_PICTURES);
    EXPECT_EQ(box_->atPicture[PICTUREBOX_MAX_PICTURES - 1].nKey, 100 + PICTUREBOX_MAX_PICTURES - 1);
}

}  // namespace
