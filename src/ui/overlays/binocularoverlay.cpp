/*
 * Implements the binocular overlay task: a scope view with a mask sprite, a range readout, a
 * compass heading strip and tracking boxes around other humans in view. It also provides helpers
 * for projecting through an explicit transform context, morphing vector text and random level
 * meters. Creation builds the texts and meters and saves the viewport camera's near distance. Each
 * run forces a fixed near distance while the measured range reaches a threshold and infrared is
 * off; deletion restores the saved value. Drawing uses the overlay's own view when it comes from
 * the status display, or the active context when it comes from a screen draw. It then traces the
 * range, and TrackMovement refreshes the slot table and draws the boxes. Infrared is module state,
 * set through the table installed at open, and it skips everything after the mask.
 */
#include "ui/overlays/binocularoverlay.h"

#include <cmath>
#include <cstring>

#include "foundation/memory.h"
#include "foundation/tasklist.h"
#include "foundation/timer.h"
#include "humans/human.h"
#include "humans/humanview.h"
#include "level/gamestate.h"
#include "models/mesh3d.h"
#include "presentation/qsprite.h"
#include "presentation/screen.h"
#include "presentation/statictilemap.h"
#include "presentation/viewportqtask.h"
#include "script/symbol.h"
#include "ui/hud/statusscreen.h"
#include "ui/menu/gamescreen.h"
#include "ui/overlays/sniperoverlay.h"
#include "weapons/weapon.h"
#include "world/dyncubeobj.h"
#include "world/gamefunctions.h"
#include "world/qcamera.h"
#include "world/qobj.h"
#include "world/worldquery.h"

namespace {

// Script constant naming the type: registered at open, and removed at close if still defined.
constexpr char kConstant[] = "TASKTYPE_BINOCULAROVERLAY";
constexpr float kPi = 3.14159265358979f;
// Create makes one compass text per letter, in this order.
constexpr char kLetters[] = "WNES";
constexpr int32_t kVectorTextSteps = 9;
constexpr int32_t kMeterPeriod = 30;
// At 0.02 per update, a full meter empties in 50 updates.
constexpr float kMeterDecay = 0.02f;
// The closed square every tracking box is drawn from.
constexpr float kBox[10] = {-1, -1, 1, -1, 1, 1, -1, 1, -1, -1};

struct BinocularOverlayModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    GameSpriteItem* ptBinoSprite = nullptr;
    GameSpriteItem* ptInfraSprite = nullptr;
    // Whether a creation found a viewport camera to save the distance of: an
    // overlay with no game screen neither forces nor restores it.
    int32_t isNearClipSaved = 0;
    // Set only through the table installed at open, so it switches every binocular overlay at
    // once.
    int32_t isInfra = 0;
};
BinocularOverlayModule BinocularOverlay_t;
// The viewport camera's near distance saved by the last creation.
float BinocularOverlay_vOldNearClip = 0.0f;

BinocularOverlay* AsOverlay(QTask* task) { return reinterpret_cast<BinocularOverlay*>(task); }

// Truncation toward zero keeps text positions on whole numbers.
float Whole(float v) { return std::trunc(v); }

void EnableInfra(int32_t isOn) { BinocularOverlay_t.isInfra = isOn; }
constexpr BinocularOverlayTable kTable = {EnableInfra};

// The running game's viewport camera, or null.
QCamera* ViewportCamera() {
    // Any step may return null, and any null ends the chain with null.
    QTask* screen = GameScreen_GetLive();
    QTask* viewport = screen ? GameScreen_GetViewportQTask(screen) : nullptr;
    return viewport ? ViewportQTask_GetQCamera(viewport) : nullptr;
}

void RestoreNearClip() {
    QCamera* camera = ViewportCamera();
    // Nothing is written unless a creation saved a value.
    if (camera && BinocularOverlay_t.isNearClipSaved) camera->fDistance = BinocularOverlay_vOldNearClip;
}

// ---- Vector glyphs: seven points in a cell 3 wide and 4 high ----

constexpr VectorTextGlyph G(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                            float y4, float x5, float y5, float x6, float y6) {
    return VectorTextGlyph{{{x0, y0}, {x1, y1}, {x2, y2}, {x3, y3}, {x4, y4}, {x5, y5}, {x6, y6}}};
}

// All seven points sit on the cell centre, so a space draws as a dot and a glyph morphing from it
// grows out of the centre.
constexpr VectorTextGlyph AV_SPACE = G(1.5f, 2, 1.5f, 2, 1.5f, 2, 1.5f, 2, 1.5f, 2, 1.5f, 2, 1.5f, 2);
// Every glyph is one seven-point polyline; repeated end points pad strokes that need fewer points.
constexpr VectorTextGlyph AV_LETTERS[26] = {
    G(0, 4, 0, 0, 3, 0, 3, 2, 0, 2, 3, 2, 3, 4),           // A
    G(0, 4, 0, 0, 2, 0, 3, 1, 0, 2, 3, 3, 0, 4),           // B
    G(3, 0, 0, 0, 0, 4, 3, 4, 3, 4, 3, 4, 3, 4),           // C
    G(0, 0, 2, 0, 3, 1, 3, 3, 2, 4, 0, 4, 0, 0),           // D
    G(3, 0, 0, 0, 0, 2, 2, 2, 0, 2, 0, 4, 3, 4),           // E
    G(3, 0, 0, 0, 0, 2, 2, 2, 0, 2, 0, 4, 0, 4),           // F
    G(3, 0, 0, 0, 0, 4, 3, 4, 3, 2, 2, 2, 2, 2),           // G
    G(0, 0, 0, 4, 0, 2, 3, 2, 3, 0, 3, 4, 3, 4),           // H
    G(0, 0, 3, 0, 1.5f, 0, 1.5f, 4, 0, 4, 3, 4, 3, 4),     // I
    G(0, 0, 3, 0, 3, 4, 0, 4, 0, 3, 0, 3, 0, 3),           // J
    G(0, 0, 0, 4, 0, 2, 3, 0, 0, 2, 3, 4, 3, 4),           // K
    G(0, 0, 0, 4, 3, 4, 3, 4, 3, 4, 3, 4, 3, 4),           // L
    G(0, 4, 0, 0, 1.5f, 2, 3, 0, 3, 4, 3, 4, 3, 4),        // M
    G(0, 4, 0, 0, 3, 4, 3, 0, 3, 0, 3, 0, 3, 0),           // N
    G(0, 0, 3, 0, 3, 4, 0, 4, 0, 0, 0, 0, 0, 0),           // O
    G(0, 4, 0, 0, 3, 0, 3, 2, 0, 2, 0, 2, 0, 2),           // P
    G(3, 4, 0, 4, 0, 0, 3, 0, 3, 4, 2, 3, 2, 3),           // Q
    G(0, 4, 0, 0, 3, 0, 3, 2, 0, 2, 3, 4, 3, 4),           // R
    G(3, 0, 0, 0, 0, 2, 3, 2, 3, 4, 0, 4, 0, 4),           // S
    G(0, 0, 3, 0, 1.5f, 0, 1.5f, 4, 1.5f, 4, 1.5f, 4, 1.5f, 4),  // T
    G(0, 0, 0, 4, 3, 4, 3, 0, 3, 0, 3, 0, 3, 0),           // U
    G(0, 0, 1.5f, 4, 3, 0, 3, 0, 3, 0, 3, 0, 3, 0),        // V
    G(0, 0, 0, 4, 1.5f, 2, 3, 4, 3, 0, 3, 0, 3, 0),        // W
    G(0, 0, 3, 4, 1.5f, 2, 3, 0, 0, 4, 0, 4, 0, 4),        // X
    G(0, 0, 1.5f, 2, 3, 0, 1.5f, 2, 1.5f, 4, 1.5f, 4, 1.5f, 4),  // Y
    G(0, 0, 3, 0, 0, 4, 3, 4, 3, 4, 3, 4, 3, 4),           // Z
};

// AV_aptAlphabet: "A" to "Z" their glyphs, every other code the space.
const VectorTextGlyph* Glyph(int32_t code) {
    // Masks to seven bits, then folds lower case to upper: 'a' (97) becomes 65, 'A', and 193
    // masked also gives 65.
    code &= 0x7F;
    if (code >= 'a' && code <= 'z') code -= 'a' - 'A';
    return code >= 'A' && code <= 'Z' ? &AV_LETTERS[code - 'A'] : &AV_SPACE;
}

// The hit distance, negative without a hit.
double TraceRange(BinocularOverlay* b) {
    QTask* parent = b->tQTask.ptParent;
    // The trace ignores the overlay, its parent and its grandparent, with null where the tree is
    // shallower.
    WeaponCollisionFilter filter{1, {&b->tQTask, parent, parent ? parent->ptParent : nullptr}, 1.0f};
    return SniperOverlay_TraceRange(b->vViewPosition, b->vViewDirection,
                                    GameFunctions_GetWeaponCollisionEvaluateQTaskEvent(), &filter, 0xd8000000u);
}

void DrawBox(const BinocularOverlaySlot& slot, int32_t now) {
    float r = 64.0f, g = 0.0f, bl = 0.0f;
    // Dead is checked before team: red by default, blue for the dead, green for the other team.
    if (slot.isDead) {
        r = 0.0f;
        bl = 128.0f;
    } else if (slot.isOtherTeam) {
        r = 0.0f;
        g = 128.0f;
    }
    float t = float(now - slot.nFirstSeen);
    // Box time runs from 0 to 1 over BINOCULAROVERLAY_BOX_MS after the slot's first sighting; a
    // clock behind nFirstSeen clamps to 0.
    t = t < 0.0f ? 0.0f : t > float(BINOCULAROVERLAY_BOX_MS) ? 1.0f : t / float(BINOCULAROVERLAY_BOX_MS);
    Real32x2 size{};
    const Real32x2 radius{slot.fRadius, slot.fRadius};
    TransContext_ProjectSizeEx(&TransContext_tActiveTransContext, &size, &radius, slot.fDepth);
    // The box starts at 11 times its projected size with no turn and ends at 1 times with a
    // quarter turn. At t 0.5 it is 6 times the size, turned by pi/4.
    const float scale = (1.0f - t) * 10.0f + 1.0f;
    QSprite_RegisterLineMesh(kBox, 5, slot.fScreenX, slot.fScreenY, 1.0f, r, g, bl, 0.5f, 1.0f, t * kPi / 2,
                             scale * size.x, scale * size.y, 0, 1);
}

}  // namespace

// ---- Projections through an explicit context ----

int32_t TransContext_ProjectWorldPosEx(const TransContext* c, Real32x2* screen, float* depth, const Real64x3* world) {
    // The offset is subtracted in double and only then narrowed to float.
    const Real32x3 d{float(world->x - c->vCamera.x), float(world->y - c->vCamera.y), float(world->z - c->vCamera.z)};
    return TransContext_ProjectDirEx(c, screen, depth, &d);
}

int32_t TransContext_ProjectDirEx(const TransContext* c, Real32x2* screen, float* depth, const Real32x3* d) {
    const Real32x9& m = c->mCamera;
    // Depth is the third camera row and is written even for points behind the camera. A depth of
    // zero or less returns 0 and leaves screen untouched.
    const float z = m.m20 * d->x + m.m21 * d->y + m.m22 * d->z;
    *depth = z;
    if (z <= 0.0f) return 0;
    screen->x = (m.m00 * d->x + m.m01 * d->y + m.m02 * d->z) / z * c->fScaleX + c->fCentreX;
    screen->y = (m.m10 * d->x + m.m11 * d->y + m.m12 * d->z) / z * c->fScaleY + c->fCentreY;
    return 1;
}

void TransContext_ProjectRotatedPosEx(const TransContext* c, Real32x2* screen, const Real32x3* p) {
    // p is already in camera space; the caller supplies a nonzero z.
    screen->x = p->x / p->z * c->fScaleX + c->fCentreX;
    screen->y = p->y / p->z * c->fScaleY + c->fCentreY;
}

void TransContext_ProjectSizeEx(const TransContext* c, Real32x2* size, const Real32x2* in, float depth) {
    // Extent over depth times scale: radius 1 at depth 10 with scale 500 gives 50.
    size->x = in->x / depth * c->fScaleX;
    size->y = in->y / depth * c->fScaleY;
}

// ---- Vector text and level meters ----

void VectorText_Init(VectorText* t, int32_t steps) {
    for (int32_t i = 0; i < VECTORTEXT_GLYPHS; ++i) t->atShown[i] = t->atStart[i] = t->atTarget[i] = AV_SPACE;
    t->nSteps = steps;
    t->nStep = 0;
}

void VectorText_SetString(VectorText* t, const char* string) {
    int32_t i = 0;
    for (; string && string[i] && i < VECTORTEXT_GLYPHS; ++i) {
        // Each glyph starts from its previous target, not from the shape on screen.
        t->atStart[i] = t->atTarget[i];
        t->atTarget[i] = *Glyph(static_cast<unsigned char>(string[i]));
    }
    // Positions past the string's end morph to the space, and a null string turns every position
    // into a space.
    for (; i < VECTORTEXT_GLYPHS; ++i) {
        t->atStart[i] = t->atTarget[i];
        t->atTarget[i] = AV_SPACE;
    }
    t->nStep = 0;
}

void VectorText_Update(VectorText* t) {
    // f is step over steps. With 9 steps the first update shows the start and the tenth and later
    // show the target; zero steps show the target at once.
    const float f = t->nSteps > 0 ? float(t->nStep) / float(t->nSteps) : 1.0f;
    for (int32_t i = 0; i < VECTORTEXT_GLYPHS; ++i)
        for (int32_t p = 0; p < VECTORTEXT_POINTS; ++p) {
            const Real32x2 a = t->atStart[i].atPoint[p], b = t->atTarget[i].atPoint[p];
            t->atShown[i].atPoint[p] = Real32x2{f * b.x + (1.0f - f) * a.x, f * b.y + (1.0f - f) * a.y};
        }
    if (t->nStep < t->nSteps) ++t->nStep;
}

void VectorText_Draw(const VectorText* t, float x, float y, float depth, const Real32x3& colour, float alpha,
                     float charWidth, float charHeight, uint32_t flags) {
    for (int32_t i = 0; i < VECTORTEXT_GLYPHS; ++i) {
        float points[2 * VECTORTEXT_POINTS];
        for (int32_t p = 0; p < VECTORTEXT_POINTS; ++p) {
            points[2 * p] = t->atShown[i].atPoint[p].x;
            points[2 * p + 1] = t->atShown[i].atPoint[p].y;
        }
        // Glyph cells are 3 by 4 units, so the quarter scales map 4 units onto charHeight and
        // leave a quarter char of space between glyphs.
        QSprite_RegisterLineMesh(points, VECTORTEXT_POINTS, x, y, depth, colour.x, colour.y, colour.z, alpha, 8.0f,
                                 0.0f, charWidth / 4, charHeight / 4, flags, 0);
        x += charWidth;
    }
}

void VUMeter_Init(VUMeter* m, int32_t period, float decay) {
    *m = VUMeter{};
    m->nPeriod = period;
    m->fDecay = decay;
}

void VUMeter_Update(VUMeter* m, Random* random) {
    if (m->fLevel > 0.0f) {
        m->fLevel -= m->fDecay;
        m->fLevel = m->fLevel < 0.0f ? 0.0f : m->fLevel > 1.0f ? 1.0f : m->fLevel;
    }
    if (m->nCountdown < 1) {
        const float r = Random_GetRandomNumberReal32(random);
        // The level jumps only when a random draw exceeds it, and the new level is a second draw.
        if (r > m->fLevel) m->fLevel = Random_GetRandomNumberReal32(random);
        // The countdown is half the period plus a random share of the period's other half: period
        // 30 with draw 0.5 gives 22.
        m->nCountdown = int32_t(Random_GetRandomNumberReal32(random) * float(m->nPeriod) * 0.5f +
                                float(m->nPeriod) * 0.5f);
    }
    --m->nCountdown;
}

void VUMeter_Draw(const VUMeter* m, float x, float y, float w, float h, int32_t isHorizontal, int32_t isReversed) {
    float left = x, top = y, width = w, height = h;
    // Horizontal meters grow from the left, or from the right when reversed; vertical ones grow
    // from the bottom, or from the top when reversed.
    if (isHorizontal) {
        width = m->fLevel * w;
        if (isReversed) left = x + w - width;
    } else {
        height = m->fLevel * h;
        if (!isReversed) top = y + h - height;
    }
    QSprite_RegisterBlankA(left, top, width, height, 64.0f * m->fLevel, 64.0f, 0.0f, 0.5f, 0x80000, 1);
}

// ---- The switch and the module ----

int32_t BinocularOverlay_InfraEnabled() { return BinocularOverlay_t.isInfra; }

QTask* BinocularOverlay_New(QTask* parent) {
    // Null before open or after close.
    if (BinocularOverlay_t.eType == QTASK_TYPE_UNDEFINED) return nullptr;
    // The allocation state pushed here is popped right after, so it holds only for this creation.
    Mem_PushAllocationState(1);
    QTask* task = QTask_NewFn(parent, BinocularOverlay_t.eType, nullptr);
    Mem_PopAllocationState();
    return task;
}

void BinocularOverlay_ShowDistance(QTask* overlay, int32_t flag) {
    if (overlay) AsOverlay(overlay)->isShowDistance = flag;
}

const QSprite* BinocularOverlay_GetBinoSprite() {
    return BinocularOverlay_t.ptBinoSprite ? &BinocularOverlay_t.ptBinoSprite->tSprite : nullptr;
}
const QSprite* BinocularOverlay_GetInfraSprite() {
    return BinocularOverlay_t.ptInfraSprite ? &BinocularOverlay_t.ptInfraSprite->tSprite : nullptr;
}
float BinocularOverlay_GetOldNearClip() { return BinocularOverlay_vOldNearClip; }

void* BinocularOverlay_CreateHandler(QTask* task, void*) {
    BinocularOverlay* b = AsOverlay(task);
    for (VUMeter& meter : b->atMeter) VUMeter_Init(&meter, kMeterPeriod, kMeterDecay);
    QSprite* font = SniperOverlay_GetFont();
    b->ptRangeText = Text_New(font, 0.0f, 0.0f, "");
    b->ptSpareText = Text_New(font, 0.0f, 0.0f, "");
    for (int32_t i = 0; i < 4; ++i) {
        const char letter[2] = {kLetters[i], '\0'};
        b->aptCompassLetter[i] = Text_New(font, 0.0f, 0.0f, letter);
    }
    b->mViewOrientation = Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    b->vViewPosition = Real64x3{0, 0, 0};
    b->fZoom = 0.0f;
    b->vViewDirection = Real32x3{1.0f, 0.0f, 0.0f};
    Random_InitState(&b->tRandom);
    VectorText_Init(&b->tVectorText, kVectorTextSteps);
    std::memset(b->atSlot, 0, sizeof b->atSlot);
    b->nCandidates = b->nBoxes = 0;
    // Only a creation that finds a camera saves its distance, and each such creation overwrites
    // the one saved value.
    if (QCamera* camera = ViewportCamera()) {
        BinocularOverlay_vOldNearClip = camera->fDistance;
        BinocularOverlay_t.isNearClipSaved = 1;
    }
    // The range text is shown unless BinocularOverlay_ShowDistance turns it off.
    b->isShowDistance = 1;
    b->fRange = 0.0;
    return nullptr;
}

void* BinocularOverlay_RunHandler(QTask* task) {
    BinocularOverlay* b = AsOverlay(task);
    QCamera* camera = ViewportCamera();
    // Nothing is forced without a camera or a saved value.
    if (!camera || !BinocularOverlay_t.isNearClipSaved) return nullptr;
    // Every run sets the distance: the forced value while the last measured range reaches the
    // threshold and infrared is off, and the saved value otherwise.
    if (!BinocularOverlay_t.isInfra && b->fRange >= BINOCULAROVERLAY_FORCE_RANGE)
        camera->fDistance = BINOCULAROVERLAY_FORCED_NEAR;
    else
        camera->fDistance = BinocularOverlay_vOldNearClip;
    return nullptr;
}

void* BinocularOverlay_DeleteHandler(QTask* task) {
    BinocularOverlay* b = AsOverlay(task);
    Text** texts[6] = {&b->ptRangeText, &b->ptSpareText, &b->aptCompassLetter[0], &b->aptCompassLetter[1],
                       &b->aptCompassLetter[2], &b->aptCompassLetter[3]};
    // Pointers are cleared after deletion, so a repeat finds nothing to delete.
    for (Text** t : texts) {
        if (*t) Text_Delete(*t);
        *t = nullptr;
    }
    RestoreNearClip();
    return nullptr;
}

void* BinocularOverlay_StatusDisplayHandler(QTask* task, void*) {
    BinocularOverlay* b = AsOverlay(task);
    // The zoom field is never set; a zero zoom would leave the projection scales at 0.
    SniperOverlay_ActivateView(&b->tTransContext, b->mViewOrientation, b->vViewPosition, 1.0f);
    BinocularOverlay_Draw(task);
    // Invalidated after drawing so later drawing does not keep the overlay's own view.
    TransContext_InvalidateActiveTransContext();
    return nullptr;
}

void* BinocularOverlay_DrawHandler(QTask* task) {
    BinocularOverlay* b = AsOverlay(task);
    const TransContext& active = TransContext_tActiveTransContext;
    // The active camera's position and forward row become the view, so the range trace and heading
    // follow what is being drawn.
    b->vViewPosition = active.vCamera;
    b->vViewDirection = Real32x3{active.mCamera.m20, active.mCamera.m21, active.mCamera.m22};
    BinocularOverlay_Draw(task);
    return nullptr;
}

void* BinocularOverlay_PositionOverlayHandler(QTask* task, void* context) {
    BinocularOverlay* b = AsOverlay(task);
    SniperOverlay_TakePosition(context, &b->vViewPosition, &b->mViewOrientation, &b->vViewDirection);
    return nullptr;
}

void BinocularOverlay_Draw(QTask* task) {
    BinocularOverlay* b = AsOverlay(task);
    SniperOverlay_DrawHalfMask(BinocularOverlay_t.isInfra ? BinocularOverlay_GetInfraSprite()
                                                          : BinocularOverlay_GetBinoSprite());
    if (BinocularOverlay_t.isInfra) return;
    const SniperOverlayScreen scr = SniperOverlay_GetScreen();
    const double distance = TraceRange(b);
    // A miss stores the reach value as the range, so Run treats it like a far hit; the text still
    // gets the raw negative distance.
    b->fRange = distance < 0.0 ? SNIPEROVERLAY_REACH_METRIC : distance;
    if (b->ptRangeText) {
        char text[SNIPEROVERLAY_RANGE_TEXT_SIZE];
        SniperOverlay_FormatRange(text, sizeof text, distance, 0);
        Text_SetString(b->ptRangeText, text);
        // The text's bottom edge sits at the given height fraction, because its height is
        // subtracted.
        StaticTilemap_SetPos(b->ptRangeText, Whole(scr.fW * 0.46875f),
                             Whole(scr.fH * 0.7291667f - float(Text_GetHeight(b->ptRangeText))));
        // The text is updated on every draw but registered only while the distance is shown.
        if (b->isShowDistance) Text_Register(b->ptRangeText);
    }
    SniperOverlay_DrawHeadingStrip(b->aptCompassLetter, b->vViewDirection, 0.28125f, 0.625f, 0.7916667f, 0.0f,
                                   64.0f, 0.0f, 0);
    BinocularOverlay_TrackMovement(b);
}

int32_t BinocularOverlay_RegisterObservedTask(BinocularOverlay* b, QTask* human, float depth, float radius,
                                              float visibility, const Real32x2& screen, int32_t now) {
    int32_t index = -1;
    // An existing slot for this human is reused, so its first-sighting time and box animation
    // carry on.
    for (int32_t i = 0; i < BINOCULAROVERLAY_SLOTS && index < 0; ++i)
        if (b->atSlot[i].ptHuman == human) index = i;
    if (index < 0) {
        for (int32_t i = 0; i < BINOCULAROVERLAY_SLOTS && index < 0; ++i)
            if (!b->atSlot[i].ptHuman) index = i;
        // Full: the first farther human gives way.
        for (int32_t i = 0; i < BINOCULAROVERLAY_SLOTS && index < 0; ++i)
            if (b->atSlot[i].fDepth > depth) index = i;
        // When every slot holds a nearer human, this one gets no slot and -1 is returned.
        if (index < 0) return -1;
        // Only a newly taken slot restarts the box animation.
        b->atSlot[index].nFirstSeen = now;
    }
    BinocularOverlaySlot& s = b->atSlot[index];
    s.ptHuman = human;
    s.fDepth = depth;
    s.isSeen = 1;
    s.fRadius = radius;
    // Hidden only when line of sight found exactly zero visibility.
    s.isHidden = visibility == 0.0f ? 1 : 0;
    s.nLastSeen = now;
    // Any team other than 1 counts as the other team.
    s.isOtherTeam = Human_GetTeam(human) != 1 ? 1 : 0;
    s.isDead = Human_IsDead(human) ? 1 : 0;
    s.fScreenX = screen.x;
    s.fScreenY = screen.y;
    return index;
}

void BinocularOverlay_TrackMovement(BinocularOverlay* b) {
    // Counts restart on each draw. Without a human holder nothing is tracked and the slots keep
    // their state.
    b->nCandidates = b->nBoxes = 0;
    QTask* holder = QTask_GetFirstParentDerivedOfType(&b->tQTask, Human_GetQTaskType());
    if (!holder) return;
    // Cleared here and set again by registration for each human still in view.
    for (BinocularOverlaySlot& slot : b->atSlot) slot.isSeen = 0;
    const TransContext& c = TransContext_tActiveTransContext;
    const int32_t now = Timer_Read();
    World* world = GameState_GetWorld();
    if (QTaskList* list = Human_GetHumanQTaskList()) {
        for (uint32_t i = 0; i < QTaskList_GetCount(list); ++i) {
            QTask* human = QTaskList_Get(list, i);
            // The holder, unregistered humans and dead humans are skipped.
            if (human == holder || !DynCubeObj_IsRegistered(human) || Human_IsDead(human)) continue;
            const QObj* body = QObj_Get(human);
            Real64x3 eye = body->vPosition;
            // Line of sight aims at the eye, taken from the view when the human has one.
            // Projection and culling use the body position.
            if (QTask* view = reinterpret_cast<Human*>(human)->ptHumanView) HumanView_GetViewPosition(&eye, view);
            const Real32x3 d{float(body->vPosition.x - c.vCamera.x), float(body->vPosition.y - c.vCamera.y),
                             float(body->vPosition.z - c.vCamera.z)};
            const Real32x9& m = c.mCamera;
            const Real32x3 p{m.m00 * d.x + m.m01 * d.y + m.m02 * d.z, m.m10 * d.x + m.m11 * d.y + m.m12 * d.z,
                             m.m20 * d.x + m.m21 * d.y + m.m22 * d.z};
            // A nonzero result drops a human outside the view; nCandidates counts the rest.
            if (Mesh3D_ExcludeObject(&p, body->fRadius, 0) != 0) continue;
            ++b->nCandidates;
            WeaponCollisionFilter filter{1, {holder, human, nullptr}, 1.0f};
            // With no world, sight keeps visibility 1, so the human counts as visible.
            LineOfSightResult sight{1.0f, nullptr, nullptr};
            if (world)
                World_LineOfSight(world, &c.vCamera, &eye, GameFunctions_GetWeaponCollisionEvaluateQTaskEvent(),
                                  &filter, 0xFFFFFFFFu, 0xFFFFFFFFu, &sight);
            Real32x2 screen{};
            float depth = 0.0f;
            // Only a point in front of the camera gets a slot.
            if (TransContext_ProjectWorldPosEx(&c, &screen, &depth, &body->vPosition) && depth > 0.0f)
                BinocularOverlay_RegisterObservedTask(b, human, depth, body->fRadius, sight.fVisibility, screen, now);
        }
    }
    for (BinocularOverlaySlot& slot : b->atSlot) {
        if (!slot.ptHuman) continue;
        // Seen and visible slots draw a box; seen but hidden ones are kept without one.
        if (slot.isSeen && !slot.isHidden) {
            ++b->nBoxes;
            DrawBox(slot, now);
        } else if (!slot.isSeen && now - slot.nLastSeen > BINOCULAROVERLAY_KEEP_MS) {
            slot = BinocularOverlaySlot{};
        }
    }
}

void BinocularOverlay_Open() {
    BinocularOverlayModule& m = BinocularOverlay_t;
    // Resets infrared and the saved distance, so nothing carries over from an earlier open.
    m = BinocularOverlayModule{};
    BinocularOverlay_vOldNearClip = 0.0f;
    const QTaskType t = m.eType =
        QTask_NewQTaskType("BinocularOverlay", sizeof(BinocularOverlay), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, BinocularOverlay_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_RUN, BinocularOverlay_RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, BinocularOverlay_DeleteHandler);
    // The status display link is made only when that event exists.
    if (StatusScreen_GetStatusDisplayQTaskEvent() != QTASK_EVENT_NULL)
        QTask_LinkQTaskEventHandlerFn(t, StatusScreen_GetStatusDisplayQTaskEvent(),
                                      BinocularOverlay_StatusDisplayHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Screen_GetDrawQTaskEvent(), BinocularOverlay_DrawHandler);
    QTask_LinkQTaskEventHandlerFn(t, Weapon_GetPositionOverlayQTaskEvent(), BinocularOverlay_PositionOverlayHandler);
    m.ptBinoSprite = GameFunctions_RegisterGameSprite(BINOCULAROVERLAY_SPRITE);
    m.ptInfraSprite = GameFunctions_RegisterGameSprite(BINOCULAROVERLAY_INFRA_SPRITE);
    Script_RegisterConst(kConstant, t);
    // Installs the table so infrared can be switched from outside this module.
    BinocularOverlay_SetTable(&kTable);
}

void BinocularOverlay_Close() {
    BinocularOverlayModule& m = BinocularOverlay_t;
    // The table is withdrawn before the constant and the type are removed.
    BinocularOverlay_SetTable(nullptr);
    Symbol* symbol = nullptr;
    if (Symbol_Find(kConstant, &symbol)) Script_RemoveSymbol(kConstant);
    if (m.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eType);
    m = BinocularOverlayModule{};
}

QTaskType BinocularOverlay_GetQTaskType() { return BinocularOverlay_t.eType; }
