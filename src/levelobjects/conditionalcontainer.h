// Conditional containers: containers whose children are in the world and
// running only while a level expression holds.
#pragma once
#include <cstdint>

#include "level/levelexpression.h"
#include "levelobjects/container.h"

struct ConditionalContainer {
    Container tContainer;
    LevelExpression tCondition;
    LevelExpression tRunAtStart;
    LevelExpression tRunAtStop;
    uint8_t isRun;  // the condition held at the last run; script variable "%s.isRun"
    uint8_t isSymbolsRegistered;
    uint8_t isChildrenRegistered;  // the children are in the world
};

QTaskType ConditionalContainer_GetQTaskType();

void ConditionalContainer_Open();
void ConditionalContainer_Close();
