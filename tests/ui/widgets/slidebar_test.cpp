// Slide bar: snapping to options, arrow steps and their repeat, the wheel
// after the bar took it, caret dragging and the bar of one option.
#include "ui/widgets/slidebar.h"

#include "ui/menu/keyinterface.h"

#include "widget_fixture.h"

namespace {

using widgettest::gNotes;

struct BarSetup {
    // The defaults give a continuous bar with a 50-pixel track. Its modify script notes 1, so each
    // value change shows in gNotes.
    const char* zOptions = "";
    const char* zSpeed = "";
    const char* zGet = "";
    const char* zModify = "TestWidgets_Note(1)";
    const char* zEnabled = "";
    int32_t nSize = 50;
};
std::string BarLine(const BarSetup& b) {
    // Empty fields are passed as empty script strings. The speed, options and enabled fields come
    // last, in the order the tests fill them.
    return std::string("Task_New(902, \"SlideBar\", \"\", \"frame\", 1, ") + std::to_string(b.nSize) + ", \"" + b.zGet +
           "\", \"\", \"" + b.zModify + "\", \"" + b.zSpeed + "\", \"" + b.zOptions + "\", \"" + b.zEnabled + "\")";
}

class SlideBarTest : public widgettest::WidgetFixture {
protected:
    SlideBar* Make(const BarSetup& setup) {
        Build(BarLine(setup));
        bar_ = reinterpret_cast<SlideBar*>(Task(902));
        EXPECT_NE(bar_, nullptr);
        InitData(Task(902));
        Draw(Task(902));  // places the arrows
        return bar_;
    }
    void Key(int32_t key) {
        // The key is cleared after the run, so a later Run does not act on it again.
        bar_->tWindow.nKey = key;
        Run(Task(902));
        bar_->tWindow.nKey = 0;
    }
    int32_t X() const { return bar_->tWindow.nXPos; }
    int32_t Y() const { return bar_->tWindow.nYPos; }
    // Inside the 4 x 4 arrows and at a point of the 50-pixel track.
    int32_t FirstArrowX() const { return X() + 4; }
    // With X at 0, the track runs from 7 to 56 (TrackX of 0 to 49). The second arrow point is 60,
    // and the first arrow point is 4.
    int32_t SecondArrowX() const { return X() + 2 + 4 + 1 + 50 + 1 + 2; }
    int32_t TrackX(int32_t offset) const { return X() + 2 + 4 + 1 + offset; }

    SlideBar* bar_ = nullptr;
};

TEST_F(SlideBarTest, FiveOptionsSnapToQuartersAndReadAsIntegers) {
    Make({.zOptions = "5"});
    EXPECT_EQ(bar_->nOptions, 5);
    // The width is the 50-pixel track plus two 4-pixel arrows plus 6 more pixels.
    ASSERT_EQ(bar_->tWindow.nWidth, 4 + 50 + 4 + 6);
    for (int32_t i = 1; i <= 5; ++i) {
        SCOPED_TRACE(i);
        Key(KEYINTERFACE_RIGHT);
        // Five options are 0 to 4, worth 0.25 each. The fifth Right stays at 4, so it plays no
        // sound and makes no note.
        const int32_t expected = i < 4 ? i : 4;
        EXPECT_DOUBLE_EQ(bar_->vValue, expected * 0.25);
        EXPECT_EQ(bar_->nValue, expected);
        EXPECT_EQ(SlideBar_GetIntValue(Task(902)), expected);
        EXPECT_DOUBLE_EQ(Variable(Task(902), "nValue"), expected);
        EXPECT_DOUBLE_EQ(Variable(Task(902), "vValue"), expected * 0.25);
    }
    EXPECT_EQ(WidgetSound_GetCount(), 4) << "no sound at the end";
    EXPECT_STREQ(WidgetSound_GetLast(), "menu_high");
    EXPECT_EQ(gNotes.size(), 4u);

    // SetIntValue changes the index at once, and the next run moves vValue to 2 * 0.25.
    SlideBar_SetIntValue(Task(902), 2);
    EXPECT_EQ(SlideBar_GetIntValue(Task(902)), 2);
    Run(Task(902));
    EXPECT_DOUBLE_EQ(bar_->vValue, 0.5);
    EXPECT_EQ(SlideBar_GetIntValue(Task(902)), 2);
}

TEST_F(SlideBarTest, AContinuousBarStepsByItsSpeedAndClampsAtBothEnds) {
    struct Case {
        const char* zSpeed;
        float fStep;
    };
    // An empty speed steps by 0.05. Thirty steps of either size run past 1.0 and clamp there.
    for (const Case c : {Case{"", 0.05f}, Case{"0.25", 0.25f}}) {
        SCOPED_TRACE(c.zSpeed);
        WidgetSound_Reset();
        Make({.zSpeed = c.zSpeed});
        Key(KEYINTERFACE_RIGHT);
        EXPECT_FLOAT_EQ(static_cast<float>(bar_->vValue), c.fStep);
        // A bar with no options keeps nValue at 0 while vValue moves.
        EXPECT_EQ(bar_->nValue, 0);
        for (int32_t i = 0; i < 30; ++i) Key(KEYINTERFACE_RIGHT);
        EXPECT_DOUBLE_EQ(bar_->vValue, 1.0);
        const int32_t sounds = WidgetSound_GetCount();
        Key(KEYINTERFACE_RIGHT);
        EXPECT_EQ(WidgetSound_GetCount(), sounds) << "none at the end";
        for (int32_t i = 0; i < 30; ++i) Key(KEYINTERFACE_LEFT);
        EXPECT_DOUBLE_EQ(bar_->vValue, 0.0);
        QTask_DeleteChildren(holder_);
    }
}

TEST_F(SlideBarTest, AHeldArrowStepsAtOnceAfter30TicksThenEvery4) {
    Make({});
    std::vector<int32_t> steps;
    double last = bar_->vValue;
    // The press is given once before the loop, and each later tick only keeps the button down.
    // That yields a step at tick 0, the next at tick 30, then one every 4 ticks up to tick 42.
    Mouse(SecondArrowX(), Y() + 4, true, true, false);
    for (int32_t tick = 0; tick < 43; ++tick) {
        Run(Task(902));
        Mouse(SecondArrowX(), Y() + 4, true, false, false);
        if (bar_->vValue != last) steps.push_back(tick);
        last = bar_->vValue;
    }
    EXPECT_EQ(steps, (std::vector<int32_t>{0, 30, 34, 38, 42}));
    // Let go, and a new press steps at once again.
    Mouse(SecondArrowX(), Y() + 4, false, false, true);
    Run(Task(902));
    EXPECT_EQ(bar_->isArrowHeld, 0);
    const double before = bar_->vValue;
    Mouse(FirstArrowX(), Y() + 4, true, true, false);
    Run(Task(902));
    EXPECT_FLOAT_EQ(static_cast<float>(bar_->vValue), static_cast<float>(before - 0.05));
}

TEST_F(SlideBarTest, TheWheelMovesTheBarOnlyAfterItTookTheWheel) {
    Make({});
    // Before the bar takes the wheel, a wheel notch leaves it at 0 and no task holds the wheel
    // capture.
    Mouse(0, 0, false, false, false, 1);
    Run(Task(902));
    EXPECT_DOUBLE_EQ(bar_->vValue, 0.0);
    EXPECT_EQ(MenuManager_GetCaptureMouseWheelQTask(&manager_->tQTask), nullptr);
    // A click on an arrow takes the wheel capture and steps once. After that each notch moves one
    // step, 0.05 either way.
    Click(Task(902), SecondArrowX(), Y() + 4);
    EXPECT_EQ(MenuManager_GetCaptureMouseWheelQTask(&manager_->tQTask), Task(902));
    const float afterClick = static_cast<float>(bar_->vValue);
    EXPECT_FLOAT_EQ(afterClick, 0.05f);
    Mouse(0, 0, false, false, false, 1);
    Run(Task(902));
    EXPECT_FLOAT_EQ(static_cast<float>(bar_->vValue), 0.1f);
    Mouse(0, 0, false, false, false, -1);
    Run(Task(902));
    EXPECT_FLOAT_EQ(static_cast<float>(bar_->vValue), 0.05f);
}

TEST_F(SlideBarTest, DraggingTheCaretFollowsTheCursorAndClampsPastEitherEnd) {
    Make({});
    // The caret is 4 wide: 46 pixels of travel.
    Mouse(TrackX(1), Y() + 4, true, true, false);
    Run(Task(902));
    EXPECT_EQ(MenuManager_GetCaptureMouseWheelQTask(&manager_->tQTask), Task(902));
    Mouse(TrackX(23), Y() + 4, true, false, false);
    Run(Task(902));
    EXPECT_DOUBLE_EQ(bar_->vValue, 0.5);
    // The drag goes on with the cursor off the bar. Past the right end it clamps to 1.0, and far
    // to the left it clamps to 0.0.
    Mouse(TrackX(400), Y() + 40, true, false, false);
    Run(Task(902));
    EXPECT_DOUBLE_EQ(bar_->vValue, 1.0);
    Mouse(X() - 300, Y(), true, false, false);
    Run(Task(902));
    EXPECT_DOUBLE_EQ(bar_->vValue, 0.0);
    EXPECT_EQ(WidgetSound_GetCount(), 0) << "dragging is silent";
    EXPECT_EQ(gNotes.size(), 4u) << "each dragged tick is a change";
}

TEST_F(SlideBarTest, OneOptionANegativeCountAndATrackNoLongerThanTheCaretHoldZero) {
    // With 1 option or a negative count, a key, SetIntValue(3) and a track press all leave the bar
    // at 0 and silent.
    for (const char* options : {"1", "-3"}) {
        SCOPED_TRACE(options);
        WidgetSound_Reset();
        Make({.zOptions = options});
        Key(KEYINTERFACE_RIGHT);
        SlideBar_SetIntValue(Task(902), 3);
        EXPECT_EQ(SlideBar_GetIntValue(Task(902)), 0);
        Mouse(TrackX(30), Y() + 4, true, true, false);
        Run(Task(902));
        EXPECT_DOUBLE_EQ(bar_->vValue, 0.0);
        EXPECT_EQ(bar_->nValue, 0);
        EXPECT_EQ(WidgetSound_GetCount(), 0);
        QTask_DeleteChildren(holder_);
    }
    // A 4-pixel track is no longer than the caret, so a press inside registers but cannot move the
    // value from 0.
    Make({.nSize = 4});
    Mouse(X() + 2 + 4 + 1 + 2, Y() + 4, true, true, false);
    Run(Task(902));
    EXPECT_TRUE(bar_->tWindow.isPressed);
    EXPECT_DOUBLE_EQ(bar_->vValue, 0.0);
}

TEST_F(SlideBarTest, TheGetScriptFillsTheBarAndADisabledBarIgnoresKeysAndArrows) {
    widgettest::gValue = 3.0;
    // With the enabled script set to "0", the get value 3 is still snapped to 0.75 of five
    // options. Left and an arrow click change nothing and run no modify script.
    Make({.zOptions = "5", .zGet = "TestWidgets_Value()", .zEnabled = "0"});
    EXPECT_EQ(SlideBar_GetIntValue(Task(902)), 3);
    Key(KEYINTERFACE_LEFT);
    Click(Task(902), FirstArrowX(), Y() + 4);
    EXPECT_DOUBLE_EQ(bar_->vValue, 0.75) << "only snapped";
    EXPECT_EQ(bar_->nValue, 3);
    EXPECT_TRUE(gNotes.empty());

    // A bar with no options takes the get value 0.4 as it is.
    widgettest::gValue = 0.4;
    QTask_DeleteChildren(holder_);
    Make({.zGet = "TestWidgets_Value()"});
    EXPECT_DOUBLE_EQ(bar_->vValue, 0.4);
}

TEST_F(SlideBarTest, AScriptsNaNAndAnIndexPastTheEndReadAsInRange) {
    // A NaN from the get script reads as 0.0.
    widgettest::gValue = std::nan("");
    Make({.zGet = "TestWidgets_Value()"});
    Run(Task(902));
    EXPECT_DOUBLE_EQ(bar_->vValue, 0.0);
    QTask_DeleteChildren(holder_);
    Make({.zOptions = "5"});
    // An index of 2000000000 clamps to 4, the last of five options, and the next run sets vValue
    // to 1.0.
    SlideBar_SetIntValue(Task(902), 2000000000);
    EXPECT_EQ(SlideBar_GetIntValue(Task(902)), 4);
    Run(Task(902));
    EXPECT_DOUBLE_EQ(bar_->vValue, 1.0);
}

TEST_F(SlideBarTest, AnOwnersBarTakesItsTrackFromTheArrowsAndIsDeletedWithIt) {
    Build(BarLine({}));
    // A bar made by SlideBar_New with no parameter line starts vertical, with the "slidevert"
    // sprite and 3 options.
    QTask* bar = SlideBar_New(nullptr, &manager_->tQTask);
    ASSERT_NE(bar, nullptr);
    auto* b = reinterpret_cast<SlideBar*>(bar);
    EXPECT_STREQ(b->zSprite, "slidevert");
    EXPECT_EQ(b->isHorizontal, 0);
    EXPECT_EQ(b->nOptions, 3);
    int32_t isLoading = 0;
    QTask_TriggerQTaskEvent(bar, ParameterList_GetUpdateInternalDataQTaskEvent(), &isLoading);
    // SetProperties places the bar at 10 and sets 7 options. A length of 100 leaves a 94-pixel
    // track.
    SlideBar_SetProperties(bar, 10, 20, 0, 100, 7);
    EXPECT_EQ(b->nSize, 100 - 6) << "no slidevert sprites: arrows of size 0";
    EXPECT_EQ(b->nOptions, 7);
    EXPECT_EQ(b->tWindow.nXPos, 10);
    // A bar made this way is deleted explicitly through SlideBar_Delete.
    SlideBar_Delete(bar);
}

}  // namespace
