/*
 * Registers the G11 rifle-scope task type, derived from the general sniper overlay, and draws its
 * reticle. Open creates the type with this file's handler set and registers the corner and sight
 * sprites. Close deletes the type and restores the module defaults. The status-display and draw
 * events both call SniperOverlay_Show with G11SniperOverlay_Draw. That function builds the reticle
 * from the surround, the field circle, four sight-sprite bars set at r = 0.4 H from the centre,
 * four spokes, and a diamond around the centre.
 */
#include "ui/overlays/g11sniperoverlay.h"

#include <cmath>

#include "presentation/qsprite.h"
#include "ui/overlays/sniperoverlay.h"
#include "world/gamefunctions.h"

namespace {

constexpr char kConstant[] = "TASKTYPE_G11SNIPEROVERLAY";

struct G11SniperOverlayModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    GameSpriteItem* ptCornerSprite = nullptr;
    GameSpriteItem* ptAimSprite = nullptr;
};
G11SniperOverlayModule G11SniperOverlay_t;

const QSprite* Sprite(const GameSpriteItem* item) { return item ? &item->tSprite : nullptr; }

void* StatusDisplay(QTask* task, void*) {
    SniperOverlay_Show(task, G11SniperOverlay_Draw);
    return nullptr;
}
// The general scope's creation and deletion switch the infrared tint.
void* Create(QTask* task, void* context) {
    return QTask_TriggerBaseHandler(task, G11SniperOverlay_t.eType, QTASK_EVENT_CREATE, context);
}
void* Delete(QTask* task) { return QTask_TriggerBaseHandlerNoContext(task, G11SniperOverlay_t.eType, QTASK_EVENT_DELETE); }

void* Draw(QTask* task) {
    SniperOverlay_Show(task, G11SniperOverlay_Draw);
    return nullptr;
}

}  // namespace

void G11SniperOverlay_Draw(QTask*) {
    const G11SniperOverlayModule& m = G11SniperOverlay_t;
    const SniperOverlayScreen scr = SniperOverlay_GetScreen();
    const float W = scr.fW, H = scr.fH, cx = scr.fW / 2, cy = scr.fH / 2;
    SniperOverlay_DrawSurround(Sprite(m.ptCornerSprite));
    SniperOverlay_DrawFieldCircle();
    const QSprite* aim = Sprite(m.ptAimSprite);
    // Each bar starts at distance r from the centre and runs length 0.2 W inward, and it is 2 ×
    // half = 0.012 W thick. With W = 1000 and H = 800 this gives r = 320, and the left bar spans x
    // 180..380 and y 394..406.
    const float r = 0.4f * H, length = 0.2f * W, half = 0.006f * W;
    SniperOverlay_DrawSpriteRect(aim, cx - r, cy - half, cx - r + length, cy + half, 0, SNIPEROVERLAY_FLAGS_SPRITE);
    SniperOverlay_DrawSpriteRect(aim, cx + r - length, cy - half, cx + r, cy + half, 0, SNIPEROVERLAY_FLAGS_SPRITE);
    SniperOverlay_DrawSpriteRect(aim, cx - half, cy - r, cx + half, cy - r + length, 1, SNIPEROVERLAY_FLAGS_SPRITE);
    SniperOverlay_DrawSpriteRect(aim, cx - half, cy + r - length, cx + half, cy + r, 1, SNIPEROVERLAY_FLAGS_SPRITE);
    // The spokes leave a gap of a = 0.05 H around the centre and end at b = 0.2 H; with H = 800
    // each spoke runs from 40 to 160 pixels out.
    const float a = 0.05f * H, b = 0.2f * H;
    SniperOverlay_DrawLine(cx, cy + a, cx, cy + b, 1.0f, SNIPEROVERLAY_FLAGS_RIGHT);
    SniperOverlay_DrawLine(cx, cy - a, cx, cy - b, 1.0f, SNIPEROVERLAY_FLAGS_RIGHT);
    SniperOverlay_DrawLine(cx - a, cy, cx - b, cy, 1.0f, SNIPEROVERLAY_FLAGS_RIGHT);
    SniperOverlay_DrawLine(cx + a, cy, cx + b, cy, 1.0f, SNIPEROVERLAY_FLAGS_RIGHT);
    // The diamond through the points left of, below, right of and above the centre.
    const float px[5] = {cx - a, cx, cx + a, cx, cx - a}, py[5] = {cy, cy + a, cy, cy - a, cy};
    // Repeating the first point as the fifth closes the loop, so four segments join each pair of
    // neighbours. The diamond's corners sit a pixels from the centre, exactly at the inner ends of
    // the spokes.
    for (int32_t i = 0; i < 4; ++i)
        SniperOverlay_DrawLine(px[i], py[i], px[i + 1], py[i + 1], 1.0f, SNIPEROVERLAY_FLAGS_RIGHT);
}

void G11SniperOverlay_Open() {
    G11SniperOverlayModule& m = G11SniperOverlay_t;
    m.eType = SniperOverlay_NewRifleType(
        {"G11SniperOverlay", kConstant, SniperOverlay_GetQTaskType(), StatusDisplay, Create, Delete, Draw});
    m.ptCornerSprite = GameFunctions_RegisterGameSprite(SNIPEROVERLAY_CORNER_SPRITE);
    m.ptAimSprite = GameFunctions_RegisterGameSprite("g11sight.spr");
}

void G11SniperOverlay_Close() {
    G11SniperOverlayModule& m = G11SniperOverlay_t;
    SniperOverlay_DeleteType(&m.eType, kConstant);
    m = G11SniperOverlayModule{};
}

QTaskType G11SniperOverlay_GetQTaskType() { return G11SniperOverlay_t.eType; }
