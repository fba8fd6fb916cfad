// Security-camera controls: terminals that publish their detection
// expression, written over the cameras' symbols, as "%s.isDetection" every
// run. Destroying one switches detection off for good.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "objects/terminal.h"

struct SCameraControl {
    Terminal tTerminal;
    uint8_t isDetection;
    uint8_t isSymbolsRegistered;
    LevelExpression tDetection;  // "Detection Expression"
};

inline SCameraControl* SCameraControl_Get(QTask* task) { return reinterpret_cast<SCameraControl*>(task); }

void SCameraControl_Open();
void SCameraControl_Close();
QTaskType SCameraControl_GetQTaskType();

void* SCameraControl_CreateHandler(QTask* task, void* context);
void* SCameraControl_RunHandler(QTask* task);
void* SCameraControl_DeleteHandler(QTask* task);
void* SCameraControl_GetParameterListHandler(QTask* task, void* context);
void* SCameraControl_UpdateInternalDataHandler(QTask* task, void* context);
void* SCameraControl_RegisterScriptSymbolsHandler(QTask* task);
void* SCameraControl_RemoveScriptSymbolsHandler(QTask* task);
void* SCameraControl_GetSerializeParameterListHandler(QTask* task, void* context);
