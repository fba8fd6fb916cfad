// Cube modifiers: level objects naming one cube of the world's cube tree (a
// point snapped to the cube of a level) with an expression text; every live
// one holds an entry of a table of 100. Nothing reads them during play.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"

struct World;

constexpr int32_t SETACTIVECUBE_MAX = 100;
constexpr int32_t SETACTIVECUBE_EXPRESSION_SIZE = 256;

struct CubeModifier {
    QTask tQTask;
    World* ptWorld;
    Real64x3 vPosition;
    Real64x3 vCubeMin, vCubeMax;
    int32_t nLevel;
    char zExpression[SETACTIVECUBE_EXPRESSION_SIZE];
};

void SetActiveCubeQTask_Open();
void SetActiveCubeQTask_Close();
QTaskType SetActiveCubeQTask_GetQTaskType();
// The table entry, or null.
QTask* SetActiveCubeQTask_GetActiveQTask(int32_t index);
void* SetActiveCubeQTask_EnterImmediatelyHandler(QTask* task, void* context);
void SetActiveCubeQTask_Write();
