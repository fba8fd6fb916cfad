/*
 * Defines the ZoomOverlay task type, which sits under the weapon type parameters type and holds
 * only a sprite file name. Open builds the type, links its create, create-parameters and (when the
 * status screen offers one) status-display handlers, marks it saved without children and registers
 * its script constant. Close undoes each step and resets the stored type. The create-parameters
 * handler makes one parameters task per weapon type and copies the parent's "Sprite filename" tag
 * into it; a plain create only empties the name.
 */
#include "ui/overlays/zoomoverlay.h"

#include <cstdio>

#include "level/level.h"
#include "level/tagitem.h"
#include "script/symbol.h"
#include "ui/hud/statusscreen.h"
#include "weapons/weapontype.h"
#include "weapons/weapontypeparameters.h"

namespace {

constexpr char kConstant[] = "TASKTYPE_ZOOMOVERLAY";

struct ZoomOverlayModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
};
ZoomOverlayModule ZoomOverlay_t;

ZoomOverlay* AsOverlay(QTask* task) { return reinterpret_cast<ZoomOverlay*>(task); }

}  // namespace

void* ZoomOverlay_CreateHandler(QTask* task, void*) {
    // The name stays empty until the create-parameters handler copies a tag into it.
    AsOverlay(task)->zSpriteFilename[0] = '\0';
    return nullptr;
}

void* ZoomOverlay_CreateParameterHandler(QTask*, void* context) {
    auto* c = static_cast<WeaponTypeCreateParametersContext*>(context);
    if (!c) return nullptr;
    // The parameters task has no parent, and ptCreated is written even when creation returns null,
    // so the caller always sees the outcome.
    QTask* parameters = QTask_NewFn(nullptr, ZoomOverlay_t.eType, nullptr);
    c->ptCreated = parameters;
    if (parameters && c->ptParent) {
        const char* name = TagItem_FindString256Value(c->ptParent, "Sprite filename", 1, "");
        // With "%s" and the buffer size, a longer tag value is cut to 255 characters and still
        // terminated; a null lookup result becomes an empty name.
        std::snprintf(AsOverlay(parameters)->zSpriteFilename, ZOOMOVERLAY_NAME_SIZE, "%s", name ? name : "");
    }
    return nullptr;
}

void* ZoomOverlay_StatusDisplayHandler(QTask*, void*) { return nullptr; }

void ZoomOverlay_Open() {
    const QTaskType t = ZoomOverlay_t.eType =
        QTask_NewQTaskType("ZoomOverlay", sizeof(ZoomOverlay), WeaponTypeParameters_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, ZoomOverlay_CreateHandler);
    QTask_LinkQTaskEventHandlerFn(t, WeaponType_GetCreateParametersQTaskEvent(), ZoomOverlay_CreateParameterHandler);
    // The handler is linked only when the status screen defines its event.
    if (StatusScreen_GetStatusDisplayQTaskEvent() != QTASK_EVENT_NULL)
        QTask_LinkQTaskEventHandlerFn(t, StatusScreen_GetStatusDisplayQTaskEvent(), ZoomOverlay_StatusDisplayHandler);
    Level_SetQTaskTypeSavedNoChildren(t);
    Script_RegisterConst(kConstant, t);
}

void ZoomOverlay_Close() {
    Symbol* symbol = nullptr;
    // The script constant is removed only when its symbol is found.
    if (Symbol_Find(kConstant, &symbol)) Script_RemoveSymbol(kConstant);
    if (ZoomOverlay_t.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(ZoomOverlay_t.eType);
    // Clearing the module leaves the type undefined, so a second Close deletes nothing.
    ZoomOverlay_t = ZoomOverlayModule{};
}

QTaskType ZoomOverlay_GetQTaskType() { return ZoomOverlay_t.eType; }
