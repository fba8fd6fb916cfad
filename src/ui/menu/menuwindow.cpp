/*
 * Implements the menu window task type: Open registers the type, its events and the script
 * constants for the line-up and alignment modes, and Close undoes all of it. Format first asks
 * each child for its size through GetSizeEvent. It then works out a start and a gap on one axis
 * from the line-up mode and sends one shared layout context to every child with SetPosEvent. Each
 * child places itself and advances the running position, and then Format is re-sent to the
 * children so every subtree lays itself out. Event ids are made on first request and cached in the
 * module record. Hit testing and border drawing read the manager's input record and map menu space
 * to display pixels.
 */
#include "ui/menu/menuwindow.h"

#include <bit>

#include "level/level.h"
#include "level/parameterlist.h"
#include "presentation/display.h"
#include "presentation/qsprite.h"
#include "presentation/qvertex.h"
#include "presentation/rendermode.h"
#include "presentation/screen.h"
#include "script/symbol.h"
#include "ui/menu/menumanager.h"

// Task files write the 16-bit spacing parameters into the low half of the
// 32-bit fields.
static_assert(std::endian::native == std::endian::little);

namespace {

// Half the menu space's size. DrawBorder adds a position to half the display and subtracts these,
// so on a 1280-wide display menu x 0 lands at pixel 640 - 320 = 320.
constexpr int32_t MENU_SPACE_HALF_WIDTH = 320;
constexpr int32_t MENU_SPACE_HALF_HEIGHT = 240;
// Create gives both axes this spacing. The top, bottom and fill-out line-ups use it as the margin
// from the window's edge, and top and bottom also use it as the gap between children.
constexpr int32_t MENUWINDOW_DEFAULT_SPACING = 4;

// Indexes both the name table and the cached ids in the module record, so its order must match
// MenuWindow_atEventName. EVENT_COUNT sizes both arrays.
enum MenuWindowEvent : int32_t {
    EVENT_FORMAT,
    EVENT_SET_POS,
    EVENT_GET_SIZE,
    EVENT_INIT_DATA,
    EVENT_CHANGE_DATA,
    EVENT_CHANGE_LANGUAGE,
    EVENT_COUNT
};

// hasContext picks the creation call: SetPosEvent carries a MenuLayoutContext and GetSizeEvent a
// MenuSizeReply, while the others carry no pointer.
struct EventName {
    const char* zName;
    uint8_t hasContext;
};
constexpr EventName MenuWindow_atEventName[EVENT_COUNT] = {
    {"FormatEvent", 0},     {"SetPosEvent", 1},      {"GetSizeEvent", 1},
    {"InitDataEvent", 0},   {"ChangeDataEvent", 0},  {"ChangeLanguageEvent", 0},
};

struct MenuWindowConstant {
    const char* zName;
    int32_t nValue;
};
// Registered as script constants at open and removed at close, so task scripts can set the mode
// fields by name.
constexpr MenuWindowConstant MenuWindow_atConstant[] = {
    {"LINEUPMODE_NONE", MENUWINDOW_LINEUP_NONE},
    {"LINEUPMODE_VERT_TOP", MENUWINDOW_LINEUP_VERT_TOP},
    {"LINEUPMODE_VERT_CENTRE", MENUWINDOW_LINEUP_VERT_CENTRE},
    {"LINEUPMODE_VERT_BOTTOM", MENUWINDOW_LINEUP_VERT_BOTTOM},
    {"LINEUPMODE_HOR_LEFT", MENUWINDOW_LINEUP_HOR_LEFT},
    {"LINEUPMODE_HOR_CENTRE", MENUWINDOW_LINEUP_HOR_CENTRE},
    {"LINEUPMODE_HOR_RIGHT", MENUWINDOW_LINEUP_HOR_RIGHT},
    {"LINEUPMODE_VERT_FILLOUT", MENUWINDOW_LINEUP_VERT_FILLOUT},
    {"LINEUPMODE_HOR_FILLOUT", MENUWINDOW_LINEUP_HOR_FILLOUT},
    {"ALIGNMODE_NONE", MENUWINDOW_ALIGN_NONE},
    {"ALIGNMODE_CENTRE", MENUWINDOW_ALIGN_CENTRE},
    {"ALIGNMODE_LEFT", MENUWINDOW_ALIGN_LEFT},
};

struct MenuWindowModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    QTaskEvent aeEvent[EVENT_COUNT] = {QTASK_EVENT_NULL, QTASK_EVENT_NULL, QTASK_EVENT_NULL,
                                       QTASK_EVENT_NULL, QTASK_EVENT_NULL, QTASK_EVENT_NULL};
};
MenuWindowModule MenuWindow_t;

// Works because tQTask is the first member of MenuWindow, so the task pointer and the window share
// an address.
MenuWindow* AsWindow(QTask* task) { return reinterpret_cast<MenuWindow*>(task); }

// Made on first request so that modules opened earlier can link to it.
QTaskEvent Event(MenuWindowEvent e) {
    QTaskEvent& id = MenuWindow_t.aeEvent[e];
    if (id == QTASK_EVENT_NULL) {
        // Before open no type exists, so an early event is owned by the base task type. The id is
        // then kept, and open's own pass leaves it alone.
        const QTaskType owner =
            MenuWindow_t.eType != QTASK_TYPE_UNDEFINED ? MenuWindow_t.eType : QTask_GetBaseQTaskType();
        const EventName& n = MenuWindow_atEventName[e];
        id = n.hasContext ? QTask_NewQTaskEventFn(owner, n.zName) : QTask_NewQTaskEventNoContextFn(owner, n.zName);
    }
    return id;
}

// Layout sums and positions come from task files: computed wide and stored
// with 32-bit wrap-around rather than overflowing.
int32_t Wrap(int64_t v) { return static_cast<int32_t>(v); }

// Arithmetic halving, as the layout and the menu-space offset use it.
int32_t Half(int64_t v) { return Wrap(v >> 1); }

// ---- Handlers ----

void* Create(QTask* task, void* context) {
    MenuWindow* w = AsWindow(task);
    w->nXPos = 0;
    w->nYPos = 0;
    w->nWidth = 0;
    w->nHeight = 0;
    w->nXSpacing = MENUWINDOW_DEFAULT_SPACING;
    w->nYSpacing = MENUWINDOW_DEFAULT_SPACING;
    w->eLineUpMode = MENUWINDOW_LINEUP_NONE;
    w->eAlignmentMode = MENUWINDOW_ALIGN_NONE;
    w->eVerticalAlignmentMode = MENUWINDOW_ALIGN_NONE;
    w->isPrevHovered = w->isHovered = w->isPressed = w->isClicked = 0;
    w->isSelectable = w->isSelected = w->isTabStop = w->isTabActive = 0;
    w->nKey = 0;
    // MenuWindow_New passes the manager as the creation context. Without one, the nearest ancestor
    // of exactly the manager type is used, which may be null.
    w->ptMenuManager = context ? static_cast<QTask*>(context) : MenuWindow_FindMenuManager(task);
    return nullptr;
}

void* UpdateInternalData(QTask* task, void* context) {
    MenuWindow* w = AsWindow(task);
    // The spacing parameters write 16 bits; -4 must lay out as -4.
    w->nXSpacing = static_cast<int16_t>(w->nXSpacing);
    w->nYSpacing = static_cast<int16_t>(w->nYSpacing);
    // The context points at a loading flag: a nonzero flag skips the reformat, and a null context
    // counts as not loading.
    const int32_t* isLoading = static_cast<const int32_t*>(context);
    if (isLoading && *isLoading) return nullptr;
    // Reformatting the manager's active screen makes a changed size, spacing or mode take effect
    // at once.
    if (w->ptMenuManager) MenuManager_FormatActiveScreen(w->ptMenuManager);
    return nullptr;
}

// Runs on each child of a formatting window, all sharing one context. On a flowing axis the child
// takes the running position and pushes it past itself. Otherwise it aligns to the parent, or
// keeps its position when there is no mode or no parent.
void* SetPos(QTask* task, void* context) {
    MenuWindow* c = AsWindow(task);
    auto* k = static_cast<MenuLayoutContext*>(context);
    const MenuWindow* p = k->ptParent;
    if (k->isFlowX) {
        c->nXPos = k->nNextX;
        // Example: next 14, gap 4, width 50 puts this child at 14 and the next one at 68.
        k->nNextX = Wrap(int64_t{k->nNextX} + k->nGapX + c->nWidth);
    } else if (c->eAlignmentMode == MENUWINDOW_ALIGN_CENTRE && p) {
        // Example: parent x 100 and width 200 with child width 50 gives 100 + 75 = 175. A wider
        // child gets a negative half and sticks out on both sides.
        c->nXPos = Wrap(p->nXPos + int64_t{Half(int64_t{p->nWidth} - c->nWidth)});
    } else if (c->eAlignmentMode == MENUWINDOW_ALIGN_LEFT && p) {
        c->nXPos = p->nXPos;
    }
    if (k->isFlowY) {
        c->nYPos = k->nNextY;
        k->nNextY = Wrap(int64_t{k->nNextY} + k->nGapY + c->nHeight);
    } else if (c->eVerticalAlignmentMode == MENUWINDOW_ALIGN_CENTRE && p) {
        c->nYPos = Wrap(p->nYPos + int64_t{Half(int64_t{p->nHeight} - c->nHeight)});
    }
    k->isPlaced = 1;
    return nullptr;
}

void* GetSize(QTask* task, void* context) {
    const MenuWindow* w = AsWindow(task);
    auto* reply = static_cast<MenuSizeReply*>(context);
    // Children without this handler leave the zeroed reply unanswered, so Format leaves them out
    // of the sums and the count.
    reply->isAnswered = 1;
    reply->nWidth = w->nWidth;
    reply->nHeight = w->nHeight;
    return nullptr;
}

// Start, gap and flow of one axis of a line-up. `size` is the window's extent
// on the axis, `sum` the children's, n the number of sized children.
struct Flow {
    int32_t nNext;
    int32_t nGap;
};
// mode is the rule from Format's table, not the line-up mode itself; any value above 2 means fill
// out.
Flow LineUp(int32_t mode, int32_t origin, int32_t size, int32_t spacing, int64_t sum, int64_t n) {
    const int64_t o = origin, s = size, sp = spacing;
    switch (mode) {
        case 0:  // top / left
            // Example: origin 10 and spacing 4 put the first child at 14, with 4 between children.
            return Flow{Wrap(o + sp), spacing};
        case 1: {  // centre
            // Gives equal gaps before, between and after the children: size 100, sum 70, n 2 gives
            // gap 10. With n 0 it divides by 1, and a sum larger than the size gives a negative
            // gap.
            const int32_t gap = Wrap((s - sum) / (n + 1));
            return Flow{Wrap(o + gap), gap};
        }
        case 2:  // bottom / right
            // Starts so the last child ends one spacing short of the far edge: origin 0, size 100,
            // spacing 4, n 2, sum 60 starts at 32 and ends at 32 + 60 + 4 = 96.
            return Flow{Wrap(o + s - (sp * n + sum)), spacing};
        default: {  // fill out
            // The divisor is n - 1 with a floor of 1, so zero or one child never divides by zero.
            // Size 100, spacing 4, sum 60, n 3 gives (100 - 8 - 60) / 2 = 16, and the last child
            // ends at 96.
            const int64_t between = n - 1 > 1 ? n - 1 : 1;
            return Flow{Wrap(o + sp), Wrap((s - 2 * sp - sum) / between)};
        }
    }
}

void* Format(QTask* task) {
    MenuWindow* w = AsWindow(task);
    // Zeroed so that neither axis flows unless the mode sets one; with no line-up the children
    // only align.
    MenuLayoutContext k{};
    k.ptParent = w;
    const int32_t mode = w->eLineUpMode;
    if (mode >= MENUWINDOW_LINEUP_VERT_TOP && mode <= MENUWINDOW_LINEUP_HOR_FILLOUT) {
        int64_t widthSum = 0, heightSum = 0, n = 0;
        const QTaskEvent getSize = Event(EVENT_GET_SIZE);
        for (QTask* c = QTask_GetFirstChild(task); c; c = QTask_GetNextSibling(c)) {
            MenuSizeReply reply{};
            QTask_TriggerQTaskEvent(c, getSize, &reply);
            if (!reply.isAnswered) continue;
            widthSum += reply.nWidth;
            heightSum += reply.nHeight;
            ++n;
        }
        // By mode (0 is no line-up): the rule on its axis, 0 top or left, 1 centre,
        // 2 bottom or right, 3 fill out.
        struct Rule {
            int32_t nRule;
            bool isVertical;
        };
        // Indexed by the mode directly. Entry 0 is never read, because the range check above keeps
        // LINEUP_NONE out.
        static constexpr Rule kRules[] = {{0, true},  {0, true},  {1, true},  {2, true}, {0, false},
                                          {1, false}, {2, false}, {3, true},  {3, false}};
        const int32_t rule = kRules[mode].nRule;
        const bool vertical = kRules[mode].isVertical;
        if (vertical) {
            const Flow f = LineUp(rule, w->nYPos, w->nHeight, w->nYSpacing, heightSum, n);
            k.nNextY = f.nNext;
            k.nGapY = f.nGap;
            k.isFlowY = 1;
        } else {
            const Flow f = LineUp(rule, w->nXPos, w->nWidth, w->nXSpacing, widthSum, n);
            k.nNextX = f.nNext;
            k.nGapX = f.nGap;
            k.isFlowX = 1;
        }
    }
    // Positions come first, in the same sibling order as the sizes. Each child's Format then works
    // from its new rectangle, so the layout runs top-down through the tree.
    QTask_TriggerQTaskEventChildren(task, Event(EVENT_SET_POS), &k);
    QTask_TriggerQTaskEventChildrenNoContext(task, Event(EVENT_FORMAT));
    return nullptr;
}

// Run, draw and the data events only pass down; the walk keeps the next
// sibling protected, so a child may delete itself or it.
template <QTaskEvent (*GetEvent)()>
void* ForwardToChildren(QTask* task) {
    QTask_TriggerQTaskEventChildrenNoContext(task, GetEvent());
    return nullptr;
}
// Written as a function, like the other getters, so the constant can serve as the template
// argument.
QTaskEvent RunEvent() { return QTASK_EVENT_RUN; }

}  // namespace

// ---- Module ----

void MenuWindow_Open() {
    MenuWindow_t.eType =
        QTask_NewQTaskType("MenuWindow", sizeof(MenuWindow), QTask_GetBaseQTaskType(), 0);
    // Creates every event not yet made; events asked for before open keep their ids.
    for (int32_t e = 0; e < EVENT_COUNT; ++e) Event(static_cast<MenuWindowEvent>(e));
    const QTaskType t = MenuWindow_t.eType;
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, Create);
    const QTaskEvent updateInternalData = ParameterList_GetUpdateInternalDataQTaskEvent();
    // Linked only when the getter returns a real event; the draw event below is handled the same
    // way.
    if (updateInternalData != QTASK_EVENT_NULL) QTask_LinkQTaskEventHandlerFn(t, updateInternalData, UpdateInternalData);
    QTask_LinkQTaskEventHandlerFn(t, Event(EVENT_SET_POS), SetPos);
    QTask_LinkQTaskEventHandlerFn(t, Event(EVENT_GET_SIZE), GetSize);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, QTask_NullHandlerNoContext);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Event(EVENT_FORMAT), Format);
    const QTaskEvent draw = Screen_GetDrawQTaskEvent();
    if (draw != QTASK_EVENT_NULL) QTask_LinkQTaskEventHandlerNoContextFn(t, draw, ForwardToChildren<Screen_GetDrawQTaskEvent>);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_RUN, ForwardToChildren<RunEvent>);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Event(EVENT_INIT_DATA), ForwardToChildren<MenuWindow_GetInitDataEvent>);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Event(EVENT_CHANGE_DATA),
                                           ForwardToChildren<MenuWindow_GetChangeDataEvent>);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Event(EVENT_CHANGE_LANGUAGE),
                                           ForwardToChildren<MenuWindow_GetChangeLanguageEvent>);
    for (const MenuWindowConstant& c : MenuWindow_atConstant) Script_RegisterConst(c.zName, c.nValue);
}

void MenuWindow_Close() {
    for (const MenuWindowConstant& c : MenuWindow_atConstant) {
        Symbol* symbol = nullptr;
        // Only names still defined are removed, so a symbol already gone is passed over.
        if (Symbol_Find(c.zName, &symbol)) Script_RemoveSymbol(c.zName);
    }
    // Cleared as well, so that a later open makes them afresh.
    for (QTaskEvent& id : MenuWindow_t.aeEvent) {
        if (id == QTASK_EVENT_NULL) continue;
        if (QTask_QTaskEventHasContext(id))
            QTask_DeleteQTaskEvent(id);
        else
            QTask_DeleteQTaskEventNoContext(id);
        id = QTASK_EVENT_NULL;
    }
    if (MenuWindow_t.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(MenuWindow_t.eType);
    MenuWindow_t.eType = QTASK_TYPE_UNDEFINED;
}

QTask* MenuWindow_New(QTask* parent, QTask* manager) {
    if (MenuWindow_t.eType == QTASK_TYPE_UNDEFINED) return nullptr;
    return QTask_NewFn(parent, MenuWindow_t.eType, manager);
}

void MenuWindow_Delete(QTask* window) {
    if (window) QTask_Delete(window);
}

QTaskType MenuWindow_GetQTaskType() { return MenuWindow_t.eType; }
QTaskEvent MenuWindow_GetSetPosEvent() { return Event(EVENT_SET_POS); }
QTaskEvent MenuWindow_GetFormatEvent() { return Event(EVENT_FORMAT); }
QTaskEvent MenuWindow_GetInitDataEvent() { return Event(EVENT_INIT_DATA); }
QTaskEvent MenuWindow_GetChangeDataEvent() { return Event(EVENT_CHANGE_DATA); }
QTaskEvent MenuWindow_GetChangeLanguageEvent() { return Event(EVENT_CHANGE_LANGUAGE); }

// Looks the handler up on the MenuWindow type itself, not on the window's own type, so a derived
// handler can run the base behaviour for its event.
void* MenuWindow_TriggerBaseHandler(QTask* window, QTaskEvent event, void* context) {
    if (!window || MenuWindow_t.eType == QTASK_TYPE_UNDEFINED) return nullptr;
    const QTaskHandler h = QTask_GetHandler(event, MenuWindow_t.eType);
    if (QTask_QTaskEventHasContext(event)) return h.pfContext ? h.pfContext(window, context) : nullptr;
    return h.pfNoContext ? h.pfNoContext(window) : nullptr;
}

QTask* MenuWindow_FindMenuManager(QTask* window) {
    const QTaskType manager = MenuManager_GetQTaskType();
    if (!window || manager == QTASK_TYPE_UNDEFINED) return nullptr;
    return QTask_GetFirstParentOfType(window, manager);
}

void MenuWindow_HitTest(QTask* window, int32_t x, int32_t y, int32_t width, int32_t height, int32_t* outX,
                        int32_t* outY) {
    MenuWindow* w = AsWindow(window);
    if (!w || !w->ptMenuManager) return;
    const MenuInputContext* in = MenuManager_GetInputContext(w->ptMenuManager);
    if (!in) return;
    const int64_t mx = in->nMouseX, my = in->nMouseY;
    // With no cursor movement and no button activity this tick, inside stays false. Pressed,
    // clicked and hovered then all clear, while prevHovered keeps last tick's hover.
    const bool active = MenuManager_IsCursorMoved(w->ptMenuManager) || in->isButtonPressed || in->isButtonDown ||
                        in->isButtonReleased;
    // Bounds are strict on all four sides: x 10 with width 20 counts mouse x 11 to 29.
    const bool inside = active && x < mx && y < my && mx < int64_t{x} + width && my < int64_t{y} + height;
    // A press survives leaving the rectangle while the button stays down; a new press needs the
    // button to go down inside.
    const bool pressed = (in->isButtonDown && w->isPressed) || (in->isButtonPressed && inside);
    const bool clicked = w->isPressed && in->isButtonReleased && inside;
    const bool prevHovered = w->isHovered || in->isActivated;
    // While the button is held, only the window that owns the press shows hover.
    const bool hovered = inside && (!in->isButtonDown || pressed);
    w->isPressed = pressed;
    w->isClicked = clicked;
    w->isPrevHovered = prevHovered;
    w->isHovered = hovered;
    if (outX) *outX = in->nMouseX;
    if (outY) *outY = in->nMouseY;
}

void MenuWindow_DrawBorder(QTask* window, float fillAlpha, float alpha, int32_t isHighlighted) {
    const MenuWindow* w = AsWindow(window);
    if (!w) return;
    const DisplayMode* mode = Display_GetActiveMode();
    const int32_t displayWidth = mode ? mode->nWidth : 0;
    const int32_t displayHeight = mode ? mode->nHeight : 0;
    // Maps menu space to display pixels: display width 800 and x 100 give 400 + 100 - 320 = 180.
    const float sx = static_cast<float>(int64_t{Half(displayWidth)} + w->nXPos - MENU_SPACE_HALF_WIDTH);
    const float sy = static_cast<float>(int64_t{Half(displayHeight)} + w->nYPos - MENU_SPACE_HALF_HEIGHT);
    const float width = static_cast<float>(w->nWidth), height = static_cast<float>(w->nHeight);

    const float outlineAlpha = isHighlighted ? alpha : 0.4f * alpha;
    const float red = isHighlighted ? 0.9f : 0.4f;
    const float green = isHighlighted ? 0.9f : 0.6f;
    const float blue = 1.0f;
    auto corner = [&](float px, float py) { return QVertex{px, py, 1.0f, 0.0f, 0.0f, outlineAlpha, red, green, blue}; };
    // Five points close the outline back on its start. The left and top edges sit one pixel inside
    // the rectangle, while the right and bottom lie on it.
    const QVertex outline[5] = {corner(sx + 1, sy + 1), corner(sx + width, sy + 1), corner(sx + width, sy + height),
                                corner(sx + 1, sy + height), corner(sx + 1, sy + 1)};
    QVertex_ptActiveTexture = nullptr;
    QVertex_ptActivePalette = nullptr;
    // Blending is requested only when the outline is not nearly opaque.
    const int32_t flags = outlineAlpha > 0.99f ? 0 : QVERTEX_FLAG_ALPHA;
    QVertexStrip strip{1, flags, 0, 5, outline};
    RenderMode_CallActive(QVertex_GetRegisterStripMethod(), &strip);

    QSprite_RegisterBlankA(sx, sy, width, height, 0.0f, 0.0f, 0.0f, fillAlpha * alpha * 0.9f, QVERTEX_FLAG_ALPHA, 0);
}

// Must follow MenuWindow_Open, since the parent type is read here. Null entries are skipped, so
// those events keep the window base's handlers.
QTaskType MenuWindow_NewType(const char* name, uint32_t size, const MenuWindowHandlers& h) {
    const QTaskType t = QTask_NewQTaskType(name, size, MenuWindow_GetQTaskType(), 0);
    Level_SetQTaskTypeSaved(t);
    const auto link = [t](QTaskEvent event, QTaskEventFn fn) {
        if (fn) QTask_LinkQTaskEventHandlerFn(t, event, fn);
    };
    const auto linkNoContext = [t](QTaskEvent event, QTaskEventNoContextFn fn) {
        if (fn) QTask_LinkQTaskEventHandlerNoContextFn(t, event, fn);
    };
    link(QTASK_EVENT_CREATE, h.pfCreate);
    linkNoContext(QTASK_EVENT_RUN, h.pfRun);
    linkNoContext(Screen_GetDrawQTaskEvent(), h.pfDraw);
    linkNoContext(QTASK_EVENT_DELETE, h.pfDelete);
    link(ParameterList_GetGetParameterListQTaskEvent(), h.pfGetParameterList);
    link(ParameterList_GetUpdateInternalDataQTaskEvent(), h.pfUpdateInternalData);
    linkNoContext(MenuWindow_GetInitDataEvent(), h.pfInitData);
    linkNoContext(MenuWindow_GetChangeDataEvent(), h.pfChangeData);
    linkNoContext(MenuWindow_GetChangeLanguageEvent(), h.pfChangeLanguage);
    linkNoContext(Level_GetRegisterLevelScriptSymbolsEvent(), h.pfRegisterSymbols);
    linkNoContext(Level_GetRemoveLevelScriptSymbolsEvent(), h.pfRemoveSymbols);
    return t;
}
