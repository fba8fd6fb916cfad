/*
 * Registers the Aug scope as a rifle overlay type that reuses the general sniper overlay's drawing
 * and supplies its own reticle. Both the status display and the draw event hand the task to
 * SniperOverlay_Show with AugSniperOverlay_Draw.
 */
#include "ui/overlays/augsniperoverlay.h"

#include <cmath>

#include "presentation/qsprite.h"
#include "ui/overlays/sniperoverlay.h"
#include "world/gamefunctions.h"

namespace {

constexpr char kConstant[] = "TASKTYPE_AUGSNIPEROVERLAY";

struct AugSniperOverlayModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    GameSpriteItem* ptCornerSprite = nullptr;
};
AugSniperOverlayModule AugSniperOverlay_t;

const QSprite* Sprite(const GameSpriteItem* item) { return item ? &item->tSprite : nullptr; }

void* StatusDisplay(QTask* task, void*) {
    SniperOverlay_Show(task, AugSniperOverlay_Draw);
    return nullptr;
}
// Never given a parameters task nor positioned: it keeps no state to set up.
void* Create(QTask*, void*) { return nullptr; }
void* Delete(QTask*) { return nullptr; }

void* Draw(QTask* task) {
    SniperOverlay_Show(task, AugSniperOverlay_Draw);
    return nullptr;
}

}  // namespace

void AugSniperOverlay_Draw(QTask*) {
    const AugSniperOverlayModule& m = AugSniperOverlay_t;
    const SniperOverlayScreen scr = SniperOverlay_GetScreen();
    const float H = scr.fH, cx = scr.fW / 2, cy = scr.fH / 2;
    SniperOverlay_DrawSurround(Sprite(m.ptCornerSprite));
    SniperOverlay_DrawFieldCircle();
    // Sizes follow the screen height: at H 480 the post width is trunc(7.2) = 7 and the post
    // length is 96.
    const float w = std::trunc(0.015f * H), l = std::trunc(0.2f * H);
    SniperOverlay_DrawPosts(3, w, l);
    // From each post's inner end to the small circle.
    const float inner = 0.4f * H - w / 2 - l, ring = 0.04f * H;
    // Lines run right, left and down from the centre; none runs up.
    SniperOverlay_DrawLine(cx + inner, cy, cx + ring, cy, 1.0f, SNIPEROVERLAY_FLAGS_RIGHT);
    SniperOverlay_DrawLine(cx - inner, cy, cx - ring, cy, 1.0f, SNIPEROVERLAY_FLAGS_LINE);
    SniperOverlay_DrawLine(cx, cy + inner, cx, cy + ring, 1.0f, SNIPEROVERLAY_FLAGS_LINE);
    SniperOverlay_DrawSmallCircle();
}

void AugSniperOverlay_Open() {
    AugSniperOverlayModule& m = AugSniperOverlay_t;
    m.eType = SniperOverlay_NewRifleType(
        {"AugSniperOverlay", kConstant, QTask_GetBaseQTaskType(), StatusDisplay, Create, Delete, Draw});
    m.ptCornerSprite = GameFunctions_RegisterGameSprite(SNIPEROVERLAY_CORNER_SPRITE);
}

void AugSniperOverlay_Close() {
    AugSniperOverlayModule& m = AugSniperOverlay_t;
    SniperOverlay_DeleteType(&m.eType, kConstant);
    // Reset so a later open starts with an undefined type and no sprite.
    m = AugSniperOverlayModule{};
}

QTaskType AugSniperOverlay_GetQTaskType() { return AugSniperOverlay_t.eType; }
