// Scroll list box: a vertical list of text lines, one selected, with a slide
// bar when the lines do not fit. Lines come from the fill functions its
// collect script calls; mouse clicks and, while the TAB key rests on the
// list, Up and Down select; a double click or Enter runs "On Select Item".
#pragma once
#include <cstdint>

#include "level/levelexpression.h"
#include "presentation/statictilemap.h"
#include "ui/menu/menuwindow.h"
// ScrollListBox_AddItemEx, which the server list pages call.
#include "multiplayer/menulink.h"

constexpr int32_t SCROLLLISTBOX_MAX_LINES = 64;
constexpr int32_t SCROLLLISTBOX_TEXT_SIZE = 128;
constexpr int32_t SCROLLLISTBOX_NAME_SIZE = 64;

struct ScrollListBoxLine {
    int32_t nKey;
    char zText[SCROLLLISTBOX_TEXT_SIZE];  // always terminated
    const char* zDisplayed;  // the localised string, or zText
    int32_t isLocalise;
};

struct ScrollListBox {
    MenuWindow tWindow;
    ScrollListBoxLine atLine[SCROLLLISTBOX_MAX_LINES];
    int32_t nLines;
    char zFont[SCROLLLISTBOX_NAME_SIZE];
    int32_t nActiveEntry;  // selected index: "<name>.nActiveEntry"
    int32_t nActiveID;  // its key: "<name>.nActiveID"
    int32_t nLastClickTick;  // -1 none
    int32_t isUpdate;  // "<name>.isUpdate": collect again on the next run
    uint8_t isVisibilityRequest;
    uint8_t isSymbolsRegistered;
    uint8_t hasSlideBar;
    uint8_t isKeyboardCaptured;
    Text* ptText;  // owned; measures and draws the lines; null without the font
    LevelExpression tCollectScript;
    LevelExpression tGetScript;
    LevelExpression tSetScript;
    LevelExpression tSelectScript;
    LevelExpression tFocusScript;
    int32_t nLineHeight;
    QTask* ptSlideBar;  // owned, no parent
    QTask* ptLineArea;  // owned, no parent: the lines' rectangle, hit-tested
};

// The type, its parameters and the module's entry of the link; closing
// removes them and restores the neutral entry.
void ScrollListBox_Open();
void ScrollListBox_Close();
QTaskType ScrollListBox_GetQTaskType();
// The list whose collect script runs, or null.
QTask* ScrollListBox_GetActiveScrollListBox();

// Appends a line to the list being filled: a localisation key.
void ScrollListBox_AddItem(const char* text, int32_t key);
// 1 when the list being filled holds all its lines.
int32_t ScrollListBox_IsFull();
// Lines that fit: (height - 4) / line height, never below 0.
int32_t ScrollListBox_GetVisibleLines(const ScrollListBox* box);
