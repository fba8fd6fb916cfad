/*
 * Describes the saved fields of every ModelObj by byte offset: position, orientation, relative
 * orientation, relative position and a registration word. It hooks save and load. Saving refreshes
 * the registration word first. Loading removes a registered object from the active world, reads
 * the fields, and registers it again at the loaded pose before updating its attach objects.
 * ModelObj_Open must run before Open here, or only the list is built.
 */
#include "models/modelobjparameters.h"

#include <cstddef>

#include "level/level.h"
#include "level/parameterlist.h"
#include "level/serialize.h"
#include "models/modelobj.h"
#include "world/buildings/sectorobject.h"
#include "world/world.h"

namespace {

// The same flags are used for all five parameters.
constexpr uint8_t kSaveFlags = 7;

struct ModelObjParametersModule {
    ParameterList* ptList = nullptr;
};
ModelObjParametersModule ModelObjParameters_t;

// The registration word is written as the object's state at the moment of the save.
void* Serialize(QTask* task, void* writer) {
    ModelObj_Get(task)->isRegisteredInWorld = DynCubeObj_IsRegistered(task);
    return Serialize_SerializeHandler(task, writer);
}

// Reads the saved pose and puts a registered object back into the world there.
void* DeSerialize(QTask* task, void* reader) {
    World* world = World_ptActiveWorld;
    // The object leaves the world before its fields are overwritten, so the world does not keep it
    // at the old pose.
    if (world && DynCubeObj_IsRegistered(task)) {
        DynCubeObjRemoveRequest remove{world};
        QTask_TriggerQTaskEvent(task, DynCubeObj_GetRemoveQTaskEvent(), &remove);
    }
    Serialize_DeSerializeHandler(task, reader);
    ModelObj* o = ModelObj_Get(task);
    if (o->isRegisteredInWorld) {
        // Cleared before registering; Serialize sets it again on the next save.
        o->isRegisteredInWorld = 0;
        // Without a world there is nothing to register in.
        if (world) {
            DynCubeObjRegisterRequest request{0, world, DYNCUBEOBJ_REGISTRATION_CLASS};
            QTask_TriggerQTaskEvent(task, DynCubeObj_GetRegisterQTaskEvent(), &request);
            // Attach objects and children follow the loaded pose.
            ModelObj_UpdateAttachments(task);
        }
    }
    return nullptr;
}

// After a load an interior object registers again, so that the room query
// places it in the room it now stands in.
void* InteriorDeSerializeDone(QTask* task, void* /*context*/) {
    World* world = World_ptActiveWorld;
    // Only an object registered while a world is active is moved.
    if (!world || !DynCubeObj_IsRegistered(task)) return nullptr;
    DynCubeObjRemoveRequest remove{world};
    QTask_TriggerQTaskEvent(task, DynCubeObj_GetRemoveQTaskEvent(), &remove);
    DynCubeObjRegisterRequest request{0, world, DYNCUBEOBJ_REGISTRATION_CLASS};
    QTask_TriggerQTaskEvent(task, DynCubeObj_GetRegisterQTaskEvent(), &request);
    ModelObj_UpdateAttachments(task);
    return nullptr;
}

}  // namespace

void ModelObjParameters_Open() {
    // The capacity matches the five parameters added. Each call's result replaces list, and the
    // final one is kept for Close and the getter.
    ParameterList* list = ParameterList_New(5);
    list = ParameterList_AddParameter(list, offsetof(ModelObj, tDynCubeObj.tQObj.vPosition),
                                      Level_GetParameterTypeReal64x3(), "tPos", kSaveFlags, nullptr);
    list = ParameterList_AddParameter(list, offsetof(ModelObj, mOrientation), Level_GetParameterTypeReal32x9(),
                                      "tOrientation", kSaveFlags, nullptr);
    list = ParameterList_AddParameter(list, offsetof(ModelObj, mRelativeOrientation),
                                      Level_GetParameterTypeReal32x9(), "tRelativeOrientation", kSaveFlags, nullptr);
    list = ParameterList_AddParameter(list, offsetof(ModelObj, vRelativePosition), Level_GetParameterTypeReal32x3(),
                                      "tRelativePos", kSaveFlags, nullptr);
    ModelObjParameters_t.ptList =
        ParameterList_AddParameter(list, offsetof(ModelObj, isRegisteredInWorld), Level_GetParameterTypeint32(),
                                   "isRegisteredInWorldHack", kSaveFlags, nullptr);
    const QTaskType type = ModelObj_GetQTaskType();
    // Without the ModelObj type no handlers are linked, but the list still exists.
    if (type == QTASK_TYPE_UNDEFINED) return;
    QTask_LinkQTaskEventHandlerFn(type, Serialize_GetDeSerializeQTaskEvent(), DeSerialize);
    QTask_LinkQTaskEventHandlerFn(type, Serialize_GetSerializeQTaskEvent(), Serialize);
    // Linked to the sector interior type only, and only when that type exists.
    const QTaskType interior = SectorInteriorObject_GetQTaskType();
    if (interior != QTASK_TYPE_UNDEFINED)
        QTask_LinkQTaskEventHandlerFn(interior, Serialize_GetDeSerializeDoneQTaskEvent(), InteriorDeSerializeDone);
}

void ModelObjParameters_Close() {
    // Frees the list built in Open; the getter returns null afterwards.
    ParameterList_Delete(ModelObjParameters_t.ptList);
    ModelObjParameters_t.ptList = nullptr;
}

ParameterList* ModelObj_GetSerializeParameterList() { return ModelObjParameters_t.ptList; }
