/*
 * Level objects that hold a plan picture. Each plan keeps a file name, which is its one saved,
 * editable parameter. After loading or editing it loads the picture from that name, and it draws
 * the picture stretched over the whole display. Every plan created while the module is open goes
 * into a vector in creation order so the plans page can index it, and leaves the vector when
 * deleted. ComputerPlan_Open builds the type, draw link, vector and parameter list that the
 * handlers use, and ComputerPlan_Close removes them.
 */
#include "ui/computer/computerplan.h"

#include <cstddef>

#include "foundation/resource.h"
#include "foundation/vector.h"
#include "level/level.h"
#include "level/levelobjecttype.h"
#include "level/parameterlist.h"
#include "presentation/display.h"
#include "presentation/picture.h"
#include "presentation/screen.h"

namespace {

struct ComputerPlanModule {
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
    // Plans in creation order. While this is null, Create and Delete skip it and the count reads
    // 0.
    QVector* ptComputerPlanVector = nullptr;
};
ComputerPlanModule ComputerPlan_t;

// The cast holds because ComputerPlan starts with its QTask.
ComputerPlan* AsPlan(QTask* task) { return reinterpret_cast<ComputerPlan*>(task); }

void* Create(QTask* task, void*) {
    ComputerPlan* p = AsPlan(task);
    // Starting with a null picture lets the first UpdateInternalData or DeleteResources free
    // nothing.
    p->ptPicture = nullptr;
    p->zFileName[0] = 0;
    if (ComputerPlan_t.ptComputerPlanVector) QVector_AddElement(ComputerPlan_t.ptComputerPlanVector, task);
    return nullptr;
}

void* Run(QTask*) { return nullptr; }

void* Delete(QTask* task) {
    ComputerPlan_DeleteResources(task);
    if (ComputerPlan_t.ptComputerPlanVector) QVector_RemoveElementByPointer(ComputerPlan_t.ptComputerPlanVector, task);
    return nullptr;
}

// After loading or editing: the picture of the file, when it exists.
void* UpdateInternalData(QTask* task, void*) {
    ComputerPlan* p = AsPlan(task);
    // An edit replaces any earlier picture instead of loading a second one.
    ComputerPlan_DeleteResources(task);
    // Forcing the last of the 256 bytes to 0 keeps the existence check and the load inside the
    // buffer even if the edited name filled it.
    p->zFileName[sizeof p->zFileName - 1] = 0;
    // An empty name or a missing resource leaves the picture null, so Draw shows nothing.
    if (p->zFileName[0] && Resource_Exists(p->zFileName)) p->ptPicture = Picture_Load(p->zFileName);
    return nullptr;
}

void* Draw(QTask* task) {
    const ComputerPlan* p = AsPlan(task);
    if (!p->ptPicture) return nullptr;
    const DisplayMode* mode = Display_GetActiveMode();
    const float w = mode ? float(mode->nWidth) : 0.0f, h = mode ? float(mode->nHeight) : 0.0f;
    // The picture spans the display from its corner, for example 0,0 to 640,480 in a 640 x 480
    // mode, and 0 x 0 with no active mode.
    Q3DPicture_RegisterSize(p->ptPicture, 0.0f, 0.0f, w, h, -1);
    return nullptr;
}

const LevelObjectType ComputerPlan_tType = {
    "ComputerPlan", sizeof(ComputerPlan), QTask_GetBaseQTaskType, LEVELOBJECT_SAVED,
    Create, Run, Delete, UpdateInternalData, nullptr, nullptr,
    &ComputerPlan_t.ptParameterList, nullptr,
};

}  // namespace

void ComputerPlan_Open() {
    ComputerPlanModule& m = ComputerPlan_t;
    m.eQTaskType = LevelObject_NewType<ComputerPlan_tType>();
    const QTaskEvent draw = Screen_GetDrawQTaskEvent();
    // The draw handler is linked only where the screen has a draw event.
    if (draw != QTASK_EVENT_NULL) QTask_LinkQTaskEventHandlerNoContextFn(m.eQTaskType, draw, Draw);
    m.ptComputerPlanVector = QVector_New(0, 32, 0);
    ParameterList* list = ParameterList_New(1);
    // A single string parameter written straight into zFileName, whose 256 bytes match the string
    // type's size.
    m.ptParameterList = ParameterList_AddParameter(list, offsetof(ComputerPlan, zFileName),
                                                   Level_GetParameterTypeString256(), "Picture filename", 7, nullptr);
}

void ComputerPlan_Close() {
    ComputerPlanModule& m = ComputerPlan_t;
    LevelObject_DeleteType(&m.eQTaskType, &m.ptParameterList, nullptr);
    if (m.ptComputerPlanVector) QVector_Delete(m.ptComputerPlanVector);
    m.ptComputerPlanVector = nullptr;
}

QTaskType ComputerPlan_GetQTaskType() { return ComputerPlan_t.eQTaskType; }

int32_t ComputerPlan_GetNumberOfQTasks() {
    return ComputerPlan_t.ptComputerPlanVector ? int32_t(QVector_GetSize(ComputerPlan_t.ptComputerPlanVector)) : 0;
}

QTask* ComputerPlan_GetQTask(int32_t index) {
    // With 3 plans only indices 0 to 2 return a plan; -1 or 3 give null.
    if (index < 0 || index >= ComputerPlan_GetNumberOfQTasks()) return nullptr;
    return static_cast<QTask*>(QVector_GetElement(ComputerPlan_t.ptComputerPlanVector, uint32_t(index)));
}

void ComputerPlan_DeleteResources(QTask* plan) {
    ComputerPlan* p = AsPlan(plan);
    if (p->ptPicture) Picture_Delete(p->ptPicture);
    // Clearing the pointer means a second call frees nothing.
    p->ptPicture = nullptr;
}
