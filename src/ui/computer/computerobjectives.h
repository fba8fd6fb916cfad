// Computer pages: objectives, log and plans.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

struct ComputerButtonItem;
struct MenuItem;
struct MenuItemActivation;
struct QSprite;
struct Text;

constexpr int32_t COMPUTEROBJECTIVES_BUTTONS = 8;
// Ids of the objective buttons: objective i has id i + 5.
constexpr int32_t COMPUTEROBJECTIVES_FIRST_BUTTON_ID = 5;
// The printer's word and line buffers.
constexpr int32_t COMPUTEROBJECTIVES_PRINT_BUFFER = 256;

// Page 2 of the map computer: the mission's objectives and their status.
struct ComputerObjectives {
    QTask tQTask;
    Text* ptTitle;
    ComputerButtonItem* aptButton[COMPUTEROBJECTIVES_BUTTONS];  // null without the map page
};

void ComputerObjectives_Open();
void ComputerObjectives_Close();

QTaskType ComputerObjectives_GetQTaskType();
QTask* ComputerObjectives_New(QTask* menu);

// Prints the text word-wrapped into lines of the width from (x, y) in the
// font and colour index (ComputerMenu_atColor); the y below the last line.
// Words and lines longer than 255 characters are cut there. The height is
// not used.
int32_t ComputerObjectives_Print(int32_t x, int32_t y, float depth, int32_t lineWidth, int32_t height,
                                 const char* text, QSprite* font, int32_t color);

// For the network heads-up display: a tag per objective ("[VAQ] ", "[CON] ",
// "[ - ] ") and the text of the objective being played. Each output holds at
// most capacity - 1 characters and its terminator. Nothing is written
// outside a network game with a local player.
void ComputerObjectives_GetStatusStrings(char* current, char* tags, int32_t capacity);

struct ComputerObjective;
// The objective's status key ("COMPLETE", "FAILED", "INCOMPLETE") as the page
// shows it to this machine's player, and its colour index; null in a network
// game without a local player (the page then draws nothing).
const char* ComputerObjectives_GetStatusWord(const ComputerObjective* objective, int32_t* color);

void ComputerObjectives_ButtonItemActivateCB(MenuItem* item, const MenuItemActivation* r);
