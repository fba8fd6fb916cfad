/*
 * Holds the drawing, ranging and compass steps shared by rifle scopes, plus the general scope task
 * type. Each scope draws inside SniperOverlay_Show. It activates a transform context built from
 * the view position and orientation that the weapon's position-overlay event last stored, runs the
 * given draw function, then deactivates the context. Reticle geometry comes from the active
 * display mode, mostly as fractions of screen height around a field circle of radius 0.4 H. The
 * general scope creates its range and compass texts on first draw, deletes them with the task, and
 * sets the infrared tint from its flag at creation, clearing it at deletion.
 */
#include "ui/overlays/sniperoverlay.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "environment/forest.h"
#include "foundation/pc_real.h"
#include "level/configtext.h"
#include "level/gamestate.h"
#include "level/level.h"
#include "level/tagitem.h"
#include "presentation/display.h"
#include "presentation/qsprite.h"
#include "presentation/qvertex.h"
#include "presentation/rendermode.h"
#include "presentation/screen.h"
#include "presentation/statictilemap.h"
#include "presentation/uilink.h"
#include "script/symbol.h"
#include "ui/hud/statusscreen.h"
#include "ui/overlays/binocularoverlay.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"
#include "world/gamefunctions.h"
#include "world/qcamera.h"
#include "world/worldquery.h"

namespace {

constexpr char kConstant[] = "TASKTYPE_SNIPEROVERLAY";
constexpr float kPi = 3.14159265358979f;
// Compass letters in strip order: ticks k = 0, 16, 32 and 48 take letter k / 16.
constexpr char kLetters[] = "WNES";

struct SniperOverlayModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    GameSpriteItem* ptCornerSprite = nullptr;
};
SniperOverlayModule SniperOverlay_t;

SniperOverlay* AsOverlay(QTask* task) { return reinterpret_cast<SniperOverlay*>(task); }

float Whole(float v) { return std::trunc(v); }

const QSprite* SpriteOf(const GameSpriteItem* item) { return item ? &item->tSprite : nullptr; }

// Deletes and nulls the range text and all four letters, so calling it twice is harmless.
void DeleteTexts(SniperOverlay* s) {
    if (s->ptRangeText) Text_Delete(s->ptRangeText);
    s->ptRangeText = nullptr;
    for (Text*& letter : s->aptCompassLetter) {
        if (letter) Text_Delete(letter);
        letter = nullptr;
    }
}

// Texts are made on the first draw, so an overlay that is never drawn owns none.
void CreateTexts(SniperOverlay* s) {
    // The range text stands for all five: once it exists, the letters were created with it.
    if (s->ptRangeText) return;
    QSprite* font = SniperOverlay_GetFont();
    s->ptRangeText = Text_New(font, 0.0f, 0.0f, "");
    for (int32_t i = 0; i < 4; ++i) {
        const char letter[2] = {kLetters[i], '\0'};
        s->aptCompassLetter[i] = Text_New(font, 0.0f, 0.0f, letter);
    }
}


// Queues one triangle with no texture; colours on the 0 to 128 scale used by the sprite calls are
// divided by 128 for the vertices.
void QueueTriangle(float x0, float y0, float x1, float y1, float x2, float y2, float r, float g, float b) {
    QVertex v[3] = {};
    const float xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2};
    for (int32_t i = 0; i < 3; ++i)
        v[i] = QVertex{xs[i], ys[i], 1.0f, 0.0f, 0.0f, 1.0f, r / 128.0f, g / 128.0f, b / 128.0f};
    // Cleared so the strip is not drawn with a texture or palette left active by earlier drawing.
    QVertex_ptActiveTexture = nullptr;
    QVertex_ptActivePalette = nullptr;
    QVertexStrip strip{0, int32_t(SNIPEROVERLAY_FLAGS_LINE), 0, 3, v};
    RenderMode_CallActive(QVertex_GetRegisterStripMethod(), &strip);
}

}  // namespace

// ---- Shared steps ----

void SniperOverlay_Show(QTask* task, void (*draw)(QTask*)) {
    SniperOverlay* s = AsOverlay(task);
    // The view must be active before drawing so that world projections use this overlay's
    // position. It is invalidated afterwards so later drawing does not inherit it.
    SniperOverlay_ActivateView(&s->tTransContext, s->mViewOrientation, s->vViewPosition, 1.0f);
    draw(task);
    TransContext_InvalidateActiveTransContext();
}

QTaskType SniperOverlay_NewRifleType(const SniperOverlayRifleType& r) {
    // Rifle types share the SniperOverlay layout, so the parent type's handlers can work on their
    // tasks.
    const QTaskType t = QTask_NewQTaskType(r.zName, sizeof(SniperOverlay), r.eParent, 0);
    // The status-display event is linked only when the status screen defines one.
    if (StatusScreen_GetStatusDisplayQTaskEvent() != QTASK_EVENT_NULL)
        QTask_LinkQTaskEventHandlerFn(t, StatusScreen_GetStatusDisplayQTaskEvent(), r.StatusDisplay);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, r.Create);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, r.Delete);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Screen_GetDrawQTaskEvent(), r.Draw);
    Level_SetQTaskTypeSavedNoChildren(t);
    // Scripts see the new type's value under the given constant name.
    Script_RegisterConst(r.zConstant, t);
    return t;
}

void SniperOverlay_DeleteType(QTaskType* type, const char* constant) {
    Symbol* symbol = nullptr;
    if (Symbol_Find(constant, &symbol)) Script_RemoveSymbol(constant);
    // Resetting the type to undefined makes a repeated call skip the deletion.
    if (*type != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(*type);
    *type = QTASK_TYPE_UNDEFINED;
}

SniperOverlayScreen SniperOverlay_GetScreen() {
    const DisplayMode* mode = Display_GetActiveMode();
    // With no active mode, both sizes are 0, so every size derived from them is also 0.
    return SniperOverlayScreen{float(mode ? mode->nWidth : 0), float(mode ? mode->nHeight : 0)};
}

int32_t SniperOverlay_GetFrameWidth(const QSprite* sprite) {
    // A missing sprite, or one without frames, gives 0, which every caller treats as nothing to
    // draw.
    if (!sprite || !sprite->ptFrames || sprite->nFrames == 0) return 0;
    return sprite->ptFrames[0].nWidth;
}

void SniperOverlay_DrawSurround(const QSprite* sprite) {
    const int32_t frameWidth = SniperOverlay_GetFrameWidth(sprite);
    if (frameWidth <= 0) return;
    const SniperOverlayScreen s = SniperOverlay_GetScreen();
    // The margin m pushes each quad's outer corner past the screen edge; for example, width 800
    // and a 64-pixel frame give m = 12.5.
    const float m = s.fW / float(frameWidth);
    const float cx = s.fW / 2, cy = s.fH / 2;
    const float xs[2] = {-m, s.fW + m}, ys[2] = {-m, s.fH + m};
    // Four quads each run from an outer corner to the screen centre. The corner order places the
    // sprite's first corner at the outer corner each time, so the sprite is mirrored into each
    // quadrant.
    for (int32_t row = 0; row < 2; ++row)
        for (int32_t col = 0; col < 2; ++col) {
            const float x = xs[col], y = ys[row];
            const QSpriteCorners c{x, y, cx, y, x, cy, cx, cy};
            QSprite_Register4(sprite, c, 128.0f, 128.0f, 128.0f, 0, SNIPEROVERLAY_FLAGS_SPRITE, 1);
        }
}

void SniperOverlay_DrawHalfMask(const QSprite* sprite) {
    const int32_t frameWidth = SniperOverlay_GetFrameWidth(sprite);
    if (frameWidth <= 0) return;
    const SniperOverlayScreen s = SniperOverlay_GetScreen();
    const float m = s.fW / float(frameWidth);
    const float cx = s.fW / 2;
    const float xs[2] = {-m, s.fW + m};
    // Two full-height quads, each running from beyond a side edge to the centre column, so the
    // second is mirrored in the same way as the surround's right-hand quads.
    for (float x : xs) {
        const QSpriteCorners c{x, -m, cx, -m, x, s.fH + m, cx, s.fH + m};
        QSprite_Register4(sprite, c, 128.0f, 128.0f, 128.0f, 0, SNIPEROVERLAY_FLAGS_SPRITE, 1);
    }
}

void SniperOverlay_DrawLine(float x0, float y0, float x1, float y1, float width, uint32_t flags) {
    // Every line is drawn at depth 1 with zero colour; only the ends, width and flags vary.
    QSprite_RegisterLine(x0, y0, 1.0f, x1, y1, 1.0f, 0, 0, 0, 0, 0, 0, 1.0f, width, flags, 1);
}

namespace {

void DrawCircle(float radius, int32_t segments, float width) {
    const SniperOverlayScreen s = SniperOverlay_GetScreen();
    const float cx = s.fW / 2, cy = s.fH / 2;
    // Chords join points one step apart, starting at angle 0; 48 segments give 7.5-degree steps.
    const float step = 2.0f * kPi / float(segments);
    for (int32_t i = 1; i <= segments; ++i) {
        const float a0 = float(i - 1) * step, a1 = float(i) * step;
        SniperOverlay_DrawLine(cx + std::cos(a0) * radius, cy + std::sin(a0) * radius, cx + std::cos(a1) * radius,
                               cy + std::sin(a1) * radius, width, SNIPEROVERLAY_FLAGS_RIGHT);
    }
}

}  // namespace

void SniperOverlay_DrawFieldCircle() {
    const float h = SniperOverlay_GetScreen().fH;
    // Radius 0.4 H matches the post radius in SniperOverlay_DrawPosts, so the posts end just
    // inside this circle.
    DrawCircle(0.4f * h, 48, 0.003f * h);
}

void SniperOverlay_DrawSmallCircle() {
    const float h = SniperOverlay_GetScreen().fH;
    const float width = 0.004f * h;
    // The width never drops below one pixel: a 200-pixel-high screen gives 0.8, which is drawn as
    // 1.
    DrawCircle(0.04f * h, 32, width < 1.0f ? 1.0f : width);
}

void SniperOverlay_DrawPosts(int32_t count, float w, float l) {
    const SniperOverlayScreen s = SniperOverlay_GetScreen();
    const float cx = s.fW / 2, cy = s.fH / 2, r = 0.4f * s.fH;
    // Posts end half a width inside the circle and run l towards the centre. With H 600, w 9 and l
    // 120, this gives r 240, outer 235.5 and inner 115.5.
    const float outer = r - w / 2, inner = r - w / 2 - l;
    // The count selects posts in a fixed order: positive x, negative x, positive y, negative y.
    // Counts above 4 draw the same as 4.
    if (count > 0) SniperOverlay_DrawLine(cx + inner, cy, cx + outer, cy, w, SNIPEROVERLAY_FLAGS_RIGHT);
    if (count > 1) SniperOverlay_DrawLine(cx - outer, cy, cx - inner, cy, w, SNIPEROVERLAY_FLAGS_LINE);
    if (count > 2) SniperOverlay_DrawLine(cx, cy + inner, cx, cy + outer, w, SNIPEROVERLAY_FLAGS_LINE);
    if (count > 3) SniperOverlay_DrawLine(cx, cy - outer, cx, cy - inner, w, SNIPEROVERLAY_FLAGS_LINE);
}

void SniperOverlay_DrawSpriteRect(const QSprite* sprite, float x0, float y0, float x1, float y1, int32_t isTurned,
                                  uint32_t flags) {
    if (SniperOverlay_GetFrameWidth(sprite) <= 0) return;
    // Turned a quarter: the frame's top edge runs down the right side.
    const QSpriteCorners c = isTurned ? QSpriteCorners{x1, y0, x1, y1, x0, y0, x0, y1}
                                      : QSpriteCorners{x0, y0, x1, y0, x0, y1, x1, y1};
    QSprite_Register4(sprite, c, 128.0f, 128.0f, 128.0f, 0, flags, 1);
}

double SniperOverlay_TraceRange(const Real64x3& from, const Real32x3& direction, QTaskEvent filterEvent,
                                void* filter, uint32_t groups) {
    World* world = GameState_GetWorld();
    // Negative results mean there is no world or no hit within reach; the formatter shows them as
    // beyond range.
    if (!world) return -1.0;
    // The reach depends on the display unit setting.
    const double reach = Config_IsDisplayMetric() ? SNIPEROVERLAY_REACH_METRIC : SNIPEROVERLAY_REACH_IMPERIAL;
    const Real64x3 to{from.x + double(direction.x) * reach, from.y + double(direction.y) * reach,
                      from.z + double(direction.z) * reach};
    TraceLinesResult hit{};
    World_TraceLines(world, &hit, &from, &to, 1, filterEvent, filter, groups);
    return hit.isHit ? hit.fDistance : -1.0;
}

double SniperOverlay_TraceScopeRange(const Real64x3& from, const Real32x3& direction, QTask* holder) {
    // The filter carries the holder task into the collision-evaluation event during the trace; the
    // group mask adds the forest group to fixed bits.
    CollisionFilter filter{1, holder};
    return SniperOverlay_TraceRange(from, direction, QTASK_EVENT_COLLISION_EVAL, &filter,
                                    Forest_GetQTaskGroup() | 0x98000000u);
}

void SniperOverlay_FormatRange(char* out, size_t size, double distance, int32_t isRoundUp) {
    const Real_NearestRoundingScope nearest;
    const char* label = Config_GetLocalizedString(SNIPEROVERLAY_RANGE_LABEL);
    const int32_t isMetric = Config_IsDisplayMetric();
    const char* unit = isMetric ? "m" : "ft";
    // A negative distance prints a fixed figure with a plus sign: 1000 for metres or 3000 for
    // feet.
    if (distance < 0.0) {
        std::snprintf(out, size, "%s: %0.f+%s", label, isMetric ? 1000.0 : 3000.0, unit);
        return;
    }
    // Distance arrives in world units. With round-up, metres are rounded up before any conversion
    // to feet, so 123.2 metres prints as 124 m, or as 124 times the feet factor.
    double metres = distance / SNIPEROVERLAY_UNITS_PER_METRE;
    if (isRoundUp) metres = std::ceil(metres);
    std::snprintf(out, size, "%s: %0.f%s", label, isMetric ? metres : metres * SNIPEROVERLAY_FEET_PER_METRE, unit);
}

void SniperOverlay_DrawHeadingStrip(Text* const letters[4], const Real32x3& direction, float fw, float fx, float fy,
                                    float r, float g, float b, int32_t isColourLetters) {
    const SniperOverlayScreen scr = SniperOverlay_GetScreen();
    float pitch = 0.0f, heading = 0.0f;
    Real32x3_GetAngles(&direction, &pitch, &heading);
    // A negative heading is moved up by a full turn, so the offset o below starts non-negative.
    if (heading < 0.0f) heading += 2.0f * kPi;
    const float s = scr.fW * fw, x0 = scr.fW * fx, y0 = scr.fH * fy;
    const float letterHeight = letters[0] ? float(Text_GetHeight(letters[0])) : 0.0f;
    // The strip height holds a letter above and below the longest, 12-pixel tick, plus the gaps.
    const float h = 2.0f * letterHeight + 26.0f;
    // Ticks start at the same fraction of the strip as the heading is of a full turn, and wrap at
    // the strip width. A heading of π/2 puts tick 0 at s/4 and tick 16, letter N, at s/2, under
    // the centre markers.
    float o = s * heading / (2.0f * kPi);
    for (int32_t k = 0; k < 64; ++k) {
        // Every 16th tick is 12 pixels long and carries a letter, every 8th is 8 long, and the
        // rest are 4.
        const float length = k % 16 == 0 ? 12.0f : k % 8 == 0 ? 8.0f : 4.0f;
        const float x = x0 + o;
        QSprite_RegisterLine(x, y0 + h / 2 - length / 2, 1.0f, x, y0 + h / 2 + length / 2, 1.0f, r, g, b, r, g, b,
                             1.0f, 1.0f, 0, 1);
        if (k % 16 == 0) {
            if (Text* letter = letters[k / 16]) {
                const float height = float(Text_GetHeight(letter));
                const float left = Whole(x - float(Text_GetWidth(letter)) / 2);
                if (isColourLetters) StaticTilemap_SetRGB(letter, r, g, b);
                // The same text is placed above the tick and registered, then moved below it and
                // registered again.
                StaticTilemap_SetPos(letter, left, Whole(y0 + h / 2 - length / 2 - height - 2));
                Text_Register(letter);
                StaticTilemap_SetPos(letter, left, Whole(y0 + h / 2 + length / 2 + 2));
                Text_Register(letter);
            }
        }
        o += s / 64;
        if (o >= s) o -= s;
    }
    const float xc = x0 + s / 2;
    // Markers at the strip centre, one pointing down from the top edge and one pointing up from
    // the bottom edge.
    QueueTriangle(xc, y0 + 4, xc - 4, y0, xc + 4, y0, r, g, b);
    QueueTriangle(xc, y0 + h - 4, xc - 4, y0 + h, xc + 4, y0 + h, r, g, b);
}

// The orientation's second column is taken as the forward direction.
Real32x3 SniperOverlay_ViewDirection(const Real32x9& m) { return Real32x3{m.m01, m.m11, m.m21}; }

void SniperOverlay_TakePosition(const void* context, Real64x3* position, Real32x9* orientation,
                                Real32x3* direction) {
    const auto* p = static_cast<const SniperOverlayPosition*>(context);
    // Any missing pointer leaves the previously stored view unchanged.
    if (!p || !p->ptPosition || !p->ptOrientation) return;
    *position = *p->ptPosition;
    *direction = SniperOverlay_ViewDirection(*p->ptOrientation);
    *orientation = *p->ptOrientation;
}

void SniperOverlay_ActivateView(TransContext* context, const Real32x9& orientation, const Real64x3& position,
                                float zoom) {
    // Only the orientation is set on the camera; the position and zoom go directly to the
    // transform context.
    QCamera camera{};
    camera.mOrientation = orientation;
    TransContext_Create(context, &camera, &position, zoom);
    TransContext_SetActiveTransContext(context);
}

QSprite* SniperOverlay_GetFont() {
    const ComputerMenuResource* resource = ComputerMenu_GetComputerMenuResource();
    // Null when the computer-menu resource is absent.
    return resource ? resource->ptFont1 : nullptr;
}

// ---- The general scope ----

void* SniperOverlay_StatusDisplayHandler(QTask* task, void*) {
    SniperOverlay_Show(task, SniperOverlay_Draw);
    return nullptr;
}

void* SniperOverlay_CreateHandler(QTask* task, void* context) {
    SniperOverlay* s = AsOverlay(task);
    s->ptRangeText = nullptr;
    for (Text*& letter : s->aptCompassLetter) letter = nullptr;
    s->isInfrared = 0;
    // A context, when given, is another sniper overlay whose infrared flag is copied; the overlay
    // holder passes none, so its scopes start with infrared off.
    if (context) s->isInfrared = AsOverlay(static_cast<QTask*>(context))->isInfrared;
    // Set on or off at creation; SniperOverlay_DeleteHandler turns it off again.
    BinocularOverlay_EnableInfra(s->isInfrared);
    return nullptr;
}

void* SniperOverlay_CreateParameterHandler(QTask*, void* context) {
    auto* c = static_cast<WeaponTypeCreateParametersContext*>(context);
    if (!c) return nullptr;
    // Creates a task of the general scope type with no parent to carry the weapon type's
    // parameters; its infrared flag is read from the parent's tag item.
    QTask* parameters = QTask_NewFn(nullptr, SniperOverlay_t.eType, nullptr);
    c->ptCreated = parameters;
    if (parameters && c->ptParent)
        AsOverlay(parameters)->isInfrared = TagItem_FindBool8Value(c->ptParent, "Infrared on/off", 1, 0) ? 1 : 0;
    return nullptr;
}

void* SniperOverlay_DeleteParameterHandler(QTask*, void* context) {
    // The context is an array whose first slot holds the parameter task.
    QTask* parameters = context ? static_cast<QTask**>(context)[0] : nullptr;
    if (parameters) QTask_Delete(parameters);
    return nullptr;
}

void* SniperOverlay_PositionOverlayHandler(QTask* task, void* context) {
    SniperOverlay* s = AsOverlay(task);
    // Stores the weapon's latest view for the next draw's transform and range trace.
    SniperOverlay_TakePosition(context, &s->vViewPosition, &s->mViewOrientation, &s->vViewDirection);
    return nullptr;
}

void* SniperOverlay_DeleteHandler(QTask* task) {
    DeleteTexts(AsOverlay(task));
    BinocularOverlay_EnableInfra(0);
    return nullptr;
}

void* SniperOverlay_DrawHandler(QTask* task) {
    SniperOverlay_Show(task, SniperOverlay_Draw);
    return nullptr;
}

void SniperOverlay_DrawRangeMeter(SniperOverlay* s, float fx, float fy) {
    if (!s->ptRangeText) return;
    const SniperOverlayScreen scr = SniperOverlay_GetScreen();
    // The grandparent, when present, goes to the range trace's collision filter.
    QTask* holder = s->tQTask.ptParent ? s->tQTask.ptParent->ptParent : nullptr;
    const double distance = SniperOverlay_TraceScopeRange(s->vViewPosition, s->vViewDirection, holder);
    char text[SNIPEROVERLAY_RANGE_TEXT_SIZE];
    // Rounded to nearest, not up.
    SniperOverlay_FormatRange(text, sizeof text, distance, 0);
    Text_SetString(s->ptRangeText, text);
    StaticTilemap_SetPos(s->ptRangeText, Whole(scr.fW * fx), Whole(scr.fH * fy));
    StaticTilemap_SetRGB(s->ptRangeText, 0.0f, 0.0f, 0.0f);
    Text_Register(s->ptRangeText);
}

void SniperOverlay_DrawCompass(SniperOverlay* s, float fw, float fx, float fy) {
    SniperOverlay_DrawHeadingStrip(s->aptCompassLetter, s->vViewDirection, fw, fx, fy, 0.0f, 0.0f, 0.0f, 1);
}

void SniperOverlay_Draw(QTask* task) {
    SniperOverlay* s = AsOverlay(task);
    // The texts must exist before the range meter and compass run, since the meter skips a missing
    // range text and the strip skips missing letters.
    CreateTexts(s);
    const SniperOverlayScreen scr = SniperOverlay_GetScreen();
    const float W = scr.fW, H = scr.fH, cx = W / 2, cy = H / 2;
    SniperOverlay_DrawSurround(SpriteOf(SniperOverlay_t.ptCornerSprite));
    SniperOverlay_DrawFieldCircle();
    // On an 800 by 600 screen, the posts are 9 wide and 120 long, and the bottom post's inner end
    // is at y 415.5. Above it runs a 4-wide line from y 370.5 to 415.5. There is also a horizontal
    // line from x 240 to 560 and a short line from the centre down to y 330.
    const float w = Whole(0.015f * H), l = Whole(0.2f * H);
    // Three posts, with none at negative y.
    SniperOverlay_DrawPosts(3, w, l);
    const float bottomInner = cy + 0.4f * H - w / 2 - l;
    SniperOverlay_DrawLine(cx, bottomInner - Whole(0.075f * H), cx, bottomInner, Whole(0.007f * H),
                           SNIPEROVERLAY_FLAGS_LINE);
    SniperOverlay_DrawLine(cx - Whole(0.2f * W), cy, cx + Whole(0.2f * W), cy, 1.0f, SNIPEROVERLAY_FLAGS_LINE);
    SniperOverlay_DrawLine(cx, cy, cx, cy + Whole(0.05f * H), 1.0f, SNIPEROVERLAY_FLAGS_LINE);
    // On the same screen, the range text sits at (292, 312) and the compass strip is 280 wide,
    // starting at x 260 and y 336.
    SniperOverlay_DrawRangeMeter(s, 0.365f, 0.52f);
    SniperOverlay_DrawCompass(s, 0.35f, 0.325f, 0.56f);
    // The half mask uses the binocular overlay's infrared sprite.
    if (s->isInfrared) SniperOverlay_DrawHalfMask(BinocularOverlay_GetInfraSprite());
}

void SniperOverlay_Open() {
    SniperOverlayModule& m = SniperOverlay_t;
    const QTaskType t = m.eType =
        QTask_NewQTaskType("SniperOverlay", sizeof(SniperOverlay), QTask_GetBaseQTaskType(), 0);
    if (StatusScreen_GetStatusDisplayQTaskEvent() != QTASK_EVENT_NULL)
        QTask_LinkQTaskEventHandlerFn(t, StatusScreen_GetStatusDisplayQTaskEvent(),
                                      SniperOverlay_StatusDisplayHandler);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, SniperOverlay_CreateHandler);
    // These weapon-type events create and delete the parentless parameter task.
    QTask_LinkQTaskEventHandlerFn(t, WeaponType_GetCreateParametersQTaskEvent(),
                                  SniperOverlay_CreateParameterHandler);
    QTask_LinkQTaskEventHandlerFn(t, WeaponType_GetDeleteParametersQTaskEvent(),
                                  SniperOverlay_DeleteParameterHandler);
    QTask_LinkQTaskEventHandlerFn(t, Weapon_GetPositionOverlayQTaskEvent(), SniperOverlay_PositionOverlayHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, SniperOverlay_DeleteHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Screen_GetDrawQTaskEvent(), SniperOverlay_DrawHandler);
    // Saved with the level, but without its children.
    Level_SetQTaskTypeSavedNoChildren(t);
    m.ptCornerSprite = GameFunctions_RegisterGameSprite(SNIPEROVERLAY_CORNER_SPRITE);
    Script_RegisterConst(kConstant, t);
}

void SniperOverlay_Close() {
    SniperOverlayModule& m = SniperOverlay_t;
    // Clears the script constant and task type through the shared helper, then resets the module
    // to defaults.
    SniperOverlay_DeleteType(&m.eType, kConstant);
    m = SniperOverlayModule{};
}

QTaskType SniperOverlay_GetQTaskType() { return SniperOverlay_t.eType; }
