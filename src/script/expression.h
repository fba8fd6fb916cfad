// Script expressions: parsed once into a tree of Expression nodes, then
// evaluated as an integer, a real or a text (the reader picks the mode), or
// walked by the compiler.
//
// Tree shape, by node kind:
//   EXPRESSION_INTEGER   nValue
//   EXPRESSION_REAL      fValue
//   EXPRESSION_TEXT      zText (inline, escapes decoded; adjacent texts joined)
//   EXPRESSION_NAME      zName (inline); ptReference, the symbol reference taken
//                        at first use; ptArgs, the argument block when the name
//                        is followed by an argument list (f() gives a block of
//                        count 0), else null
//   EXPRESSION_GROUP     ptInner, the parenthesised expression
//   EXPRESSION_CONDITIONAL  ptCondition ? ptLeft : ptRight (nOperator OP_QUESTION)
//   EXPRESSION_OPERATOR  nOperator (OperatorCode); binary operators use ptLeft
//                        and ptRight, unary ones (OP_PLUS, OP_MINUS, OP_BITNOT,
//                        OP_NOT) ptRight only. OP_ASSIGN's ptLeft is meant to
//                        be a name; the evaluator reports any other left side.
// Every node's ptParent points at the node that holds it (for the root of a
// group's inner tree, a conditional's parts and argument trees: the group,
// conditional or name node; null for the root of the whole tree).
#pragma once
#include <cstdint>

#include "script/symbol.h"
#include "script/token.h"

enum ExpressionKind : uint8_t {
    EXPRESSION_INTEGER = 1,
    EXPRESSION_TEXT = 2,
    EXPRESSION_REAL = 3,
    EXPRESSION_NAME = 5,
    EXPRESSION_GROUP = 6,
    EXPRESSION_CONDITIONAL = 7,
    EXPRESSION_OPERATOR = 8,
};

// Deepest tree the parser builds (nodes on the longest path, argument trees
// included), so that evaluating, compiling and deleting a tree stay within a
// bounded recursion.
constexpr int32_t EXPRESSION_MAX_DEPTH = 256;
// Longest text constant that adjacent texts may be joined into.
constexpr int32_t EXPRESSION_MAX_TEXT = 65536;
// Size of the scratch buffers of text evaluation.
constexpr int32_t EXPRESSION_TEXT_SIZE = 2048;

struct Expression {
    uint8_t nType;      // ExpressionKind
    uint8_t nOperator;  // OperatorCode for conditionals and operators, else 0
    uint8_t nLevel;     // precedence level of the operator (Operator_GetLevel), else 0
    int32_t nDepth;     // nodes on the longest path down from here (1 for a leaf)
    int32_t nLine;      // source line, counted from 1
    int32_t nValue;
    double fValue;
    const char* zText;
    const char* zName;
    SymbolReference* ptReference;
    ScriptArgs* ptArgs;
    Expression* ptInner;
    Expression* ptCondition;
    Expression* ptLeft;
    Expression* ptRight;
    Expression* ptParent;
    // Inline text of text constants and names follows the record.
};

// Reads the first token, then parses one expression. 1 with a tree, 0 without.
int32_t Expression_Build(ParseContext* context, Expression** tree);
// Parses one expression from the current token; in argument mode a comma ends
// it. The token that ended it stays current. 1 with a tree, 0 without (an
// empty expression gives 0 without a message; a syntax error is reported and
// the tokens up to the next semicolon are skipped).
int32_t Expression_Parse(ParseContext* context, Expression** tree, int32_t depth, int32_t isArgument);

int32_t Expression_EvalInt(Expression* tree);
double Expression_EvalFloat(Expression* tree);
// Fills buffer (cut to capacity - 1 bytes) and returns it, or returns null
// when the tree cannot be evaluated as text (the buffer then holds a blank).
char* Expression_EvalString(Expression* tree, char* buffer, int32_t capacity);
void Expression_Delete(Expression* tree);

// 1-based source line of an argument's tree (0 for a null tree).
int32_t Expression_GetLine(const Expression* tree);

int32_t Operator_GetLevel(int32_t op);
int32_t Operator_IsUnary(int32_t op);
int32_t Operator_IsLeftToRightAssociative(int32_t op);

// Bounds the work of evaluation and execution for text that must not hang the
// caller (fuzzing, untrusted one-off evaluations): every node evaluated and
// every statement executed takes one step; once the budget is spent,
// evaluation yields 0 without calling anything, loops stop and the script
// error flag is set. 0 means no limit, the default.
void Expression_SetStepBudget(int64_t steps);
// 1 once a budget was set and spent.
int32_t Expression_IsStepBudgetSpent();
// Takes one step; 0 when the budget is spent.
int32_t Expression_TakeStep();
