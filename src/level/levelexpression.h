// Level expressions: designers' conditions over other tasks of the level,
// compiled once into an expression tree and evaluated each tick; recompiled
// when a task they name is deleted. Also the per-task script variables that
// level objects publish under their unique names.
#pragma once
#include <cstdint>

#include "foundation/qreference.h"
#include "foundation/qtask.h"

struct Expression;

constexpr int32_t LEVELEXPRESSION_MAX_DEPENDENCIES = 16;
// Room of the compiled text, terminator included.
constexpr int32_t LEVELEXPRESSION_COMPILE_SIZE = 1024;
// Longest word read from the source.
constexpr int32_t LEVELEXPRESSION_WORD_SIZE = 128;

// Embedded in the owner's record. zSource comes first: the owner declares it as
// a "VarString" parameter at the expression's offset.
struct LevelExpression {
    char* zSource;
    char* zCompiled;
    Expression* ptTree;
    QReference* aptDependency[LEVELEXPRESSION_MAX_DEPENDENCIES];
    int32_t nDependencies;
};

void Level_InitLevelExpression(LevelExpression* expression);
void Level_DeinitLevelExpression(LevelExpression* expression);
void Level_CompileLevelExpression(LevelExpression* expression, QTask* owner);
int32_t Level_LevelExpressionDefined(const LevelExpression* expression);
double Level_RunLevelExpression(LevelExpression* expression, QTask* owner);
void Level_ValidateLevelExpression(LevelExpression* expression);
void Level_RegisterScriptDependency(LevelExpression* expression, QTask* task, QTask* owner);
int32_t Level_GetTargetQTaskIDFromSymbol(const char* word);

// Real to integer as the floating-point unit stores it: truncated toward
// zero; a value the integer cannot hold gives the "integer indefinite"
// (the lowest value of the width).
int32_t Level_TruncateToInt32(double value);
int16_t Level_TruncateToInt16(double value);
// The expression's value truncated as above.
int32_t Level_RunLevelExpressionInt32(LevelExpression* expression, QTask* owner);

// Script variables of level objects: "<unique name>.<field>" bound to the
// storage. Registering skips (with a warning) a name that is already taken
// and a symbol table near its capacity, so that no level file can stop the
// program; false then. Removing removes the name only while it is bound to
// this storage.
enum LevelVariableType : int32_t { LEVEL_VARIABLE_INT8, LEVEL_VARIABLE_INT32, LEVEL_VARIABLE_REAL };
bool Level_RegisterLevelScriptVariable(QTask* task, const char* field, LevelVariableType type, void* storage);
void Level_RemoveLevelScriptVariable(QTask* task, const char* field, void* storage);
