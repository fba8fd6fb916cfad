// Push buttons: menu items whose hit box is the rectangle of their text.
#pragma once
#include <cstdint>

#include "ui/computer/menuitem.h"
#include "ui/computer/menuitemqtask.h"

struct Text;

struct PushButton {
    MenuItem tMenuItem;
    MenuItemHitbox tHitbox;
    Text* ptText;  // drawn and hit-tested; not owned (its creator frees it); may be null
};

void PushButton_Open();
void PushButton_Close();
QTaskType PushButton_GetQTaskType();

// A button under parent; without a text it is reached only by keys or program
// activation. Null before open.
PushButton* PushButton_New(QTask* parent, int32_t id, int32_t up, int32_t down, int32_t left, int32_t right,
                           int32_t isDisabled, MenuItem_ActivateFn callback, Text* text);
