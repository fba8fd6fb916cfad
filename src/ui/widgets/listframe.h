// The frame the line lists share (scroll list box, column view): a slide bar
// and a hit-tested line area owned beside the window, a font measured for the
// line height, the keyboard held while the TAB key rests on the list, and the
// selection bar. Each list keeps these in its own record; a ListFrame refers
// to them for the calls below.
#pragma once
#include <cstdint>

#include "presentation/statictilemap.h"
#include "ui/menu/menuwindow.h"

struct ListFrame {
    MenuWindow& tWindow;
    Text*& ptText;  // owned; null without the font
    QTask*& ptSlideBar;  // owned, no parent
    QTask*& ptArea;  // owned, no parent: the lines' rectangle, hit-tested
    int32_t& nLineHeight;
    uint8_t& hasSlideBar;
    uint8_t& isKeyboardCaptured;
    uint8_t& isVisibilityRequest;
};

// Makes the slide bar and the line area and sets the window's defaults:
// 100 by 100, centred both ways, a TAB stop.
void ListFrame_Create(const ListFrame& f);
void ListFrame_Delete(const ListFrame& f);
// The size clamped to what task files may give, the font measured again, no
// slide bar until the lines are known, the inner tasks on the window's
// manager and the slide bar's own data updated.
void ListFrame_UpdateInternalData(const ListFrame& f, const char* font, void* context);
// Lines that fit: (height - 4) / line height, never below 0.
int32_t ListFrame_GetVisibleLines(int32_t height, int32_t lineHeight);
// A slide bar when the lines do not fit; the line area leaves it room.
void ListFrame_FormatSlideBar(const ListFrame& f, int32_t lines);
// The first line shown.
int32_t ListFrame_GetTop(const ListFrame& f);
// 1 with the line clicked this tick (top added; may lie outside the lines).
int32_t ListFrame_GetClickedLine(const ListFrame& f, int32_t top, int64_t* line);
// 1 when a click at now follows the one at last (-1 none) within half a second.
int32_t ListFrame_IsDoubleClick(int32_t last, int32_t now);
// 1 while the list holds the keyboard and a key waits, for at most a ring's
// worth a tick (a ring whose reader is not installed keeps reporting its keys).
int32_t ListFrame_IsKeyWaiting(const ListFrame& f, int32_t taken);
// The next key, the selection to be shown again; TAB and Escape let the
// keyboard go and move the manager's focus on or out.
int32_t ListFrame_TakeKey(const ListFrame& f);
// Holds the keyboard while the TAB key rests on the list.
void ListFrame_CaptureOnTab(const ListFrame& f, QTask* task);
// The line area follows the window; returns it, or null.
MenuWindow* ListFrame_PlaceAreaForDraw(const ListFrame& f);
// The selection bar behind the line that many lines below the first shown.
void ListFrame_DrawSelectionBar(const ListFrame& f, int32_t line, float alpha);
// The slide bar, when shown, and the line area's border.
void ListFrame_DrawFrame(const ListFrame& f, float alpha);
