// All-Seeing Eye query glue: the ASE task starts, runs and stops the query
// layer on its own socket beside the game port and answers from the session's
// settings, configuration and players.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

// What NetManager_CreateASE hands the task.
struct ASEParams {
    int32_t nSocket;
    int32_t nPort;
};

struct ASEQTask {
    QTask tQTask;
    int32_t isActive;
};

void ASE_Open();
void ASE_Close();
QTaskType ASE_GetQTaskType();
QTask* ASE_New(QTask* parent, const ASEParams* params);
void ASE_StateChanged();
