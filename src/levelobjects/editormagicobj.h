// Editor magic objects: a magic object that a designer configures with a
// rotation speed and a frame range, and that turns about its own Z axis at its
// attach point whenever its parent draws it. Where nothing is drawn, its work
// is creation and configuration.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "models/rigidmagicobj.h"

// One block per configured type, shared by all its objects.
struct EditorMagicObjParameters {
    float fRotationSpeed;  // "EDITORMAGICOBJ - Rotation Speed"
    int32_t nFirstFrame;   // "EDITORMAGICOBJ - First Frame"
    int32_t nLastFrame;    // "EDITORMAGICOBJ - Last Frame"
};
static_assert(sizeof(EditorMagicObjParameters) == 12, "the configuration's block is 12 bytes");

struct EditorMagicObj {
    RigidMagicObj tMagic;
    const EditorMagicObjParameters* ptParameters;  // the configuration's; null when none
};

inline EditorMagicObj* EditorMagicObj_Get(QTask* task) { return reinterpret_cast<EditorMagicObj*>(task); }

void EditorMagicObj_Open();
void EditorMagicObj_Close();
QTaskType EditorMagicObj_GetQTaskType();
