// Level tasks and level task ids, the built-in parameter types, and the task
// file reader and writer.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "game/parameterlist.h"

// ---- Built-in parameter types ----
int32_t Level_GetParameterTypeQuat32();
int32_t Level_GetParameterTypeReal32();
int32_t Level_GetParameterTypeReal32x3();
int32_t Level_GetParameterTypeReal32x9();
int32_t Level_GetParameterTypeReal32x9Exact();
int32_t Level_GetParameterTypeReal64();
int32_t Level_GetParameterTypeReal64x3();
int32_t Level_GetParameterTypeint32();
int32_t Level_GetParameterTypeint16();
int32_t Level_GetParameterTypeVarString();
int32_t Level_GetParameterTypeString16();
int32_t Level_GetParameterTypeString32();
int32_t Level_GetParameterTypeString256();
int32_t Level_GetParameterTypeExpression();
int32_t Level_GetParameterTypeQTaskNote();
int32_t Level_GetParameterTypebool8();
int32_t Level_GetParameterTypeGraph();
int32_t Level_GetParameterTypeGraphEnvelope();
int32_t Level_GetParameterTypeScriptFile();
int32_t Level_GetParameterTypeBitfield();
int32_t Level_GetParameterTypePitchGraph();
int32_t Level_GetParameterTypeRGB();
int32_t Level_GetParameterTypeAngle();
int32_t Level_GetParameterTypeDegrees();
int32_t Level_GetParameterTypeObjectPos();
int32_t Level_GetParameterTypePushButton();
int32_t Level_GetParameterTypeDropDownCombo();

// A text as task files hold it: with isQuoted, between double quotes with tab,
// line feed, carriage return, double quote and backslash escaped, cut into
// pieces of at most 2044 characters (counted from the opening quote) separated
// by blanks; else unchanged. Never more than nCapacity bytes with the NUL;
// returns the characters written.
int32_t Level_PrintString(const char* text, ParameterPrintContext* context);
// Appends the text (at most 255 characters) unquoted after what the buffer holds.
int32_t Level_PrintString256Handler(void* value, void* context);
// The text of a text pointer between double quotes, unescaped.
int32_t Level_DropDownComboParameterPrintHandler(void* value, void* context);

// ---- Task notes: no task in this system carries one ----
const char* Level_GetQTaskNote(QTask* task);
void Level_SetQTaskNote(QTask* task, const char* text);
void Level_DeleteQTaskNote(QTask* task);

void Level_OpenParameterTypes();
void Level_CloseParameterTypes();
void Level_Open();
void Level_Close();
