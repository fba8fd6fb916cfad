// Script expression trees: parsing and evaluation.
#pragma once
#include <cstdint>

struct Expression;

int32_t Expression_EvalInt(Expression* tree);
double Expression_EvalFloat(Expression* tree);
// The buffer, or null when the tree cannot be evaluated as text.
char* Expression_EvalString(Expression* tree, char* buffer, int32_t capacity);
// Source line of the tree, counted from 1.
int32_t Expression_GetLine(const Expression* tree);
