// Computer pages: objectives, log and plans.
#pragma once
#include <cstdint>

struct QSprite;

#include "foundation/qtask.h"

void ComputerObjectives_Open();
void ComputerObjectives_Close();

// The page under the menu task; null while the page is not built.
QTask* ComputerObjectives_New(QTask* menu);

// Prints the text word-wrapped to the line width at (x, y) in the font and the
// computer text colour of that index; the y below it. The height is not used.
int32_t ComputerObjectives_Print(int32_t x, int32_t y, float depth, int32_t lineWidth, int32_t height,
                                 const char* text, QSprite* font, int32_t colour);

// The current objective's text and the line of objective tags, each at most
// capacity characters.
void ComputerObjectives_GetStatusStrings(char* current, char* tags, int32_t capacity);
