#include "ui/menu/gamescreen.h"

#include "foundation/pc_appcontext.h"
#include "level/gamestate.h"
#include "levelobjects/areaactivateqtask.h"
#include "presentation/debugtext.h"
#include "presentation/fadeout.h"
#include "presentation/screen.h"
#include "presentation/viewportqtask.h"
#include "ui/hud/statusscreen.h"
#include "ui/menu/menumanager.h"
#include "world/qcamera.h"

namespace {

struct GameScreenModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    int32_t bCameraCriteria = 0;
    QTask* ptLive = nullptr;  // the newest game screen; one per running game
    // Looked through by a game screen made with no game running (tools, tests),
    // so its viewport always has a camera.
    QCamera tIdleCamera{};
};
GameScreenModule GameScreen_t;

GameScreen* AsGameScreen(QTask* task) { return reinterpret_cast<GameScreen*>(task); }

// The area counts once while the running game's camera stands inside it.
void CameraCriteria(AreaCriteriaCount* count) {
    QTask* viewport = GameScreen_t.ptLive ? AsGameScreen(GameScreen_t.ptLive)->ptViewport : nullptr;
    QCamera* camera = viewport ? ViewportQTask_GetQCamera(viewport) : nullptr;
    if (camera && AreaActivateQTask_IsInsideArea(count->ptArea, &camera->vPosition)) ++count->nCount;
}

void* Create(QTask* task, void*) {
    GameScreen* g = AsGameScreen(task);
    g->ptStatusScreen = nullptr;
    g->ptViewport = nullptr;
    g->ptInGameMenu = nullptr;
    QCamera* camera = GameState_GetQCamera();
    if (!camera) {
        QCamera_Init(&GameScreen_t.tIdleCamera);
        camera = &GameScreen_t.tIdleCamera;
    }
    // Nothing sets a small viewport in this program: it covers the display.
    QTask* viewport = ViewportQTask_New(task, 0.0f, 0.0f, 1.0f, 1.0f, GameState_GetWorld(), camera, 0, 0, 0, 0, 1.0f);
    g->ptStatusScreen = StatusScreen_New(task);
    // A client of this build draws nothing: a menu its network modes opened
    // would stay in its fade-in for good and hold the player (who then never
    // leaves a death), and nobody could choose in it. It plays without menus.
    if (!AppContext_IsClientCmdJoin()) {
        QTask* menu = MenuManager_New(task, GAMESCREEN_INGAME_MENU_SCRIPT, 0, 0, 0);
        g->ptInGameMenu = QTask_NewQTaskRef(menu);
    }
    g->ptViewport = viewport;
    FadeOutStart_New(viewport);
    FadeOutEnd_New(viewport);
    DebugText_New();
    GameScreen_t.ptLive = task;
    return nullptr;
}

// The viewport, the heads-up display and the in-game menu run and draw in
// child order; a child may delete itself meanwhile.
void* Run(QTask* task) {
    QTask_TriggerQTaskEventChildrenNoContext(task, QTASK_EVENT_RUN);
    return nullptr;
}

void* Draw(QTask* task) {
    QTask_TriggerQTaskEventChildrenNoContext(task, Screen_GetDrawQTaskEvent());
    return nullptr;
}

void* Delete(QTask* task) {
    QTask_DeleteQTaskAndQTaskRefSafe(&AsGameScreen(task)->ptInGameMenu);
    if (GameScreen_t.ptLive == task) GameScreen_t.ptLive = nullptr;
    return nullptr;
}

}  // namespace

void GameScreen_Open() {
    const QTaskType t = GameScreen_t.eType =
        QTask_NewQTaskType("GameScreen", sizeof(GameScreen), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, Create);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_RUN, Run);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, Delete);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Screen_GetDrawQTaskEvent(), Draw);
    GameScreen_t.bCameraCriteria = AreaActivateQTask_RegisterCriteria("CRITERIA_CAMERA", CameraCriteria);
}

void GameScreen_Close() {
    if (GameScreen_t.bCameraCriteria) AreaActivateQTask_RemoveCriteria(GameScreen_t.bCameraCriteria);
    if (GameScreen_t.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(GameScreen_t.eType);
    GameScreen_t = GameScreenModule{};
}

QTask* GameScreen_New(QTask* parent) {
    if (GameScreen_t.eType == QTASK_TYPE_UNDEFINED) return nullptr;
    return QTask_NewFn(parent, GameScreen_t.eType, nullptr);
}

QTask* GameScreen_GetViewportQTask(QTask* screen) { return screen ? AsGameScreen(screen)->ptViewport : nullptr; }

QTask* GameScreen_GetInGameMenu(QTask* screen) {
    return screen ? QReference_GetQTask(AsGameScreen(screen)->ptInGameMenu) : nullptr;
}

QTaskType GameScreen_GetQTaskType() { return GameScreen_t.eType; }

QTask* GameScreen_GetLive() { return GameScreen_t.ptLive; }
