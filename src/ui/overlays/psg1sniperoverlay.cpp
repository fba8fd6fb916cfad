/*
 * Defines a rifle scope task type whose parent is the general sniper overlay type. Creation and
 * deletion go to the parent's handlers, and both the status-display and draw events call
 * SniperOverlay_Show with this file's reticle. Psg1SniperOverlay_Draw lays out that reticle from
 * the screen size using the shared sniper-overlay drawing steps, with its own corner and mil-dot
 * sprites registered in Open.
 */
#include "ui/overlays/psg1sniperoverlay.h"

#include <cmath>

#include "presentation/qsprite.h"
#include "ui/overlays/sniperoverlay.h"
#include "world/gamefunctions.h"

namespace {

constexpr char kConstant[] = "TASKTYPE_PSG1SNIPEROVERLAY";

struct Psg1SniperOverlayModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    GameSpriteItem* ptCornerSprite = nullptr;
    GameSpriteItem* ptMilDotSprite = nullptr;
};
Psg1SniperOverlayModule Psg1SniperOverlay_t;

const QSprite* Sprite(const GameSpriteItem* item) { return item ? &item->tSprite : nullptr; }

void* StatusDisplay(QTask* task, void*) {
    SniperOverlay_Show(task, Psg1SniperOverlay_Draw);
    return nullptr;
}
// The general scope's creation and deletion switch the infrared tint.
void* Create(QTask* task, void* context) {
    return QTask_TriggerBaseHandler(task, Psg1SniperOverlay_t.eType, QTASK_EVENT_CREATE, context);
}
void* Delete(QTask* task) { return QTask_TriggerBaseHandlerNoContext(task, Psg1SniperOverlay_t.eType, QTASK_EVENT_DELETE); }

void* Draw(QTask* task) {
    SniperOverlay_Show(task, Psg1SniperOverlay_Draw);
    return nullptr;
}

}  // namespace

void Psg1SniperOverlay_Draw(QTask*) {
    const Psg1SniperOverlayModule& m = Psg1SniperOverlay_t;
    const SniperOverlayScreen scr = SniperOverlay_GetScreen();
    // Every size follows screen height except the dot half-size, which follows width. On an 800 by
    // 600 screen, the posts are 15 wide and 108 long. The crosshair lines are 480 long, from x 160
    // to 640 and from y 60 to 540. The dots sit 24 apart, at 24, 48, 72 and 96 from centre, and
    // each is 8 by 8.
    const float W = scr.fW, H = scr.fH, cx = scr.fW / 2, cy = scr.fH / 2;
    SniperOverlay_DrawSurround(Sprite(m.ptCornerSprite));
    SniperOverlay_DrawFieldCircle();
    // Four posts: both horizontal ends and both vertical ends.
    SniperOverlay_DrawPosts(4, std::trunc(0.025f * H), std::trunc(0.18f * H));
    const float span = std::trunc(0.8f * H);
    SniperOverlay_DrawLine(cx - 0.4f * H, cy, cx - 0.4f * H + span, cy, 1.0f, SNIPEROVERLAY_FLAGS_LINE);
    SniperOverlay_DrawLine(cx, 0.1f * H, cx, 0.1f * H + span, 1.0f, SNIPEROVERLAY_FLAGS_LINE);
    const QSprite* dot = Sprite(m.ptMilDotSprite);
    const float half = 0.005f * W, spacing = std::trunc(0.2f * H) / 5;
    // Four dots per arm; dots on the vertical arms use the quarter-turned sprite.
    for (int32_t i = 1; i <= 4; ++i) {
        const float d = float(i) * spacing;
        SniperOverlay_DrawSpriteRect(dot, cx + d - half, cy - half, cx + d + half, cy + half, 0,
                                     SNIPEROVERLAY_FLAGS_SPRITE);
        SniperOverlay_DrawSpriteRect(dot, cx - d - half, cy - half, cx - d + half, cy + half, 0,
                                     SNIPEROVERLAY_FLAGS_SPRITE);
        SniperOverlay_DrawSpriteRect(dot, cx - half, cy + d - half, cx + half, cy + d + half, 1,
                                     SNIPEROVERLAY_FLAGS_SPRITE);
        SniperOverlay_DrawSpriteRect(dot, cx - half, cy - d - half, cx + half, cy - d + half, 1,
                                     SNIPEROVERLAY_FLAGS_SPRITE);
    }
}

void Psg1SniperOverlay_Open() {
    Psg1SniperOverlayModule& m = Psg1SniperOverlay_t;
    // The general scope's type is read here as the parent, so SniperOverlay_Open has to run before
    // this.
    m.eType = SniperOverlay_NewRifleType(
        {"Psg1SniperOverlay", kConstant, SniperOverlay_GetQTaskType(), StatusDisplay, Create, Delete, Draw});
    m.ptCornerSprite = GameFunctions_RegisterGameSprite(SNIPEROVERLAY_CORNER_SPRITE);
    m.ptMilDotSprite = GameFunctions_RegisterGameSprite("psg1dot.spr");
}

void Psg1SniperOverlay_Close() {
    Psg1SniperOverlayModule& m = Psg1SniperOverlay_t;
    // Clears the script constant and task type through the shared helper, then resets the module
    // to defaults.
    SniperOverlay_DeleteType(&m.eType, kConstant);
    m = Psg1SniperOverlayModule{};
}

QTaskType Psg1SniperOverlay_GetQTaskType() { return Psg1SniperOverlay_t.eType; }
