#include "ui/menu/gamescreen.h"

#include "foundation/pc_appcontext.h"
#include "presentation/screen.h"
#include "ui/hud/statusscreen.h"
#include "ui/menu/menumanager.h"

namespace {

struct GameScreenModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
};
GameScreenModule GameScreen_t;

GameScreen* AsGameScreen(QTask* task) { return reinterpret_cast<GameScreen*>(task); }

// STAND-IN: the viewport, the screen fades and the camera criterion replace
// the empty steps; the heads-up display and the idle in-game menu are built
// here already.
void* Create(QTask* task, void*) {
    GameScreen* g = AsGameScreen(task);
    g->ptStatusScreen = nullptr;
    g->ptViewport = nullptr;
    g->ptInGameMenu = nullptr;
    g->ptStatusScreen = StatusScreen_New(task);
    // A client of this build draws nothing: a menu its network modes opened
    // would stay in its fade-in for good and hold the player (who then never
    // leaves a death), and nobody could choose in it. It plays without menus.
    if (AppContext_IsClientCmdJoin()) return nullptr;
    QTask* menu = MenuManager_New(task, GAMESCREEN_INGAME_MENU_SCRIPT, 0, 0, 0);
    g->ptInGameMenu = QTask_NewQTaskRef(menu);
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
}

void GameScreen_Close() {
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
