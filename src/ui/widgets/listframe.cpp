/*
 * Implements the frame that the line lists share. It works on a ListFrame whose members are
 * references into the list's own record, so writes made through the const reference land in that
 * record. A list calls Create once and Delete once. UpdateInternalData clamps the size, measures
 * the font for the line height and turns the slide bar off; FormatSlideBar, called once the line
 * count is known, decides on the bar and narrows the line area to leave it room. Each tick the
 * list reads the top line, the clicked line and the waiting keys, and drawing places the area
 * before the selection bar and the frame.
 */
#include "ui/widgets/listframe.h"

#include <initializer_list>

#include "level/flowclock.h"
#include "level/parameterlist.h"
#include "presentation/qsprite.h"
#include "presentation/screen.h"
#include "ui/menu/keyinterface.h"
#include "ui/menu/menumanager.h"
#include "ui/menu/menuspace.h"
#include "ui/widgets/slidebar.h"

namespace {

// The line height is measured on this string of capitals and digits, not on the lines themselves.
constexpr char LISTFRAME_MEASURE[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr uint32_t LISTFRAME_RENDER_FLAGS = 0x80000;
// Task files give the size; the geometry sums stay in range.
constexpr int32_t LISTFRAME_MAX_SIZE = 65535;
// The selection bar: 0.12, 0.28, 0.77 of full intensity.
constexpr float LISTFRAME_BAR_RED = 0.12f * 128.0f;
constexpr float LISTFRAME_BAR_GREEN = 0.28f * 128.0f;
constexpr float LISTFRAME_BAR_BLUE = 0.77f * 128.0f;

// Reads a task as the MenuWindow at its start, for the slide bar and line area tasks.
MenuWindow* AsWindow(QTask* task) { return reinterpret_cast<MenuWindow*>(task); }

int32_t Clamp(int32_t v, int32_t low, int32_t high) { return v < low ? low : (v > high ? high : v); }

// 0 when there is no slide bar task.
int32_t BarWidth(const ListFrame& f) { return f.ptSlideBar ? AsWindow(f.ptSlideBar)->nWidth : 0; }

// Gives the line area the window's rectangle less reserve pixels on the right, where the slide bar
// sits. For example, a 200-wide window with a 16-wide bar reserves 18, so the area is 182 wide.
void PlaceArea(const ListFrame& f, int32_t reserve) {
    if (!f.ptArea) return;
    const MenuWindow& w = f.tWindow;
    MenuWindow* area = AsWindow(f.ptArea);
    area->nXPos = w.nXPos;
    area->nYPos = w.nYPos;
    area->nWidth = w.nWidth - reserve;
    area->nHeight = w.nHeight;
}

// Clears the manager's keyboard capture, whichever task holds it. The list's own flag is cleared
// even without a manager.
void ReleaseKeyboard(const ListFrame& f) {
    if (f.tWindow.ptMenuManager) MenuManager_SetCaptureKeyboardQTask(f.tWindow.ptMenuManager, nullptr);
    f.isKeyboardCaptured = 0;
}

}  // namespace

void ListFrame_Create(const ListFrame& f) {
    MenuWindow& w = f.tWindow;
    f.ptText = nullptr;
    // Starts at 1 so that divisions by the line height stay defined before any font is measured.
    f.nLineHeight = 1;
    f.ptSlideBar = SlideBar_New(nullptr, w.ptMenuManager);
    f.ptArea = MenuWindow_New(nullptr, w.ptMenuManager);
    w.nWidth = w.nHeight = 100;
    w.eAlignmentMode = MENUWINDOW_ALIGN_CENTRE;
    w.eVerticalAlignmentMode = MENUWINDOW_ALIGN_CENTRE;
    w.isTabStop = 1;
}

void ListFrame_Delete(const ListFrame& f) {
    Text_Delete(f.ptText);
    f.ptText = nullptr;
    SlideBar_Delete(f.ptSlideBar);
    MenuWindow_Delete(f.ptArea);
    f.ptSlideBar = f.ptArea = nullptr;
}

void ListFrame_UpdateInternalData(const ListFrame& f, const char* font, void* context) {
    MenuWindow& w = f.tWindow;
    // Clamped to 0..65535 so that position-plus-size sums and the 64-bit pixel arithmetic stay in
    // range.
    w.nWidth = Clamp(w.nWidth, 0, LISTFRAME_MAX_SIZE);
    w.nHeight = Clamp(w.nHeight, 0, LISTFRAME_MAX_SIZE);
    // The old text is dropped before measuring again. Without a font, ptText stays null; with a
    // zero-height text, the line height stays 1.
    Text_Delete(f.ptText);
    f.ptText = nullptr;
    f.nLineHeight = 1;
    if (QSprite* sprite = w.ptMenuManager ? MenuManager_GetFont(w.ptMenuManager, font) : nullptr) {
        f.ptText = Text_New(sprite, 0.0f, 0.0f, LISTFRAME_MEASURE);
        // One pixel is added between lines; for example, text 15 pixels high gives 16-pixel lines.
        if (f.ptText && Text_GetHeight(f.ptText) > 0) f.nLineHeight = Text_GetHeight(f.ptText) + 1;
    }
    // The bar stays off until FormatSlideBar learns the line count, so meanwhile the area takes
    // the whole width.
    f.hasSlideBar = 0;
    PlaceArea(f, 0);
    // The inner tasks have no parent, so they are given the window's manager here by hand.
    for (QTask* inner : {f.ptSlideBar, f.ptArea})
        if (inner) AsWindow(inner)->ptMenuManager = w.ptMenuManager;
    if (f.ptSlideBar) QTask_TriggerQTaskEvent(f.ptSlideBar, ParameterList_GetUpdateInternalDataQTaskEvent(), context);
}

int32_t ListFrame_GetVisibleLines(int32_t height, int32_t lineHeight) {
    if (lineHeight <= 0) return 0;
    // Two pixels of border top and bottom. For example, height 100 with 16-pixel lines gives 96 /
    // 16 = 6 lines.
    const int32_t v = (height - 4) / lineHeight;
    return v > 0 ? v : 0;
}

void ListFrame_FormatSlideBar(const ListFrame& f, int32_t lines) {
    const MenuWindow& w = f.tWindow;
    const int32_t visible = ListFrame_GetVisibleLines(w.nHeight, f.nLineHeight);
    // A bar is shown only when the lines overflow and a slide bar task exists.
    f.hasSlideBar = visible < lines && f.ptSlideBar;
    int32_t reserve = 0;
    if (f.hasSlideBar) {
        SlideBar_SetProperties(f.ptSlideBar, w.nXPos + w.nWidth - BarWidth(f), w.nYPos, 0, w.nHeight,
                               lines - visible + 1);
        // Leaves two pixels of gap beside the bar.
        reserve = BarWidth(f) + 2;
    }
    PlaceArea(f, reserve);
}

int32_t ListFrame_GetTop(const ListFrame& f) {
    return f.hasSlideBar && f.ptSlideBar ? SlideBar_GetIntValue(f.ptSlideBar) : 0;
}

int32_t ListFrame_GetClickedLine(const ListFrame& f, int32_t top, int64_t* line) {
    MenuWindow* area = AsWindow(f.ptArea);
    int32_t mouseY = 0;
    // The hit test sets the area's click state and fills only the mouse y coordinate.
    MenuWindow_HitTest(f.ptArea, area->nXPos, area->nYPos, area->nWidth, area->nHeight, nullptr, &mouseY);
    if (!area->isClicked) return 0;
    *line = (int64_t{mouseY} - area->nYPos) / f.nLineHeight + top;
    return 1;
}

int32_t ListFrame_IsDoubleClick(int32_t last, int32_t now) {
    // Half a second, expressed in clock ticks.
    const int32_t window = static_cast<int32_t>(FlowClock_GetFrequency() * 0.5);
    // -1 marks no earlier click, so a first click never counts. The difference is taken in 64
    // bits.
    return last != -1 && int64_t{now} - last < window ? 1 : 0;
}

int32_t ListFrame_IsKeyWaiting(const ListFrame& f, int32_t taken) {
    // taken caps the keys read in one tick at the ring's slot count.
    return taken < KEYINTERFACE_SLOTS && f.isKeyboardCaptured && KeyInterface_IsCharacterInBuffer() ? 1 : 0;
}

int32_t ListFrame_TakeKey(const ListFrame& f) {
    QTask* manager = f.tWindow.ptMenuManager;
    const int32_t key = KeyInterface_GetAsciiCode();
    // Any key, including TAB and Escape, asks the list to bring its selection into view.
    f.isVisibilityRequest = 1;
    if (key == KEYINTERFACE_TAB) {
        ReleaseKeyboard(f);
        if (manager) MenuManager_GotoNextTAB(manager);
    } else if (key == KEYINTERFACE_ESCAPE) {
        ReleaseKeyboard(f);
        if (manager) MenuManager_ExitTAB(manager);
    }
    return key;
}

void ListFrame_CaptureOnTab(const ListFrame& f, QTask* task) {
    MenuWindow& w = f.tWindow;
    if (!w.isTabActive) return;
    // Gaining the keyboard also asks for the selection to be shown.
    if (!f.isKeyboardCaptured) f.isVisibilityRequest = 1;
    f.isKeyboardCaptured = 1;
    if (w.ptMenuManager) MenuManager_SetCaptureKeyboardQTask(w.ptMenuManager, task);
}

// Only the position follows the window; the width stays as FormatSlideBar set it.
MenuWindow* ListFrame_PlaceAreaForDraw(const ListFrame& f) {
    MenuWindow* area = f.ptArea ? AsWindow(f.ptArea) : nullptr;
    if (area) {
        area->nXPos = f.tWindow.nXPos;
        area->nYPos = f.tWindow.nYPos;
    }
    return area;
}

void ListFrame_DrawSelectionBar(const ListFrame& f, int32_t line, float alpha) {
    const MenuWindow& w = f.tWindow;
    const int64_t y = int64_t{w.nYPos} + 2 + int64_t{line} * f.nLineHeight;
    // Uses the area's width, so the bar is narrower when the slide bar takes room, and stays 2
    // pixels inside on each side.
    const int32_t areaWidth = f.ptArea ? AsWindow(f.ptArea)->nWidth : w.nWidth;
    QSprite_RegisterBlankA(static_cast<float>(MenuSpace_ToScreenX(int64_t{w.nXPos} + 2)),
                           static_cast<float>(MenuSpace_ToScreenY(y)), static_cast<float>(areaWidth - 4),
                           static_cast<float>(f.nLineHeight), LISTFRAME_BAR_RED, LISTFRAME_BAR_GREEN,
                           LISTFRAME_BAR_BLUE, alpha, LISTFRAME_RENDER_FLAGS, 0);
}

void ListFrame_DrawFrame(const ListFrame& f, float alpha) {
    if (f.hasSlideBar) QTask_TriggerQTaskEventNoContext(f.ptSlideBar, Screen_GetDrawQTaskEvent());
    if (f.ptArea) MenuWindow_DrawBorder(f.ptArea, 0.5f, alpha, f.isKeyboardCaptured);
}
