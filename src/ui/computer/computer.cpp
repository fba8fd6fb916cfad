#include "ui/computer/computer.h"

#include <cmath>

#include "humans/human.h"
#include "humans/humanview.h"
#include "level/gamestate.h"
#include "levelobjects/levelflow.h"
#include "models/mtp.h"
#include "presentation/rain.h"
#include "presentation/viewportqtask.h"
#include "ui/computer/computermap.h"
#include "ui/computer/computermenu.h"
#include "ui/menu/gamescreen.h"
#include "world/qcamera.h"

namespace {

// The computer's screen takes the game camera over every other source.
constexpr float COMPUTER_CAMERA_PRIORITY = 2000.0f;
constexpr char COMPUTER_MODEL[] = "mapcomputer";

struct ComputerModule {
    QTask* ptComputerQTask = nullptr;
    int32_t isEnabled = 1;
    int32_t isRain = 1;
    int32_t eStartupMode = -1;
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
};
ComputerModule Computer_t;

Computer* AsComputer(QTask* task) { return reinterpret_cast<Computer*>(task); }

// The player the computer belongs to, when its parent is a human.
Human* Owner(QTask* computer) {
    QTask* parent = computer ? computer->ptParent : nullptr;
    if (!parent || !QTask_IsQTaskTypeDerived(parent->nType, Human_GetQTaskType())) return nullptr;
    return Human_Get(parent);
}

void SetViewportWorld(int32_t isOn) {
    if (QTask* viewport = Computer_GetViewportQTask()) {
        ViewportQTask_SetEnableFog(viewport, isOn);
        ViewportQTask_SetEnableCubeTree(viewport, static_cast<int8_t>(isOn));
    }
}

void* CreateHandler(QTask* task, void*) {
    Computer* c = AsComputer(task);
    c->tViewPos = Real64x3{};
    Real32x9_CreateDiagonal(&c->tViewOrientation, 1.0f, 1.0f, 1.0f);
    if (Computer_t.ptComputerQTask && Computer_t.ptComputerQTask != task) QTask_Delete(Computer_t.ptComputerQTask);
    Computer_t.ptComputerQTask = task;
    // Makes the model's slot when the packages hold it; the slot is not kept.
    if (Computer_t.isEnabled) MTP_GetLODVirModelExists(COMPUTER_MODEL);
    if (QCamera* camera = Computer_GetQCamera()) {
        const Real64x3 origin{};
        Real32x9 identity;
        Real32x9_CreateDiagonal(&identity, 1.0f, 1.0f, 1.0f);
        QCamera_Set(camera, &origin, nullptr, &identity, std::tan(REAL32_PI / 4.0f), 1.0f,
                    COMPUTER_CAMERA_PRIORITY, task, LevelFlow_GetTime(), 0);
    }
    Computer_t.isRain = Rain_GetEnabled();
    Rain_SetEnabled(0);
    SetViewportWorld(0);
    ComputerMap_SetPositionTask(task->ptParent);
    const int32_t mode = Computer_t.eStartupMode;
    const bool isOther = mode == COMPUTERMENU_OBJECTIVES || mode == COMPUTERMENU_LOG || mode == COMPUTERMENU_HQ;
    ComputerMenu_New(isOther || Computer_t.isEnabled ? mode : COMPUTERMENU_OBJECTIVES);
    return nullptr;
}

void* RunHandler(QTask* task) {
    Computer* c = AsComputer(task);
    const Human* human = Owner(task);
    if (human && human->ptHumanView) {
        HumanView_GetViewPosition(&c->tViewPos, human->ptHumanView);
        HumanView_GetViewOrientation(&c->tViewOrientation, human->ptHumanView);
    }
    return nullptr;
}

void* DeleteHandler(QTask* task) {
    if (Computer_t.ptComputerQTask == task) Computer_t.ptComputerQTask = nullptr;
    QTask_Delete(ComputerMenu_GetComputerMenuQTask());
    SetViewportWorld(1);
    Rain_SetEnabled(Computer_t.isRain);
    return nullptr;
}

// ---- The link's entries ----

void SetEnabled(int32_t flag) { Computer_t.isEnabled = flag; }
QTask* GetComputerQTask() { return Computer_t.ptComputerQTask; }
void SetStartupMode(int32_t page) { Computer_t.eStartupMode = page; }

void New(QTask* player) {
    if (Computer_t.eQTaskType != QTASK_TYPE_UNDEFINED) QTask_NewFn(player, Computer_t.eQTaskType, nullptr);
}

void Delete() {
    QTask* computer = Computer_t.ptComputerQTask;
    Computer_t.ptComputerQTask = nullptr;
    QTask_Delete(computer);
}

constexpr ComputerTable Computer_tTable = {SetEnabled, GetComputerQTask, SetStartupMode, New, Delete};

void* NoHit(void* answer) {
    if (answer) *static_cast<uint8_t*>(answer) = 0;
    return nullptr;
}

}  // namespace

void Computer_Open() {
    const QTaskType t = QTask_NewQTaskType("Computer", sizeof(Computer), QTask_GetBaseQTaskType(), 0);
    Computer_t.eQTaskType = t;
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_RUN, RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, DeleteHandler);
    Computer_SetTable(&Computer_tTable);
}

void Computer_Close() {
    Computer_SetTable(nullptr);
    if (Computer_t.eQTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(Computer_t.eQTaskType);
    Computer_t = ComputerModule{};
}

QTaskType Computer_GetQTaskType() { return Computer_t.eQTaskType; }
int32_t Computer_GetEnabled() { return Computer_t.isEnabled; }
int32_t Computer_GetStartupMode() { return Computer_t.eStartupMode; }

QTask* Computer_GetViewportQTask() { return GameScreen_GetViewportQTask(GameScreen_GetLive()); }

// A game screen made with no game running looks through its own idle camera.
QCamera* Computer_GetQCamera() {
    if (QCamera* camera = Game_GetQCamera()) return camera;
    QTask* viewport = Computer_GetViewportQTask();
    return viewport ? ViewportQTask_GetQCamera(viewport) : nullptr;
}

void* Computer_WeaponCollisionEvaluateHandler(QTask*, void* answer) { return NoHit(answer); }
void* Computer_ObjectCollisionEvaluateHandler(QTask*, void* answer) { return NoHit(answer); }
void* Computer_GetNextZEvaluateHandler(QTask*, void* answer) { return NoHit(answer); }
