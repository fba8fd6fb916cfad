/*
 * Implements a menu window that shows one named model in a private world through its own camera
 * and viewport. Create makes the world, the camera and the viewport. UpdateInternalData loads the
 * model and adds it to that world as a manually registered object. PrepareDelete takes those
 * objects out of the world before the children are freed, and Delete removes the viewport and then
 * the world. The module holds the task type and one parameter list shared by every box.
 */
#include "ui/screens/modelviewbox.h"

#include <cstddef>

#include "foundation/real.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "models/mesh3d.h"
#include "models/modelobj.h"
#include "models/mtp.h"
#include "models/rigiddyncubeobj.h"
#include "presentation/screen.h"
#include "presentation/viewportqtask.h"
#include "ui/menu/menumanager.h"
#include "world/world.h"

namespace {

constexpr float MODELVIEWBOX_CAMERA_PRIORITY = 300.0f;
constexpr int32_t MODELVIEWBOX_AMBIENT_ENTRY = 1;
constexpr float MODELVIEWBOX_AMBIENT = 0.5f;

struct ModelViewBoxModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
};
ModelViewBoxModule ModelViewBox_t;

ModelViewBox* AsBox(QTask* task) { return reinterpret_cast<ModelViewBox*>(task); }

void* Create(QTask* task, void* context) {
    // The base window handler runs first, and the size and alignment are set after it.
    MenuWindow_TriggerBaseHandler(task, QTASK_EVENT_CREATE, context);
    ModelViewBox* b = AsBox(task);
    MenuWindow& w = b->tWindow;
    w.nWidth = 300;
    w.nHeight = 200;
    w.eAlignmentMode = MENUWINDOW_ALIGN_CENTRE;
    w.eVerticalAlignmentMode = MENUWINDOW_ALIGN_CENTRE;
    b->isSymbolsRegistered = 0;
    b->ptModel = nullptr;
    b->ptModelObj = nullptr;
    b->ptWorld = World_New(MODELVIEWBOX_CUBE_NODES);
    QCamera_Init(&b->tCamera);
    const Real64x3 origin = {0.0, 0.0, 0.0};
    Real32x9 identity;
    Real32x9_CreateDiagonal(&identity, 1.0f, 1.0f, 1.0f);
    // The camera sits at the origin with identity orientation, at priority 300.
    QCamera_Set(&b->tCamera, &origin, nullptr, &identity, 1.0f, 1.0f, MODELVIEWBOX_CAMERA_PRIORITY, task, 0.0f, 0);
    QTask* parent = w.ptMenuManager ? w.ptMenuManager->ptParent : nullptr;
    // The viewport is made under the menu manager's parent, or with a null parent when there is no
    // manager, and spans 0 to 1 in both directions.
    QTask* viewport = ViewportQTask_New(parent, 0.0f, 0.0f, 1.0f, 1.0f, b->ptWorld, &b->tCamera, 0, 0, 0, 0, 1.0f);
    if (viewport) ViewportQTask_SetEnableCubeTree(viewport, 0);
    b->ptViewport = viewport ? QTask_NewQTaskRef(viewport) : nullptr;
    return nullptr;
}

// The model objects leave the world's manual list before they are freed with
// the box's children, so the world never walks freed records.
void* PrepareDelete(QTask* task) {
    ModelViewBox* b = AsBox(task);
    const QTaskType rigid = RigidDynCubeObj_GetQTaskType();
    for (QTask* c = QTask_GetFirstChildOfType(task, rigid); c; c = QTask_GetNextSiblingOfType(c, rigid))
        if (b->ptWorld) World_RemoveManualObj(b->ptWorld, c);
    b->ptModelObj = nullptr;
    return MenuWindow_TriggerBaseHandler(task, QTASK_EVENT_PREPARE_DELETE, nullptr);
}

void* Delete(QTask* task) {
    ModelViewBox* b = AsBox(task);
    if (b->ptViewport) {
        // The viewport is deleted only if the reference still finds it, and before the world it
        // was made to draw. The reference itself is always released.
        if (QTask* viewport = QReference_GetQTask(b->ptViewport)) QTask_Delete(viewport);
        QTask_DeleteQTaskRef(b->ptViewport);
        b->ptViewport = nullptr;
    }
    World_Delete(b->ptWorld);
    b->ptWorld = nullptr;
    return MenuWindow_MarkSymbolsRemoved<ModelViewBox>(task);
}

void* GetParameterList(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = ModelViewBox_t.ptParameterList;
    return nullptr;
}

void* UpdateInternalData(QTask* task, void* context) {
    ModelViewBox* b = AsBox(task);
    // Sets entry 1 of the global ambient table to half grey on every update, so any other mesh
    // that uses that entry sees it too.
    Mesh3D_atAmbientColor[MODELVIEWBOX_AMBIENT_ENTRY] = {MODELVIEWBOX_AMBIENT, MODELVIEWBOX_AMBIENT, MODELVIEWBOX_AMBIENT};
    MenuWindow_TriggerBaseHandler(task, ParameterList_GetUpdateInternalDataQTaskEvent(), context);
    b->ptModel = MTP_GetLODVirModelExists(MODELVIEWBOX_MODEL);
    // Without the model there is nothing to show.
    if (!b->ptModel || !b->ptWorld) return nullptr;
    // Each call that finds the model creates another child object at the origin. ptModelObj keeps
    // only the latest, and PrepareDelete unregisters all of them.
    QTask* obj = QTask_NewFn(task, RigidDynCubeObj_GetQTaskType(), nullptr);
    ModelObj_Get(obj)->tDynCubeObj.tQObj.vPosition = Real64x3{0.0, 0.0, 0.0};
    RigidDynCubeObj_Init(b->ptWorld, obj, b->ptModel);
    RigidDynCubeObj_SetLODVirModel(obj, b->ptModel);
    World_RegisterManualObj(b->ptWorld, obj, 1);
    b->ptModelObj = obj;
    return nullptr;
}

void* Draw(QTask* task) {
    ModelViewBox* b = AsBox(task);
    // The border fades with the menu manager's fade alpha.
    const float a = MenuManager_GetFadeAlpha(b->tWindow.ptMenuManager);
    MenuWindow_DrawBorder(task, 0.0f, a, 0);
    return MenuWindow_TriggerBaseHandler(task, Screen_GetDrawQTaskEvent(), nullptr);
}

}  // namespace

void ModelViewBox_Open() {
    ModelViewBox_t.eType = MenuWindow_NewType("ModelViewBox", sizeof(ModelViewBox),
        {.pfCreate = Create, .pfDraw = Draw, .pfDelete = Delete, .pfGetParameterList = GetParameterList,
         .pfUpdateInternalData = UpdateInternalData,
         .pfRegisterSymbols = MenuWindow_MarkSymbolsRegistered<ModelViewBox>,
         .pfRemoveSymbols = MenuWindow_MarkSymbolsRemoved<ModelViewBox>});
    QTask_LinkQTaskEventHandlerNoContextFn(ModelViewBox_t.eType, QTASK_EVENT_PREPARE_DELETE, PrepareDelete);
    const uint8_t saved = PARAMETERLIST_FLAG_SAVED;
    const int32_t i32 = Level_GetParameterTypeint32();
    ParameterList* l = ParameterList_New(2);
    // The offsets are into MenuWindow, the box's first member, so they address the box's nWidth
    // and nHeight. Both are saved and bounded to 0 to 640.
    l = ParameterList_AddParameterMinMax(l, offsetof(MenuWindow, nWidth), i32, "X-Pos", saved, 0, 640);
    l = ParameterList_AddParameterMinMax(l, offsetof(MenuWindow, nHeight), i32, "Y-Pos", saved, 0, 640);
    ModelViewBox_t.ptParameterList = l;
}

void ModelViewBox_Close() {
    ParameterList_Delete(ModelViewBox_t.ptParameterList);
    if (ModelViewBox_t.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(ModelViewBox_t.eType);
    // Resetting leaves the type undefined and the list pointer null.
    ModelViewBox_t = ModelViewBoxModule{};
}

QTaskType ModelViewBox_GetQTaskType() { return ModelViewBox_t.eType; }
