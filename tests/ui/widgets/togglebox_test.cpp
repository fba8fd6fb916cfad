// Toggle box: clicks and Left/Right on on and off boxes, the halves of an odd
// width, a disabled box and the data scripts.
#include "ui/widgets/togglebox.h"

#include "ui/menu/keyinterface.h"
#include "widget_fixture.h"

namespace {

using widgettest::gNotes;

class ToggleBoxTest : public widgettest::WidgetFixture {
protected:
    // Builds task 902 as a ToggleBox with its values in the order of the ToggleBox declaration in
    // kDeclarations: the get script, a set script that notes 10 plus TestWidgets_Value(), a modify
    // script that notes 1, and the enabled expression. InitData runs straight after, so isOn
    // already holds the get script's result when Make returns.
    ToggleBox* Make(const char* get, const char* enabled = "") {
        Build(std::string("Task_New(902, \"ToggleBox\", \"\", \"") + get + "\", \"TestWidgets_Note(10 + " +
              "TestWidgets_Value())\", \"TestWidgets_Note(1)\", \"" + enabled + "\")");
        box_ = reinterpret_cast<ToggleBox*>(Task(902));
        EXPECT_NE(box_, nullptr);
        InitData(Task(902));
        return box_;
    }
    ToggleBox* box_ = nullptr;
};

// On an on box, a click on the left half or a Left key turns it on and does nothing more. On an
// off box, a click on the right half or a Right key turns it off and does nothing more. Only a
// real change plays one sound and runs the modify script.
TEST_F(ToggleBoxTest, ClicksAndKeysChangeTheStateOnlyWhenItDiffers) {
    enum Input { YES_CLICK, NO_CLICK, LEFT, RIGHT };
    struct Case {
        int32_t isOn;
        Input eInput;
        int32_t isOnAfter;
    };
    const Case cases[] = {{1, YES_CLICK, 1}, {0, YES_CLICK, 1}, {1, NO_CLICK, 0}, {0, NO_CLICK, 0},
                          {0, LEFT, 1},      {1, LEFT, 1},      {1, RIGHT, 0},   {0, RIGHT, 0}};
    for (const Case& c : cases) {
        // The input is printed as its enum number, so "input 2" means LEFT.
        SCOPED_TRACE(testing::Message() << "on " << c.isOn << " input " << c.eInput);
        // The fixture's SetUp runs once for the whole loop, so the notes and the sound count are
        // cleared here for each case.
        gNotes.clear();
        WidgetSound_Reset();
        Make(c.isOn ? "1" : "0");
        ASSERT_EQ(box_->isOn, c.isOn);
        // The position is read before the first Run lays the halves out. By the cases' results, x
        // + 5 falls in the yes half and x + 40 falls in the no half.
        const int32_t x = box_->tWindow.nXPos, y = box_->tWindow.nYPos + 5;
        Run(Task(902));  // lays the halves out
        switch (c.eInput) {
        case YES_CLICK: Click(Task(902), x + 5, y); break;
        case NO_CLICK: Click(Task(902), x + 40, y); break;
        case LEFT: box_->tWindow.nKey = KEYINTERFACE_LEFT; Run(Task(902)); break;
        case RIGHT: box_->tWindow.nKey = KEYINTERFACE_RIGHT; Run(Task(902)); break;
        }
        EXPECT_EQ(box_->isOn, c.isOnAfter);
        // The state is also mirrored in the widget's script variable "<unique name>.isOn".
        EXPECT_DOUBLE_EQ(Variable(Task(902), "isOn"), c.isOnAfter);
        const bool changed = c.isOn != c.isOnAfter;
        EXPECT_EQ(WidgetSound_GetCount(), changed ? 1 : 0);
        // Only the modify script's note of 1 shows up, so a click never runs the set script; only
        // ChangeData does, as the last test shows.
        EXPECT_EQ(gNotes, changed ? std::vector<int32_t>{1} : std::vector<int32_t>{});
        // This drops the manager built by Make, so the next case can build task 902 again from
        // scratch.
        QTask_DeleteChildren(holder_);
    }
}

// The width is split with the smaller half first: 51 / 2 = 25 for the yes half at the box's left,
// and 51 - 25 = 26 for the no half at x + 25.
TEST_F(ToggleBoxTest, AnOddWidthGivesTheNoHalfTheExtraPixel) {
    Make("1");
    box_->tWindow.nWidth = 51;
    Run(Task(902));
    const auto* yes = reinterpret_cast<MenuWindow*>(box_->ptYesHalf);
    const auto* no = reinterpret_cast<MenuWindow*>(box_->ptNoHalf);
    EXPECT_EQ(yes->nXPos, box_->tWindow.nXPos);
    EXPECT_EQ(yes->nWidth, 25);
    EXPECT_EQ(no->nXPos, box_->tWindow.nXPos + 25);
    EXPECT_EQ(no->nWidth, 26);
    EXPECT_EQ(no->nHeight, 15);
}

TEST_F(ToggleBoxTest, ADisabledBoxIgnoresClicksAndKeys) {
    // An enabled expression of "0" disables the box, so neither the click on the no half nor the
    // Right key below may turn it off.
    Make("1", "0");
    Run(Task(902));
    Click(Task(902), box_->tWindow.nXPos + 40, box_->tWindow.nYPos + 5);
    box_->tWindow.nKey = KEYINTERFACE_RIGHT;
    Run(Task(902));
    EXPECT_EQ(box_->isOn, 1);
    EXPECT_EQ(WidgetSound_GetCount(), 0);
    EXPECT_TRUE(gNotes.empty());
    Draw(Task(902));  // half brightness, without the font: no texts
    EXPECT_EQ(box_->ptYesText, nullptr);
}

// With gValue 7, the get script gives 7, which reads as on. ChangeData then runs the set script,
// TestWidgets_Note(10 + 7), which notes 17, and the modify script is not run.
TEST_F(ToggleBoxTest, TheGetScriptSetsTheStateAndTheSetScriptRunsOnChangeData) {
    widgettest::gValue = 7;
    Make("TestWidgets_Value()");
    EXPECT_EQ(box_->isOn, 1) << "any non-zero value is on";
    EXPECT_TRUE(gNotes.empty());
    ChangeData(Task(902));
    EXPECT_EQ(gNotes, std::vector<int32_t>{17});
}

}  // namespace
