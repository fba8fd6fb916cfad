// Skinned magic objects: skinned parts at an attach point of their owner.
#pragma once
#include "foundation/qtask.h"
#include "models/bonedyncubeobj.h"

struct BoneMagicObj {
    BoneDynCubeObj tBone;
    QTask* ptOwner;  // never collides with this object
};

inline BoneMagicObj* BoneMagicObj_Get(QTask* task) { return reinterpret_cast<BoneMagicObj*>(task); }

void BoneMagicObj_Open();
void BoneMagicObj_Close();

QTaskType BoneMagicObj_GetQTaskType();
