// List box: one entry of a short list shown between two arrows; the entries
// come from a fill function its collect script calls.
#pragma once
#include <cstdint>

#include "level/levelexpression.h"
#include "presentation/statictilemap.h"
#include "ui/menu/menuwindow.h"
// ListBox_AddItem, which the settings pages call.
#include "multiplayer/menulink.h"

constexpr int32_t LISTBOX_NAME_SIZE = 64;
constexpr int32_t LISTBOX_MAX_ITEMS = 128;
constexpr int32_t LISTBOX_TEXT_SIZE = 256;

struct ListBoxItem {
    int32_t nKey;
    char zText[LISTBOX_TEXT_SIZE];
};

struct ListBox {
    MenuWindow tWindow;
    char zSprite[LISTBOX_NAME_SIZE];
    char zFont[LISTBOX_NAME_SIZE];
    QTask* ptLeftButton;  // owned, no parent
    QTask* ptRightButton;
    ListBoxItem atItem[LISTBOX_MAX_ITEMS];
    int32_t nItems;
    int32_t nIndex;
    int32_t nActiveID;  // key of the entry shown: "<name>.nActiveID"
    int32_t nTextWidth;  // pixels between the arrows
    uint8_t isSymbolsRegistered;
    uint8_t isEnabled;
    Text* ptText;  // owned; null without the font
    LevelExpression tEnabledExpression;
    LevelExpression tCollectScript;
    LevelExpression tGetScript;
    LevelExpression tSetScript;
    LevelExpression tModifyScript;
};

// The type, its parameters and the module's entry of the link; closing
// removes them and restores the neutral entry.
void ListBox_Open();
void ListBox_Close();
QTaskType ListBox_GetQTaskType();
// The box whose collect script runs, or null.
QTask* ListBox_GetActiveListBox();

// Sets text to string when it is at most width - 4 pixels wide, else to its
// longest start of at most width - 12 pixels followed by "..."; the string
// set is copied to out (size bytes).
void ListBox_FitText(Text* text, const char* string, int32_t width, char* out, int32_t size);
