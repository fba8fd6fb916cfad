// Generators: explodable power sources whose "isOn" follows their expression,
// with a backup supply that, once the power first fails, comes back after a
// set time and stays on.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "objects/explodeobject.h"

struct QReference;

struct Generator {
    ExplodeObject tExplodeObject;
    QReference* ptRunSound;
    uint8_t isOn;  // "%s.isOn"
    uint8_t isSymbolsRegistered;
    LevelExpression tOnExpression;  // "On expression"
    char zRunSound[EXPLODEOBJECT_NAME_SIZE];
    char zShutdownSound[EXPLODEOBJECT_NAME_SIZE];
    float fBackupSeconds;  // "Seconds until power backup"
    uint8_t isBackupTimer;  // "Use backup timer"
    int32_t nBackupTimer;  // ticks to backup power; -1 not started ("%s.nBackupTimer")
};

inline Generator* Generator_Get(QTask* task) { return reinterpret_cast<Generator*>(task); }

void Generator_Open();
void Generator_Close();
QTaskType Generator_GetQTaskType();
