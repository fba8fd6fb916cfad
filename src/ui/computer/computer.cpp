/*
 * Runs the in-game computer as a QTask type. Computer_Open registers the type with create, run and
 * delete handlers and passes a function table to Computer_SetTable, through which other code
 * opens, finds and closes the computer. Creating a computer replaces any open one, sets a camera
 * at the origin, turns rain, fog and the cube tree off and opens the menu. Each run copies the
 * owning human's view into the task, and deletion closes the menu and restores the world settings
 * saved at creation.
 */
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
// Model whose slot CreateHandler requests while Computer_isEnabled is set.
constexpr char COMPUTER_MODEL[] = "mapcomputer";

QTask* Computer_ptComputerQTask = nullptr;  // the open computer
int32_t Computer_isEnabled = 1;  // page 1 is available
int32_t Computer_isRain = 1;  // the rain setting while the computer is open
// Menu page the next computer opens at; -1 until SetStartupMode sets one, and again after
// Computer_Close.
int32_t Computer_eStartupMode = -1;
// QTASK_TYPE_UNDEFINED before Computer_Open and after Computer_Close; New checks it before
// creating a task.
QTaskType Computer_eQTaskType = QTASK_TYPE_UNDEFINED;

// Computer_Open creates this type with sizeof(Computer), which is what lets its tasks be read as
// Computer records.
Computer* AsComputer(QTask* task) { return reinterpret_cast<Computer*>(task); }

// The player the computer belongs to, when its parent is a human.
Human* Owner(QTask* computer) {
    QTask* parent = computer ? computer->ptParent : nullptr;
    if (!parent || !QTask_IsQTaskTypeDerived(parent->nType, Human_GetQTaskType())) return nullptr;
    return Human_Get(parent);
}

// Fog and the cube tree are switched together; with no live viewport nothing changes.
void SetViewportWorld(int32_t isOn) {
    if (QTask* viewport = Computer_GetViewportQTask()) {
        ViewportQTask_SetEnableFog(viewport, isOn);
        ViewportQTask_SetEnableCubeTree(viewport, static_cast<int8_t>(isOn));
    }
}

// Only one computer is kept: a different open one is deleted before this task becomes current.
// Rain is saved before it is switched off, for DeleteHandler to restore. Objectives, log and HQ
// open even while the computer is disabled; any other page needs the enable flag, otherwise
// objectives opens, so mode -1 opens objectives with the flag cleared and passes -1 on with it
// set.
void* CreateHandler(QTask* task, void*) {
    Computer* c = AsComputer(task);
    c->tViewPos = Real64x3{};
    Real32x9_CreateDiagonal(&c->tViewOrientation, 1.0f, 1.0f, 1.0f);
    if (Computer_ptComputerQTask && Computer_ptComputerQTask != task) QTask_Delete(Computer_ptComputerQTask);
    Computer_ptComputerQTask = task;
    // Makes the model's slot when the packages hold it; the slot is not kept.
    if (Computer_isEnabled) MTP_GetLODVirModelExists(COMPUTER_MODEL);
    if (QCamera* camera = Computer_GetQCamera()) {
        const Real64x3 origin{};
        Real32x9 identity;
        Real32x9_CreateDiagonal(&identity, 1.0f, 1.0f, 1.0f);
        QCamera_Set(camera, &origin, nullptr, &identity, std::tan(REAL32_PI / 4.0f), 1.0f,
                    COMPUTER_CAMERA_PRIORITY, task, LevelFlow_GetTime(), 0);
    }
    Computer_isRain = Rain_GetEnabled();
    Rain_SetEnabled(0);
    SetViewportWorld(0);
    ComputerMap_SetPositionTask(task->ptParent);
    const int32_t mode = Computer_eStartupMode;
    const bool isOther = mode == COMPUTERMENU_OBJECTIVES || mode == COMPUTERMENU_LOG || mode == COMPUTERMENU_HQ;
    ComputerMenu_New(isOther || Computer_isEnabled ? mode : COMPUTERMENU_OBJECTIVES);
    return nullptr;
}

// When the owner is no human or has no view, the position and orientation keep their last values,
// at first the origin and identity from creation.
void* RunHandler(QTask* task) {
    Computer* c = AsComputer(task);
    const Human* human = Owner(task);
    if (human && human->ptHumanView) {
        HumanView_GetViewPosition(&c->tViewPos, human->ptHumanView);
        HumanView_GetViewOrientation(&c->tViewOrientation, human->ptHumanView);
    }
    return nullptr;
}

// Clears the current pointer only while it still names this task, so deleting an older computer
// leaves a newer one current.
void* DeleteHandler(QTask* task) {
    if (Computer_ptComputerQTask == task) Computer_ptComputerQTask = nullptr;
    QTask_Delete(ComputerMenu_GetComputerMenuQTask());
    SetViewportWorld(1);
    Rain_SetEnabled(Computer_isRain);
    return nullptr;
}

// ---- The link's entries ----

void SetEnabled(int32_t flag) { Computer_isEnabled = flag; }
QTask* GetComputerQTask() { return Computer_ptComputerQTask; }
void SetStartupMode(int32_t page) { Computer_eStartupMode = page; }

void New(QTask* player) {
    if (Computer_eQTaskType != QTASK_TYPE_UNDEFINED) QTask_NewFn(player, Computer_eQTaskType, nullptr);
}

void Delete() {
    QTask* computer = Computer_ptComputerQTask;
    Computer_ptComputerQTask = nullptr;
    QTask_Delete(computer);
}

// Entries fill ComputerTable's members in declaration order.
constexpr ComputerTable Computer_tTable = {SetEnabled, GetComputerQTask, SetStartupMode, New, Delete};

// Writes 0 into the first byte of the answer when one is given and returns null; the three
// evaluate handlers at the end answer every query this way.
void* NoHit(void* answer) {
    if (answer) *static_cast<uint8_t*>(answer) = 0;
    return nullptr;
}

}  // namespace

// The handlers are linked before the table is handed over, so no table entry can create a task of
// this type without them.
void Computer_Open() {
    const QTaskType t = QTask_NewQTaskType("Computer", sizeof(Computer), QTask_GetBaseQTaskType(), 0);
    Computer_eQTaskType = t;
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_RUN, RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, DeleteHandler);
    Computer_SetTable(&Computer_tTable);
}

// The table is withdrawn first. The pointer to the open task is cleared without deleting it, and
// every setting returns to its start value so that a later Open begins afresh.
void Computer_Close() {
    Computer_SetTable(nullptr);
    if (Computer_eQTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(Computer_eQTaskType);
    Computer_ptComputerQTask = nullptr;
    Computer_isEnabled = 1;
    Computer_isRain = 1;
    Computer_eStartupMode = -1;
    Computer_eQTaskType = QTASK_TYPE_UNDEFINED;
}

QTaskType Computer_GetQTaskType() { return Computer_eQTaskType; }
int32_t Computer_GetEnabled() { return Computer_isEnabled; }
int32_t Computer_GetStartupMode() { return Computer_eStartupMode; }

QTask* Computer_GetViewportQTask() { return GameScreen_GetViewportQTask(GameScreen_GetLive()); }

// A game screen made with no game running looks through its own idle camera.
QCamera* Computer_GetQCamera() {
    if (QCamera* camera = GameState_GetQCamera()) return camera;
    QTask* viewport = Computer_GetViewportQTask();
    return viewport ? ViewportQTask_GetQCamera(viewport) : nullptr;
}

void* Computer_WeaponCollisionEvaluateHandler(QTask*, void* answer) { return NoHit(answer); }
void* Computer_ObjectCollisionEvaluateHandler(QTask*, void* answer) { return NoHit(answer); }
void* Computer_GetNextZEvaluateHandler(QTask*, void* answer) { return NoHit(answer); }
