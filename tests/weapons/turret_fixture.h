// An AI turret's gun made on its holder as the holder's model makes it: a
// "box" magic object at the point, upright, owned by the holder.
#pragma once
#include "foundation/qtask.h"
#include "foundation/real.h"
#include "models/modelobj.h"
#include "weapons/aistationarygun.h"

namespace vaq2test {

inline QTask* NewTurretGun(QTask* holder, const Real64x3& at) {
    ModelObjCreateRecord record{};
    record.zModelName = "box";
    record.ptWorld = ModelObj_Get(holder)->ptWorld;
    record.vPosition = at;
    record.mOrientation = Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    record.ptOwner = holder;
    record.nAttachIndex = record.nBone = -1;
    return QTask_NewFn(holder, AIStationaryGun_GetQTaskType(), &record);
}

}  // namespace vaq2test
