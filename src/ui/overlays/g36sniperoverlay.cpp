/*
 * Registers the G36 rifle-scope task type, derived from the general sniper overlay, together with
 * its corner and range sprites. Close deletes the type and restores the module defaults. The
 * status-display and draw events both call SniperOverlay_Show with G36SniperOverlay_Draw. That
 * function draws the surround, the field circle, two horizontal stubs, the small circle and a
 * square range sprite placed left of and below the centre.
 */
#include "ui/overlays/g36sniperoverlay.h"

#include <cmath>

#include "presentation/qsprite.h"
#include "ui/overlays/sniperoverlay.h"
#include "world/gamefunctions.h"

namespace {

constexpr char kConstant[] = "TASKTYPE_G36SNIPEROVERLAY";

struct G36SniperOverlayModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    GameSpriteItem* ptCornerSprite = nullptr;
    GameSpriteItem* ptRangeSprite = nullptr;
};
G36SniperOverlayModule G36SniperOverlay_t;

const QSprite* Sprite(const GameSpriteItem* item) { return item ? &item->tSprite : nullptr; }

void* StatusDisplay(QTask* task, void*) {
    SniperOverlay_Show(task, G36SniperOverlay_Draw);
    return nullptr;
}
// The general scope's creation and deletion switch the infrared tint.
void* Create(QTask* task, void* context) {
    return QTask_TriggerBaseHandler(task, G36SniperOverlay_t.eType, QTASK_EVENT_CREATE, context);
}
void* Delete(QTask* task) { return QTask_TriggerBaseHandlerNoContext(task, G36SniperOverlay_t.eType, QTASK_EVENT_DELETE); }

void* Draw(QTask* task) {
    SniperOverlay_Show(task, G36SniperOverlay_Draw);
    return nullptr;
}

}  // namespace

void G36SniperOverlay_Draw(QTask*) {
    const G36SniperOverlayModule& m = G36SniperOverlay_t;
    const SniperOverlayScreen scr = SniperOverlay_GetScreen();
    const float W = scr.fW, H = scr.fH, cx = scr.fW / 2, cy = scr.fH / 2;
    SniperOverlay_DrawSurround(Sprite(m.ptCornerSprite));
    SniperOverlay_DrawFieldCircle();
    // inward is truncated to whole pixels, and each stub runs inward from r by that amount. With H
    // = 800, r = 320 and inward = 288, so the right stub spans cx+32..cx+320.
    const float r = 0.4f * H, inward = std::trunc(0.36f * H);
    SniperOverlay_DrawLine(cx + r - inward, cy, cx + r, cy, 1.0f, SNIPEROVERLAY_FLAGS_RIGHT);
    // The left stub mirrors the right one but passes SNIPEROVERLAY_FLAGS_LINE where the right one
    // passes the right-hand flags.
    SniperOverlay_DrawLine(cx - r + inward, cy, cx - r, cy, 1.0f, SNIPEROVERLAY_FLAGS_LINE);
    SniperOverlay_DrawSmallCircle();
    // The range sprite is a square of side 0.035 W with its corner at (0.35 W, 0.52 H); with W =
    // 1000 and H = 800 it covers x 350..385 and y 416..451.
    const float side = 0.035f * W, x = 0.35f * W, y = 0.52f * H;
    SniperOverlay_DrawSpriteRect(Sprite(m.ptRangeSprite), x, y, x + side, y + side, 0, 0);
}

void G36SniperOverlay_Open() {
    G36SniperOverlayModule& m = G36SniperOverlay_t;
    m.eType = SniperOverlay_NewRifleType(
        {"G36SniperOverlay", kConstant, SniperOverlay_GetQTaskType(), StatusDisplay, Create, Delete, Draw});
    m.ptCornerSprite = GameFunctions_RegisterGameSprite(SNIPEROVERLAY_CORNER_SPRITE);
    m.ptRangeSprite = GameFunctions_RegisterGameSprite("g36range.spr");
}

void G36SniperOverlay_Close() {
    G36SniperOverlayModule& m = G36SniperOverlay_t;
    SniperOverlay_DeleteType(&m.eType, kConstant);
    m = G36SniperOverlayModule{};
}

QTaskType G36SniperOverlay_GetQTaskType() { return G36SniperOverlay_t.eType; }
