// Edit variables: integer counters placed in a level that add their "Add"
// expression and subtract their "Sub" expression every tick; scripts read and
// set them as "%s.nValue".
#pragma once
#include <cstdint>

#include "foundation/real.h"
#include "level/levelexpression.h"

struct EditVariable {
    QTask tQTask;  // the editor-object base adds no fields
    Real64x3 vPosition;
    LevelExpression tAdd;
    LevelExpression tSub;
    int32_t nValue;  // the designer's initial value and the live counter
    uint8_t isSymbolsRegistered;
};

QTaskType EditVariable_GetQTaskType();

void EditVariable_Open();
void EditVariable_Close();
