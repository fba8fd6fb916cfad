// Sound manager: a level object that keeps one sound alive, made from the
// sound definition it names, as its child. Only the name is saved.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

struct QReference;

constexpr int32_t SOUNDMANAGER_NAME_SIZE = 32;  // 31 characters and the terminator

struct SoundManager {
    QTask tQTask;
    char zSoundDef[SOUNDMANAGER_NAME_SIZE];  // "SoundDef"
    QReference* ptSound;  // the current sound task, or none
};

void SoundManager_Open();
void SoundManager_Close();
QTaskType SoundManager_GetQTaskType();

void* SoundManager_CreateHandler(QTask* manager, void* context);
// Runs the children, which may delete themselves meanwhile.
void* SoundManager_RunHandler(QTask* manager);
void* SoundManager_DeleteHandler(QTask* manager);
// Asks the manager's parent for the sound's origin, orientation and channels.
void* SoundManager_UpdateParameterListHandler(QTask* manager, void* context);
// Keeps, replaces or removes the sound by the name; the context is the changed
// parameter, or null.
void* SoundManager_UpdateInternalDataHandler(QTask* manager, void* context);
