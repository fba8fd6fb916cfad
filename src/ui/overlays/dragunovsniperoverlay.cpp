/*
 * Registers the Dragunov rifle-scope task type, derived from the general sniper overlay, and draws
 * its reticle. Open creates the type through SniperOverlay_NewRifleType with this file's
 * status-display, create, delete and draw handlers, then registers the corner and optics sprites.
 * Close deletes the type and puts the module state back to its defaults. The status-display and
 * draw events both go through SniperOverlay_Show with DragunovSniperOverlay_Draw, which draws the
 * surround and a single optics sprite rectangle.
 */
#include "ui/overlays/dragunovsniperoverlay.h"

#include <cmath>

#include "presentation/qsprite.h"
#include "ui/overlays/sniperoverlay.h"
#include "world/gamefunctions.h"

namespace {

constexpr char kConstant[] = "TASKTYPE_DRAGUNOVSNIPEROVERLAY";

struct DragunovSniperOverlayModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    GameSpriteItem* ptCornerSprite = nullptr;
    GameSpriteItem* ptOpticsSprite = nullptr;
};
DragunovSniperOverlayModule DragunovSniperOverlay_t;

// Returns the item's sprite, or null when the item was never registered (before Open or after
// Close).
const QSprite* Sprite(const GameSpriteItem* item) { return item ? &item->tSprite : nullptr; }

void* StatusDisplay(QTask* task, void*) {
    SniperOverlay_Show(task, DragunovSniperOverlay_Draw);
    return nullptr;
}
// The general scope's creation and deletion switch the infrared tint.
void* Create(QTask* task, void* context) {
    return QTask_TriggerBaseHandler(task, DragunovSniperOverlay_t.eType, QTASK_EVENT_CREATE, context);
}
void* Delete(QTask* task) { return QTask_TriggerBaseHandlerNoContext(task, DragunovSniperOverlay_t.eType, QTASK_EVENT_DELETE); }

void* Draw(QTask* task) {
    SniperOverlay_Show(task, DragunovSniperOverlay_Draw);
    return nullptr;
}

}  // namespace

void DragunovSniperOverlay_Draw(QTask*) {
    const DragunovSniperOverlayModule& m = DragunovSniperOverlay_t;
    const SniperOverlayScreen scr = SniperOverlay_GetScreen();
    const float W = scr.fW, cx = scr.fW / 2, cy = scr.fH / 2;
    SniperOverlay_DrawSurround(Sprite(m.ptCornerSprite));
    // The optics rectangle is 0.4 W wide, centred horizontally, and runs 0.2 W down from the
    // centre; with W = 1000 and H = 800 it covers x 300..700 and y 400..600.
    SniperOverlay_DrawSpriteRect(Sprite(m.ptOpticsSprite), cx - 0.2f * W, cy, cx + 0.2f * W, cy + 0.2f * W, 0,
                                 SNIPEROVERLAY_FLAGS_SPRITE);
}

void DragunovSniperOverlay_Open() {
    DragunovSniperOverlayModule& m = DragunovSniperOverlay_t;
    m.eType = SniperOverlay_NewRifleType(
        {"DragunovSniperOverlay", kConstant, SniperOverlay_GetQTaskType(), StatusDisplay, Create, Delete, Draw});
    m.ptCornerSprite = GameFunctions_RegisterGameSprite(SNIPEROVERLAY_CORNER_SPRITE);
    m.ptOpticsSprite = GameFunctions_RegisterGameSprite("dragunovAIM.spr");
}

void DragunovSniperOverlay_Close() {
    DragunovSniperOverlayModule& m = DragunovSniperOverlay_t;
    SniperOverlay_DeleteType(&m.eType, kConstant);
    // Resetting makes eType undefined again and drops both sprite pointers, so a later Open starts
    // from scratch.
    m = DragunovSniperOverlayModule{};
}

QTaskType DragunovSniperOverlay_GetQTaskType() { return DragunovSniperOverlay_t.eType; }
