// Menu windows: line-up of children, spacing from task files, the mouse hit
// test, the panel drawing and the events passed down the window tree.
#include "ui/menu/menuwindow.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "common/chain_fixture.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "presentation/display.h"
#include "presentation/screen.h"
#include "presentation/strip_recorder.h"
#include "script/symbol.h"
#include "ui/menu/cursor.h"
#include "ui/menu/menumanager.h"

namespace {

// A window type of the tests, as a widget derives one: its handlers call the
// base's explicitly, and it logs the events it got.
struct ProbeWindow {
    // The window comes first so a QTask pointer can be cast to ProbeWindow: the task, the window
    // and the probe all start at the same address. The type is registered with
    // sizeof(ProbeWindow), so each task's storage also holds nId and ptVictim.
    MenuWindow tWindow;
    int32_t nId;
    QTask* ptVictim;  // deleted by this window's run
};
// Each probe handler appends its event name followed by its id, for example "draw1", so the tests
// can compare the order in which the tree was visited. SetUp clears it, and so does each test
// before it triggers an event.
std::vector<std::string> gLog;
// Stays QTASK_TYPE_UNDEFINED until SetUp registers the type. The close test resets it to undefined
// after deleting the type, so TearDown skips it.
QTaskType gProbeType = QTASK_TYPE_UNDEFINED;

// Logs the event first and only then forwards it to the MenuWindow base handler with a null
// context. That base call is what carries the event on to this probe's own children, which is why
// a child of a probe logs after its parent.
void* ProbeLog(QTask* task, const char* what, QTaskEvent event) {
    gLog.push_back(std::string(what) + std::to_string(reinterpret_cast<ProbeWindow*>(task)->nId));
    return MenuWindow_TriggerBaseHandler(task, event, nullptr);
}
// The victim is deleted before this window logs and forwards the run. The tree walk that is
// already visiting this window's siblings must therefore cope with a sibling vanishing mid-walk.
void* ProbeRun(QTask* task) {
    auto* p = reinterpret_cast<ProbeWindow*>(task);
    if (p->ptVictim) {
        QTask_Delete(p->ptVictim);
        // Cleared so a later run of the same probe does not delete the task a second time.
        p->ptVictim = nullptr;
    }
    return ProbeLog(task, "run", QTASK_EVENT_RUN);
}
// Each wrapper binds one fixed event to ProbeLog, so one logging routine serves all four events
// linked in SetUp.
void* ProbeDraw(QTask* task) { return ProbeLog(task, "draw", Screen_GetDrawQTaskEvent()); }
void* ProbeInit(QTask* task) { return ProbeLog(task, "init", MenuWindow_GetInitDataEvent()); }
void* ProbeChange(QTask* task) { return ProbeLog(task, "change", MenuWindow_GetChangeDataEvent()); }
void* ProbeLanguage(QTask* task) { return ProbeLog(task, "language", MenuWindow_GetChangeLanguageEvent()); }

// A grouping task that is no menu window: it answers no size query and
// reports the flow it was handed.
struct FlowProbe {
    QTask tQTask;
    // A copy of the layout context it received, readable after formatting has returned.
    MenuLayoutContext tSeen;
};
QTaskType gFlowProbeType = QTASK_TYPE_UNDEFINED;
// Copies the context by value because the context it points to need not outlive the format call.
// Returns null.
void* FlowProbeSetPos(QTask* task, void* context) {
    reinterpret_cast<FlowProbe*>(task)->tSeen = *static_cast<MenuLayoutContext*>(context);
    return nullptr;
}

// A frame read from task files with its base fields as parameters, the
// spacing as 16-bit values like the real widgets'.
ParameterList* gFrameList = nullptr;
// The saved test frame type, built in SetUp from the parameter list below and deleted in TearDown.
QTaskType gFrameType = QTASK_TYPE_UNDEFINED;
// Answers the parameter-list query by writing the shared gFrameList through the caller's pointer,
// so loading a task file can map each label onto its field offset.
void* FrameGetList(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = gFrameList;
    return nullptr;
}
// FrameCreate and FrameUpdate pass their context unchanged to the MenuWindow base handler, so the
// frame is created and refreshed as a plain menu window.
void* FrameCreate(QTask* task, void* context) { return MenuWindow_TriggerBaseHandler(task, QTASK_EVENT_CREATE, context); }
void* FrameUpdate(QTask* task, void* context) {
    return MenuWindow_TriggerBaseHandler(task, ParameterList_GetUpdateInternalDataQTaskEvent(), context);
}

// Each test gets a fresh menu manager and three test task types. TearDown removes them before the
// chain fixture closes the modules.
class MenuWindowTest : public vaq2test::ChainFixture {
protected:
    void SetUp() override {
        ChainFixture::SetUp();  // opens the window module with the rest
        // The base task type; only the flow probe derives from it.
        const QTaskType base = QTask_GetBaseQTaskType();
        managerType_ = MenuManager_GetQTaskType();
        // The manager has no parent. Windows created below it find it by walking up the tree, as
        // the hit-test and task-file tests check through ptMenuManager.
        manager_ = QTask_NewFn(nullptr, managerType_, nullptr);
        gLog.clear();

        // Derived from the menu window type, so it gets the window's own handlers except the five
        // it overrides here.
        gProbeType = QTask_NewQTaskType("ProbeWindow", sizeof(ProbeWindow), MenuWindow_GetQTaskType(), 0);
        QTask_LinkQTaskEventHandlerNoContextFn(gProbeType, QTASK_EVENT_RUN, ProbeRun);
        QTask_LinkQTaskEventHandlerNoContextFn(gProbeType, Screen_GetDrawQTaskEvent(), ProbeDraw);
        QTask_LinkQTaskEventHandlerNoContextFn(gProbeType, MenuWindow_GetInitDataEvent(), ProbeInit);
        QTask_LinkQTaskEventHandlerNoContextFn(gProbeType, MenuWindow_GetChangeDataEvent(), ProbeChange);
        QTask_LinkQTaskEventHandlerNoContextFn(gProbeType, MenuWindow_GetChangeLanguageEvent(), ProbeLanguage);

        gFlowProbeType = QTask_NewQTaskType("FlowProbe", sizeof(FlowProbe), base, 0);
        QTask_LinkQTaskEventHandlerFn(gFlowProbeType, MenuWindow_GetSetPosEvent(), FlowProbeSetPos);

        // Exactly the size of MenuWindow: the frame adds no fields of its own and is loaded
        // straight into the window's members.
        gFrameType = QTask_NewQTaskType("TestFrame", sizeof(MenuWindow), MenuWindow_GetQTaskType(), 0);
        gFrameList = ParameterList_New(8);
        // The spacing fields are read as 16-bit parameters, so a task file can give them any value
        // from -32768 to 32767 and keep the sign.
        const int32_t i32 = Level_GetParameterTypeint32(), i16 = Level_GetParameterTypeint16();
        struct Field {
            size_t nOffset;
            int32_t nType;
            const char* zLabel;
        };
        // One entry per parameter, with the offset into MenuWindow where the loaded value lands.
        // The labels must match those declared in the task file of the spacing test.
        // ParameterList_AddParameter returns the list to keep using, so gFrameList is reassigned
        // each time.
        for (const Field& f : {Field{offsetof(MenuWindow, nXPos), i32, "X-Pos"},
                               Field{offsetof(MenuWindow, nYPos), i32, "Y-Pos"},
                               Field{offsetof(MenuWindow, nWidth), i32, "Width"},
                               Field{offsetof(MenuWindow, nHeight), i32, "Height"},
                               Field{offsetof(MenuWindow, eLineUpMode), i32, "LineUpMode"},
                               Field{offsetof(MenuWindow, nXSpacing), i16, "X-Spacing"},
                               Field{offsetof(MenuWindow, nYSpacing), i16, "Y-Spacing"}})
            gFrameList = ParameterList_AddParameter(gFrameList, static_cast<int32_t>(f.nOffset), f.nType, f.zLabel,
                                                    PARAMETERLIST_FLAG_SAVED, nullptr);
        QTask_LinkQTaskEventHandlerFn(gFrameType, ParameterList_GetGetParameterListQTaskEvent(), FrameGetList);
        QTask_LinkQTaskEventHandlerFn(gFrameType, QTASK_EVENT_CREATE, FrameCreate);
        QTask_LinkQTaskEventHandlerFn(gFrameType, ParameterList_GetUpdateInternalDataQTaskEvent(), FrameUpdate);
        Level_SetQTaskTypeSaved(gFrameType);
    }
    // The manager goes first, then the types in reverse order of registration. A type the close
    // test already deleted is undefined and is skipped.
    void TearDown() override {
        QTask_Delete(manager_);
        for (QTaskType t : {gFrameType, gFlowProbeType, gProbeType})
            if (t != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(t);
        ParameterList_Delete(gFrameList);
        gFrameList = nullptr;
        // The panel test installs a DisplayMode that lives on its own stack. Clearing it here
        // stops later tests from using that address.
        Display_SetActiveModeForTest(nullptr);
        ChainFixture::TearDown();
    }

    // Creates a plain menu window with the given geometry. A null manager argument makes the
    // window look for its manager up the parent chain, so a window made under manager_ gets
    // manager_.
    static MenuWindow* Window(QTask* parent, int32_t x, int32_t y, int32_t w, int32_t h) {
        auto* win = reinterpret_cast<MenuWindow*>(MenuWindow_New(parent, nullptr));
        win->nXPos = x;
        win->nYPos = y;
        win->nWidth = w;
        win->nHeight = h;
        return win;
    }
    // Sets both probe fields explicitly, so no probe deletes another task unless a test asks it
    // to.
    ProbeWindow* Probe(QTask* parent, int32_t id) {
        auto* p = reinterpret_cast<ProbeWindow*>(QTask_NewFn(parent, gProbeType, nullptr));
        p->nId = id;
        p->ptVictim = nullptr;
        return p;
    }
    // Formatting one window lays out its children and then formats each of them, as the task-file
    // test shows with a grandchild placed after its parent moved.
    static void Format(MenuWindow* w) {
        QTask_TriggerQTaskEventNoContext(&w->tQTask, MenuWindow_GetFormatEvent());
    }

    QTaskType managerType_ = QTASK_TYPE_UNDEFINED;
    QTask* manager_ = nullptr;
};

struct Pos {
    int32_t x, y;
};

// Each case builds a parent at (10, 20) with three children of heights 10, 20 and 30. Vertical top
// with spacing 4 gives y = 20 + 4 = 24, then 24 + 10 + 4 = 38, then 38 + 20 + 4 = 62. Centring
// gives the gap (150 − 60) / 4 = 22, so y = 42, 74, 116. Bottom works back from 170: 170 − 4 − 30
// = 136, 112, 98. Fill-out pins the first and last children and shares (150 − 8 − 60) / 2 = 41
// between them, so the middle child sits at 24 + 10 + 41 = 75.
TEST_F(MenuWindowTest, LineUpPlacesTheChildrenByTheModesFormulas) {
    struct Size {
        int32_t w, h;
    };
    const std::vector<Size> three = {{30, 10}, {40, 20}, {50, 30}};
    // eMode is the numeric line-up mode. Modes 1, 2, 3 and 7 flow vertically, 4, 5, 6 and 8
    // horizontally, 0 places no flow, and 9 is outside the known modes.
    struct Case {
        const char* zName;
        int32_t eMode, nSpacing, nParentWidth, nParentHeight;
        int32_t eChildAlign;  // both alignments of every child
        std::vector<Size> children;
        std::vector<Pos> expected;
        bool hasFlowProbe;  // a last child that answers no size query
        Pos probeNext;  // the flow start it saw
    };
    // Parent at (10, 20); the children start at (1, 2), (3, 4), (5, 6). With
    // centring, a vertical line-up leaves x at 10 + (200 - w) / 2 and a
    // horizontal one y at 20 + (150 - h) / 2.
    const Case cases[] = {
        {"vert top", 1, 4, 200, 150, 1, three, {{95, 24}, {90, 38}, {85, 62}}, false, {}},
        {"vert top, negative spacing", 1, -4, 200, 150, 1, three, {{95, 16}, {90, 22}, {85, 38}}, false, {}},
        {"vert centre", 2, 4, 200, 150, 1, three, {{95, 42}, {90, 74}, {85, 116}}, false, {}},
        {"vert centre, too small: gap -11/4 is -2", 2, 4, 200, 49, 1, three, {{95, 18}, {90, 26}, {85, 44}}, false,
         {}},
        {"vert bottom", 3, 4, 200, 150, 1, three, {{95, 98}, {90, 112}, {85, 136}}, false, {}},
        {"vert bottom, negative spacing", 3, -4, 200, 150, 1, three, {{95, 122}, {90, 128}, {85, 144}}, false, {}},
        {"hor left", 4, 4, 200, 150, 1, three, {{14, 90}, {48, 85}, {92, 80}}, false, {}},
        {"hor left, negative spacing", 4, -4, 200, 150, 1, three, {{6, 90}, {32, 85}, {68, 80}}, false, {}},
        {"hor centre", 5, 4, 200, 150, 1, three, {{30, 90}, {80, 85}, {140, 80}}, false, {}},
        {"hor right", 6, 4, 200, 150, 1, three, {{78, 90}, {112, 85}, {156, 80}}, false, {}},
        {"hor right, negative spacing", 6, -4, 200, 150, 1, three, {{102, 90}, {128, 85}, {164, 80}}, false, {}},
        {"vert fillout", 7, 4, 200, 150, 1, three, {{95, 24}, {90, 75}, {85, 136}}, false, {}},
        {"vert fillout, negative spacing", 7, -4, 200, 150, 1, three, {{95, 16}, {90, 75}, {85, 144}}, false, {}},
        {"hor fillout", 8, 4, 200, 150, 1, three, {{14, 90}, {80, 85}, {156, 80}}, false, {}},
        {"hor fillout, negative spacing", 8, -4, 200, 150, 1, three, {{6, 90}, {80, 85}, {164, 80}}, false, {}},
        {"vert fillout, one child: divides by 1", 7, 4, 200, 150, 1, {{30, 10}}, {{95, 24}}, false, {}},
        {"vert centre, no sized child: flow starts at y + h", 2, 4, 200, 150, 0, {}, {}, true, {0, 170}},
        {"vert top: the unsized child follows the sized ones", 1, 4, 200, 150, 0, {{30, 10}}, {{1, 24}}, true,
         {0, 38}},
        // No line-up: centring halves by arithmetic shift, (25 - 30) >> 1 = -3.
        {"none, centred in a narrow parent", 0, 4, 25, 150, 1, three, {{7, 90}, {2, 85}, {-3, 80}}, true, {0, 0}},
        {"none, not aligned", 0, 4, 200, 150, 0, three, {{1, 2}, {3, 4}, {5, 6}}, false, {}},
        {"mode 9 places nothing", 9, 4, 200, 150, 0, three, {{1, 2}, {3, 4}, {5, 6}}, true, {0, 0}},
    };
    // Every case starts from a new parent under manager_ and deletes it at the end, so no case
    // sees another case's windows.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zName);
        MenuWindow* parent = Window(manager_, 10, 20, c.nParentWidth, c.nParentHeight);
        parent->eLineUpMode = c.eMode;
        parent->nXSpacing = parent->nYSpacing = c.nSpacing;
        std::vector<MenuWindow*> kids;
        for (size_t i = 0; i < c.children.size(); ++i) {
            const int32_t k = static_cast<int32_t>(i);
            // Child i starts at (1 + 2i, 2 + 2i). Any coordinate that layout leaves alone
            // therefore stays recognisable in the expected values.
            MenuWindow* child = Window(&parent->tQTask, 1 + 2 * k, 2 + 2 * k, c.children[i].w, c.children[i].h);
            child->eAlignmentMode = child->eVerticalAlignmentMode = c.eChildAlign;
            kids.push_back(child);
        }
        FlowProbe* probe = nullptr;
        // The flow probe is created last, so it is the parent's last child and sees the flow left
        // behind by all the sized children.
        if (c.hasFlowProbe) probe = reinterpret_cast<FlowProbe*>(QTask_NewFn(&parent->tQTask, gFlowProbeType, nullptr));
        Format(parent);
        // Guards the indexing below against a case whose expected list is a different length from
        // its children.
        ASSERT_EQ(kids.size(), c.expected.size());
        for (size_t i = 0; i < kids.size(); ++i) {
            EXPECT_EQ(kids[i]->nXPos, c.expected[i].x) << "child " << i;
            EXPECT_EQ(kids[i]->nYPos, c.expected[i].y) << "child " << i;
        }
        if (probe) {
            // Only the vertical modes set isFlowY. No mode sets isFlowX in these cases, not even
            // the horizontal ones.
            const bool vertical = c.eMode == 1 || c.eMode == 2 || c.eMode == 3 || c.eMode == 7;
            EXPECT_EQ(probe->tSeen.isFlowY, vertical ? 1 : 0);
            EXPECT_EQ(probe->tSeen.isFlowX, 0);
            EXPECT_EQ(probe->tSeen.nNextX, c.probeNext.x);
            EXPECT_EQ(probe->tSeen.nNextY, c.probeNext.y);
            EXPECT_EQ(probe->tSeen.ptParent, parent);
            // isPlaced is 1 exactly when a sized child came before the probe, even in mode 0 and
            // mode 9, where no flow is computed and nNext stays (0, 0).
            EXPECT_EQ(probe->tSeen.isPlaced, kids.empty() ? 0 : 1);
        }
        MenuWindow_Delete(&parent->tQTask);
    }
}

TEST_F(MenuWindowTest, ATaskFileSpacingOfMinusFourLaysOutAsMinusFour) {
    // An outer column with spacing -4 holding a column that lays out its own
    // child: formatting runs down the whole tree.
    vaq2test::WriteFile(dir_.file("menu.qsc"),
                        "Task_DeclareParameters(\"TestFrame\", \"X-Pos\", \"Int32\", \"Y-Pos\", \"Int32\", "
                        "\"Width\", \"Int32\", \"Height\", \"Int32\", \"LineUpMode\", \"Int32\", "
                        "\"X-Spacing\", \"Int16\", \"Y-Spacing\", \"Int16\");\n"
                        "Task_New(-1, \"TestFrame\", \"\", 10, 20, 100, 200, LINEUPMODE_VERT_TOP, 4, -4,\n"
                        "  Task_New(-1, \"TestFrame\", \"\", 0, 0, 30, 10, LINEUPMODE_VERT_TOP, 4, 2,\n"
                        "    Task_New(-1, \"TestFrame\", \"\", 0, 0, 5, 3, 0, 4, 4)),\n"
                        "  Task_New(-1, \"TestFrame\", \"\", 0, 0, 30, 10, 0, -32768, 32767));\n");
    // The arguments to Task_New follow the declared order: X-Pos, Y-Pos, Width, Height,
    // LineUpMode, X-Spacing, Y-Spacing. Any further Task_New calls become children, so the outer
    // frame holds a column with a 5 × 3 child and then a second frame.
    auto* outer = reinterpret_cast<MenuWindow*>(Level_LoadQTask(manager_, "menu.qsc", 0));
    ASSERT_NE(outer, nullptr);
    // The 16-bit spacing arrives with its sign kept in the window's field.
    EXPECT_EQ(outer->nYSpacing, -4);
    EXPECT_EQ(outer->nXSpacing, 4);
    EXPECT_EQ(outer->eLineUpMode, MENUWINDOW_LINEUP_VERT_TOP);
    auto* first = reinterpret_cast<MenuWindow*>(QTask_GetFirstChild(&outer->tQTask));
    ASSERT_NE(first, nullptr);
    auto* second = reinterpret_cast<MenuWindow*>(QTask_GetNextSibling(&first->tQTask));
    auto* grandchild = reinterpret_cast<MenuWindow*>(QTask_GetFirstChild(&first->tQTask));
    ASSERT_NE(second, nullptr);
    ASSERT_NE(grandchild, nullptr);
    // The two ends of the Int16 range are read back unchanged.
    EXPECT_EQ(second->nXSpacing, -32768);
    EXPECT_EQ(second->nYSpacing, 32767);
    // Built under the manager, every window found it.
    for (const MenuWindow* w : {outer, first, second, grandchild}) EXPECT_EQ(w->ptMenuManager, manager_);

    Format(outer);
    EXPECT_EQ(first->nYPos, 16);  // 20 - 4
    EXPECT_EQ(second->nYPos, 22);  // 16 - 4 + 10
    EXPECT_EQ(grandchild->nYPos, 18);  // 16 + 2, laid out after its parent moved
    EXPECT_EQ(first->nXPos, 0);  // not aligned: a vertical line-up leaves x alone
}

// The window covers x from 100 to 150 and y from 100 to 120, with the manager's input record as
// the input.
TEST_F(MenuWindowTest, HitTestTurnsTheInputRecordIntoHoverPressAndClick) {
    MenuWindow* w = Window(manager_, 100, 100, 50, 20);
    ASSERT_EQ(w->ptMenuManager, manager_);
    struct Step {
        const char* zName;
        uint8_t isDown, isPressed, isReleased, isActivated, isMoved;
        int32_t nX, nY;
        uint8_t isPrevHovered, isHovered, isPressedAfter, isClicked;
    };
    // One sequence: each step starts from the flags the previous one left.
    const Step steps[] = {
        {"moved onto the left edge: outside", 0, 0, 0, 0, 1, 100, 110, 0, 0, 0, 0},
        {"moved onto the top edge: outside", 0, 0, 0, 0, 1, 120, 100, 0, 0, 0, 0},
        {"moved inside, by the far corner", 0, 0, 0, 0, 1, 149, 119, 0, 1, 0, 0},
        {"a resting mouse hovers nothing", 0, 0, 0, 0, 0, 120, 110, 1, 0, 0, 0},
        {"moved onto the right edge: outside", 0, 0, 0, 0, 1, 150, 110, 0, 0, 0, 0},
        {"pressed outside", 1, 1, 0, 0, 0, 10, 10, 0, 0, 0, 0},
        {"held, moved over the window", 1, 0, 0, 0, 1, 120, 110, 0, 0, 0, 0},
        {"released over it: no click", 0, 0, 1, 0, 0, 120, 110, 0, 1, 0, 0},
        {"pressed inside", 1, 1, 0, 0, 0, 120, 110, 1, 1, 1, 0},
        {"held, moved out", 1, 0, 0, 0, 1, 10, 10, 1, 0, 1, 0},
        {"held, back in", 1, 0, 0, 0, 1, 121, 111, 0, 1, 1, 0},
        {"released inside: a click", 0, 0, 1, 0, 0, 121, 111, 1, 1, 0, 1},
        {"the click lasts one test", 0, 0, 0, 0, 1, 122, 111, 1, 1, 0, 0},
        {"moved away", 0, 0, 0, 0, 1, 10, 10, 1, 0, 0, 0},
        {"the activation run counts as hovered before", 0, 0, 0, 1, 0, 10, 10, 1, 0, 0, 0},
        {"after it, not hovered before", 0, 0, 0, 0, 0, 10, 10, 0, 0, 0, 0},
    };
    MenuInputContext* in = MenuManager_GetInputContext(manager_);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.zName);
        *in = MenuInputContext{s.isDown, s.isPressed, s.isReleased, s.isActivated, 0, 0, s.nX, s.nY};
        // The hit test reads movement from the manager's cursor, so isMoved is set there rather
        // than in the input record.
        reinterpret_cast<Cursor*>(reinterpret_cast<MenuManager*>(manager_)->ptCursor)->isMoved = s.isMoved;
        // Both start at -1 so the checks below show whether the hit test wrote them. In every step
        // it writes the input position.
        int32_t x = -1, y = -1;
        MenuWindow_HitTest(&w->tQTask, w->nXPos, w->nYPos, w->nWidth, w->nHeight, &x, &y);
        EXPECT_EQ(w->isPrevHovered, s.isPrevHovered);
        EXPECT_EQ(w->isHovered, s.isHovered);
        EXPECT_EQ(w->isPressed, s.isPressedAfter);
        EXPECT_EQ(w->isClicked, s.isClicked);
        EXPECT_EQ(x, s.nX);
        EXPECT_EQ(y, s.nY);
    }

    // Without a manager a window stays inert and nothing is written out.
    MenuWindow* loose = Window(nullptr, 100, 100, 50, 20);
    // Created with no parent and no explicit manager, so the upward walk finds nothing.
    EXPECT_EQ(loose->ptMenuManager, nullptr);
    *in = MenuInputContext{1, 1, 0, 1, 0, 0, 120, 110};
    int32_t x = -1;
    // With no manager, the call leaves x at -1 and changes no flag, even for a press over the
    // window. The y pointer is null here.
    MenuWindow_HitTest(&loose->tQTask, 100, 100, 50, 20, &x, nullptr);
    EXPECT_EQ(x, -1);
    EXPECT_EQ(loose->isPressed + loose->isHovered + loose->isPrevHovered + loose->isClicked, 0);
    MenuWindow_Delete(&loose->tQTask);

    // An explicit manager wins over the walk.
    QTask* other = QTask_NewFn(nullptr, managerType_, nullptr);
    // The second argument names the manager directly, and the window takes it instead of manager_
    // above it.
    MenuWindow* given = reinterpret_cast<MenuWindow*>(MenuWindow_New(manager_, other));
    EXPECT_EQ(given->ptMenuManager, other);
    QTask_Delete(other);
}

TEST_F(MenuWindowTest, ThePanelIsAnOutlineAndAFillInScreenSpace) {
    DisplayMode mode{};
    mode.nWidth = 800;
    mode.nHeight = 600;
    // The test installs a local mode; TearDown clears it before this stack frame is gone.
    Display_SetActiveModeForTest(&mode);
    striptest::StripRecorder recorder;
    // Menu (0, 0) is screen (80, 60) on 800 x 600.
    MenuWindow* w = Window(manager_, 0, 0, 100, 40);
    struct Case {
        const char* zName;
        float fFill, fAlpha;
        int32_t isHighlighted;
        float fOutlineAlpha, fRed, fGreen;
        int32_t nOutlineFlags;
    };
    // The outline's alpha flag is dropped only at an outline alpha of exactly 1.0, while 0.99
    // keeps it. In the plain case the outline alpha 0.32 equals 0.8 × 0.4.
    const Case cases[] = {
        {"plain", 0.5f, 0.8f, 0, 0.32f, 0.4f, 0.6f, QVERTEX_FLAG_ALPHA},
        {"highlighted, opaque: no alpha flag", 0.5f, 1.0f, 1, 1.0f, 0.9f, 0.9f, 0},
        {"highlighted at 0.99 keeps the flag", 0.5f, 0.99f, 1, 0.99f, 0.9f, 0.9f, QVERTEX_FLAG_ALPHA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zName);
        striptest::gStrips.clear();
        // Draws two strips, recorded into striptest::gStrips in order: first the outline, then the
        // fill.
        MenuWindow_DrawBorder(&w->tQTask, c.fFill, c.fAlpha, c.isHighlighted);
        ASSERT_EQ(striptest::gStrips.size(), 2u);
        const striptest::Strip& outline = striptest::gStrips[0];
        EXPECT_EQ(outline.nFlags, c.nOutlineFlags);
        EXPECT_EQ(outline.nList, 0);
        // A closed loop of five vertices. It starts one pixel inside the top-left corner at (81,
        // 61) and reaches 80 + 100 and 60 + 40 on the far sides.
        const Pos corners[5] = {{81, 61}, {180, 61}, {180, 100}, {81, 100}, {81, 61}};
        ASSERT_EQ(outline.atVertex.size(), 5u);
        for (int32_t i = 0; i < 5; ++i) {
            const QVertex& v = outline.atVertex[static_cast<size_t>(i)];
            EXPECT_FLOAT_EQ(v.fX, static_cast<float>(corners[i].x)) << i;
            EXPECT_FLOAT_EQ(v.fY, static_cast<float>(corners[i].y)) << i;
            EXPECT_FLOAT_EQ(v.fZ, 1.0f);
            EXPECT_FLOAT_EQ(v.fAlpha, c.fOutlineAlpha);
            EXPECT_FLOAT_EQ(v.fRed, c.fRed);
            EXPECT_FLOAT_EQ(v.fGreen, c.fGreen);
            EXPECT_FLOAT_EQ(v.fBlue, 1.0f);
        }
        const striptest::Strip& fill = striptest::gStrips[1];
        EXPECT_EQ(fill.nFlags, QVERTEX_FLAG_ALPHA);
        ASSERT_FALSE(fill.atVertex.empty());
        // The fill starts at the window's corner itself, not inset like the outline.
        EXPECT_FLOAT_EQ(fill.atVertex[0].fX, 80.0f);
        EXPECT_FLOAT_EQ(fill.atVertex[0].fY, 60.0f);
        // The fill's alpha is fill × alpha × 0.9; in the plain case that is 0.5 × 0.8 × 0.9 =
        // 0.36. The fill is black.
        EXPECT_FLOAT_EQ(fill.atVertex[0].fAlpha, c.fFill * c.fAlpha * 0.9f);
        EXPECT_FLOAT_EQ(fill.atVertex[0].fRed + fill.atVertex[0].fGreen + fill.atVertex[0].fBlue, 0.0f);
    }
}

// The walk is depth first in creation order. Probe 11 is logged between 1 and 2 because probe 1
// logs before its base handler passes the event to its own child.
TEST_F(MenuWindowTest, EventsPassDownInChildOrderThroughTheBaseHandler) {
    MenuWindow* top = Window(manager_, 0, 0, 10, 10);
    ProbeWindow* a = Probe(&top->tQTask, 1);
    ProbeWindow* b = Probe(&top->tQTask, 2);
    Probe(&top->tQTask, 3);
    Probe(&a->tWindow.tQTask, 11);  // reached through a's call of the base handler
    Window(&top->tQTask, 0, 0, 1, 1);  // a plain window between passes it on to nobody
    struct Case {
        QTaskEvent eEvent;
        const char* zPrefix;
    };
    const Case cases[] = {
        {Screen_GetDrawQTaskEvent(), "draw"},
        {MenuWindow_GetInitDataEvent(), "init"},
        {MenuWindow_GetChangeDataEvent(), "change"},
        {MenuWindow_GetChangeLanguageEvent(), "language"},
    };
    for (const Case& c : cases) {
        gLog.clear();
        QTask_TriggerQTaskEventNoContext(&top->tQTask, c.eEvent);
        const std::string p = c.zPrefix;
        // The plain window, created last, logs nothing and adds nothing after "3".
        EXPECT_EQ(gLog, (std::vector<std::string>{p + "1", p + "11", p + "2", p + "3"}));
    }
    // A child that deletes its next sibling while running: the walk goes on
    // with the one after.
    a->ptVictim = &b->tWindow.tQTask;
    gLog.clear();
    QTask_TriggerQTaskEventNoContext(&top->tQTask, QTASK_EVENT_RUN);
    EXPECT_EQ(gLog, (std::vector<std::string>{"run1", "run11", "run3"}));
    // After the run, the protected task stack is expected to be empty.
    EXPECT_TRUE(QTask_isProtectedQTaskStackEmpty());
}

TEST_F(MenuWindowTest, AnEventAskedForBeforeOpenKeepsItsIdAndCloseRemovesTheConstants) {
    // The test types derive from the menu window type, so they are deleted before the module
    // closes. They are then marked undefined so TearDown skips them.
    for (QTaskType t : {gFrameType, gFlowProbeType, gProbeType}) QTask_DeleteQTaskType(t);
    gFrameType = gFlowProbeType = gProbeType = QTASK_TYPE_UNDEFINED;
    Symbol* symbol = nullptr;
    // While the module is open, the line-up constants are known as script symbols; closing removes
    // both the line-up and the alignment constants.
    EXPECT_NE(Symbol_Find("LINEUPMODE_HOR_FILLOUT", &symbol), nullptr);
    MenuWindow_Close();
    EXPECT_EQ(MenuWindow_GetQTaskType(), QTASK_TYPE_UNDEFINED);
    EXPECT_EQ(Symbol_Find("LINEUPMODE_HOR_FILLOUT", &symbol), nullptr);
    EXPECT_EQ(Symbol_Find("ALIGNMODE_LEFT", &symbol), nullptr);

    // An event id asked for while the module is closed is non-null. Reopening keeps that same id
    // and links a handler for it on the new window type.
    const QTaskEvent early = MenuWindow_GetChangeDataEvent();
    ASSERT_NE(early, QTASK_EVENT_NULL);
    MenuWindow_Open();
    EXPECT_EQ(MenuWindow_GetChangeDataEvent(), early);
    EXPECT_NE(QTask_GetHandler(early, MenuWindow_GetQTaskType()).pfNoContext, nullptr);
    EXPECT_NE(Symbol_Find("ALIGNMODE_LEFT", &symbol), nullptr);
}

}  // namespace
