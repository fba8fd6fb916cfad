#include "script/expression.h"

// STAND-IN: the expression parser and evaluator replace these.
int32_t Expression_EvalInt(Expression*) { return 0; }
// STAND-IN: the expression parser and evaluator replace these.
double Expression_EvalFloat(Expression*) { return 0.0; }
// STAND-IN: the expression parser and evaluator replace these.
char* Expression_EvalString(Expression*, char*, int32_t) { return nullptr; }
// STAND-IN: the expression node's line field replaces this.
int32_t Expression_GetLine(const Expression*) { return 0; }
