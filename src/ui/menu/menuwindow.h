// Menu window base: the task type every menu widget derives from. A window
// has a rectangle in a 640 x 480 menu space centred on the display, lays out
// its children in rows or columns, turns the manager's mouse record into
// hover, press and click flags, and forwards the menu events to its children.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

// Line-up modes (eLineUpMode): how a window places its children.
enum : int32_t {
    MENUWINDOW_LINEUP_NONE = 0,
    MENUWINDOW_LINEUP_VERT_TOP = 1,
    MENUWINDOW_LINEUP_VERT_CENTRE = 2,
    MENUWINDOW_LINEUP_VERT_BOTTOM = 3,
    MENUWINDOW_LINEUP_HOR_LEFT = 4,
    MENUWINDOW_LINEUP_HOR_CENTRE = 5,
    MENUWINDOW_LINEUP_HOR_RIGHT = 6,
    MENUWINDOW_LINEUP_VERT_FILLOUT = 7,
    MENUWINDOW_LINEUP_HOR_FILLOUT = 8,
};

// Alignment of a window inside its parent (eAlignmentMode; the vertical mode
// knows only none and centre).
enum : int32_t {
    MENUWINDOW_ALIGN_NONE = 0,
    MENUWINDOW_ALIGN_CENTRE = 1,
    MENUWINDOW_ALIGN_LEFT = 2,
};

// The manager's mouse record of this tick, read by the hit test.
struct MenuInputContext {
    uint8_t isButtonDown;  // the left button is held
    uint8_t isButtonPressed;  // it went down this tick
    uint8_t isButtonReleased;  // it went up this tick
    uint8_t isActivated;  // the run that follows a screen's activation
    uint8_t isEscape;  // an Escape was taken from the key ring this tick
    int32_t nWheel;  // -1 up, +1 down, 0 none
    int32_t nMouseX;  // cursor, menu space
    int32_t nMouseY;
};

struct MenuWindow {
    QTask tQTask;
    int32_t nXPos;  // left edge, menu space
    int32_t nYPos;  // top edge, menu space
    int32_t nWidth;
    int32_t nHeight;
    // Task files set these through 16-bit parameters; the base keeps them
    // sign-extended (see UpdateInternalData).
    int32_t nXSpacing;
    int32_t nYSpacing;
    int32_t eLineUpMode;
    int32_t eAlignmentMode;
    int32_t eVerticalAlignmentMode;
    QTask* ptMenuManager;  // may be null
    uint8_t isPrevHovered;
    uint8_t isHovered;
    uint8_t isPressed;  // the press began inside and the button is still held
    uint8_t isClicked;  // released inside after a press inside; one hit test long
    uint8_t isSelectable;
    uint8_t isSelected;  // keyboard focus; written by the manager
    uint8_t isTabStop;
    uint8_t isTabActive;  // written by the manager
    int32_t nKey;  // navigation key from the manager this tick (-7, -1, -2), 0 none
};

// Sent with "SetPosEvent": one per layout pass, on the formatting window's stack.
struct MenuLayoutContext {
    uint8_t isFlowX;
    uint8_t isFlowY;
    uint8_t isPlaced;  // set by every window that handled the event
    int32_t nNextX;
    int32_t nNextY;
    int32_t nGapX;
    int32_t nGapY;
    MenuWindow* ptParent;  // the formatting window
};

// Sent with "GetSizeEvent".
struct MenuSizeReply {
    uint8_t isAnswered;
    int32_t nWidth;
    int32_t nHeight;
};

void MenuWindow_Open();
void MenuWindow_Close();

// A bare window under parent (may be null) belonging to manager (may be null);
// widgets use the pair for inner windows of their own.
QTask* MenuWindow_New(QTask* parent, QTask* manager);
void MenuWindow_Delete(QTask* window);

// Ids; an event asked for before open is made then and kept by open.
QTaskType MenuWindow_GetQTaskType();
QTaskEvent MenuWindow_GetSetPosEvent();
QTaskEvent MenuWindow_GetFormatEvent();
QTaskEvent MenuWindow_GetInitDataEvent();
QTaskEvent MenuWindow_GetChangeDataEvent();
QTaskEvent MenuWindow_GetChangeLanguageEvent();

// A menu window type's handlers; a null entry keeps the window base's.
struct MenuWindowHandlers {
    QTaskEventFn pfCreate = nullptr;
    QTaskEventNoContextFn pfRun = nullptr;
    QTaskEventNoContextFn pfDraw = nullptr;
    QTaskEventNoContextFn pfDelete = nullptr;
    QTaskEventFn pfGetParameterList = nullptr;
    QTaskEventFn pfUpdateInternalData = nullptr;
    QTaskEventNoContextFn pfInitData = nullptr;
    QTaskEventNoContextFn pfChangeData = nullptr;
    QTaskEventNoContextFn pfChangeLanguage = nullptr;
    QTaskEventNoContextFn pfRegisterSymbols = nullptr;
    QTaskEventNoContextFn pfRemoveSymbols = nullptr;
};
// A saved level type derived from the window base with those handlers.
QTaskType MenuWindow_NewType(const char* name, uint32_t size, const MenuWindowHandlers& handlers);

// Symbol handlers of a record that registers no script variables of its own:
// they only keep its isSymbolsRegistered flag.
template <class Record>
void* MenuWindow_MarkSymbolsRegistered(QTask* task) {
    reinterpret_cast<Record*>(task)->isSymbolsRegistered = 1;
    return nullptr;
}
template <class Record>
void* MenuWindow_MarkSymbolsRemoved(QTask* task) {
    reinterpret_cast<Record*>(task)->isSymbolsRegistered = 0;
    return nullptr;
}

// Calls the MenuWindow type's own handler of event on a window of a derived
// type (the explicit base call of every widget handler); context is ignored
// for events without one. Null when the base has no handler.
void* MenuWindow_TriggerBaseHandler(QTask* window, QTaskEvent event, void* context);

// The first ancestor whose type is exactly the manager's, or null.
QTask* MenuWindow_FindMenuManager(QTask* window);

// Tests the rectangle against the manager's input record, updates the four
// mouse flags and writes the cursor to the out pointers given. A window
// without a manager is left as it is.
void MenuWindow_HitTest(QTask* window, int32_t x, int32_t y, int32_t width, int32_t height, int32_t* outX,
                        int32_t* outY);

// The standard widget panel: an outline and a dark fill of alpha
// fillAlpha x alpha x 0.9.
void MenuWindow_DrawBorder(QTask* window, float fillAlpha, float alpha, int32_t isHighlighted);
