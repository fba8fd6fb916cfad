/*
 * An editor object that swaps the running game's menu: when its data is updated with Load or
 * Delete set, it deletes the game screen's first menu manager and, for Load, builds a new one from
 * the stored task path. It does nothing while no game screen is live.
 */
#include "ui/menu/menuloader.h"

#include <cstddef>
#include <cstring>

#include "foundation/resource.h"
#include "level/level.h"
#include "level/levelobjecttype.h"
#include "level/parameterlist.h"
#include "ui/menu/gamescreen.h"
#include "ui/menu/menumanager.h"

namespace {

struct MenuLoaderModule {
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
};
MenuLoaderModule MenuLoader_t;

MenuLoader* AsLoader(QTask* task) { return reinterpret_cast<MenuLoader*>(task); }

void* Create(QTask* task, void*) {
    MenuLoader* l = AsLoader(task);
    // The whole path is zeroed, so it is terminated until the editor writes it.
    std::memset(l->zMenuTaskPath, 0, sizeof l->zMenuTaskPath);
    l->isLoad = 0;
    l->isDelete = 0;
    return nullptr;
}

void* Nothing(QTask*) { return nullptr; }

// Acts only when the editor changed a parameter: the loader never runs a menu
// of its own accord.
void* UpdateInternalData(QTask* task, void*) {
    MenuLoader* l = AsLoader(task);
    QTask* screen = GameScreen_GetLive();
    // Without a running game there is no menu to replace.
    if (!screen) return nullptr;
    if (l->isDelete || l->isLoad) {
        if (QTask* menu = QTask_GetFirstChildOfType(screen, MenuManager_GetQTaskType())) {
            // The menu's task IDs are cleared throughout its tree before it is deleted.
            Level_ClearQTaskIDRecursive(menu);
            QTask_Delete(menu);
        }
    }
    if (l->isLoad) {
        // Cleared at once so each press loads only once.
        l->isLoad = 0;
        // The last byte is forced to a terminator before the path is used.
        l->zMenuTaskPath[MENULOADER_PATH_SIZE - 1] = '\0';
        // A path naming no file leaves the screen with no menu, as the old one is already gone.
        if (Resource_Exists(l->zMenuTaskPath)) MenuManager_New(screen, l->zMenuTaskPath, 0, 1, 0);
    }
    return nullptr;
}

const LevelObjectType MenuLoader_tType = {
    "MenuLoader", sizeof(MenuLoader), QTask_GetBaseQTaskType, LEVELOBJECT_SAVED,
    Create, Nothing, Nothing, UpdateInternalData,
    nullptr, nullptr, &MenuLoader_t.ptParameterList, nullptr,
};

}  // namespace

void MenuLoader_Open() {
    MenuLoaderModule& m = MenuLoader_t;
    ParameterList* list = ParameterList_New(3);
    list = ParameterList_AddParameter(list, offsetof(MenuLoader, zMenuTaskPath), Level_GetParameterTypeString256(),
                                      "Menu task path", 7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(MenuLoader, isLoad), Level_GetParameterTypePushButton(), "Load",
                                      6, nullptr);
    m.ptParameterList = ParameterList_AddParameter(list, offsetof(MenuLoader, isDelete),
                                                   Level_GetParameterTypePushButton(), "Delete", 6, nullptr);
    m.eQTaskType = LevelObject_NewType<MenuLoader_tType>();
}

void MenuLoader_Close() {
    MenuLoaderModule& m = MenuLoader_t;
    // Frees the type and its list; the type is then marked undefined.
    LevelObject_DeleteType(&m.eQTaskType, &m.ptParameterList, nullptr);
    m.eQTaskType = QTASK_TYPE_UNDEFINED;
}

QTaskType MenuLoader_GetQTaskType() { return MenuLoader_t.eQTaskType; }
