// Sniper scope overlays: the general scope, the record every rifle scope
// shares, and the drawing steps the scopes, the binocular and the laser
// designator overlays have in common.
#pragma once
#include <cstddef>
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "presentation/transcontext.h"

struct QSprite;
struct Text;

constexpr char SNIPEROVERLAY_CORNER_SPRITE[] = "snipersight.spr";
constexpr char SNIPEROVERLAY_RANGE_LABEL[] = "weapons/strings/Binoculars/range";
// Reach of a range trace: 1000 m, or 1000 yards on an imperial display.
constexpr double SNIPEROVERLAY_REACH_METRIC = 4096000.0;
constexpr double SNIPEROVERLAY_REACH_IMPERIAL = 3745382.4;
constexpr double SNIPEROVERLAY_UNITS_PER_METRE = 4096.0;
constexpr double SNIPEROVERLAY_FEET_PER_METRE = 3.280839895;
// Render flags handed to the 2D queue.
constexpr uint32_t SNIPEROVERLAY_FLAGS_SPRITE = 0x1000000;
constexpr uint32_t SNIPEROVERLAY_FLAGS_RIGHT = 0x1800000;
constexpr uint32_t SNIPEROVERLAY_FLAGS_LINE = 0x800000;
// Room for a range readout: the label is cut to fit.
constexpr int32_t SNIPEROVERLAY_RANGE_TEXT_SIZE = 128;

// The record of SniperOverlay and of the four rifle scopes below it (and of
// AugSniperOverlay).
struct SniperOverlay {
    QTask tQTask;
    Text* ptRangeText;  // null until the first draw
    Text* aptCompassLetter[4];  // "W", "N", "E", "S"
    int32_t isInfrared;
    Real64x3 vViewPosition;
    Real32x3 vViewDirection;
    Real32x9 mViewOrientation;
    TransContext tTransContext;
};

void SniperOverlay_Open();
void SniperOverlay_Close();
QTaskType SniperOverlay_GetQTaskType();

void* SniperOverlay_StatusDisplayHandler(QTask* task, void* context);
// Context: the parameters task, or null.
void* SniperOverlay_CreateHandler(QTask* task, void* context);
// Type level; context a WeaponTypeCreateParametersContext.
void* SniperOverlay_CreateParameterHandler(QTask* task, void* context);
void* SniperOverlay_DeleteParameterHandler(QTask* task, void* context);
// Context: {const Real64x3* position, const Real32x9* orientation}.
void* SniperOverlay_PositionOverlayHandler(QTask* task, void* context);
void* SniperOverlay_DeleteHandler(QTask* task);
void* SniperOverlay_DrawHandler(QTask* task);
void SniperOverlay_Draw(QTask* task);
// The readout at fractions of the display's width and height.
void SniperOverlay_DrawRangeMeter(SniperOverlay* overlay, float fx, float fy);
// The heading strip of width fw x W with its top-left corner at (fx W, fy H).
void SniperOverlay_DrawCompass(SniperOverlay* overlay, float fw, float fx, float fy);

// ---- Shared steps of the sight overlays ----

// Builds the overlay's view with zoom 1 and makes it active, draws, then
// invalidates the active view.
void SniperOverlay_Show(QTask* task, void (*draw)(QTask* task));
// A rifle scope's type: the record of SniperOverlay, saved without children,
// its four handlers linked and its script constant registered.
struct SniperOverlayRifleType {
    const char* zName;
    const char* zConstant;
    QTaskType eParent;
    QTaskEventFn StatusDisplay;
    QTaskEventFn Create;
    QTaskEventNoContextFn Delete;
    QTaskEventNoContextFn Draw;
};
QTaskType SniperOverlay_NewRifleType(const SniperOverlayRifleType& type);
// Undoes it; the type id is left undefined.
void SniperOverlay_DeleteType(QTaskType* type, const char* constant);

// The context of "Weapon_PositionOverlay".
struct SniperOverlayPosition {
    const Real64x3* ptPosition;
    const Real32x9* ptOrientation;
};

// Display size in pixels (0 x 0 while no mode is set).
struct SniperOverlayScreen {
    float fW, fH;
};
SniperOverlayScreen SniperOverlay_GetScreen();
// Frame 0's width, 0 while the sprite is not loaded (then nothing is drawn
// with it).
int32_t SniperOverlay_GetFrameWidth(const QSprite* sprite);
// The quarter mask stretched into the four corners, mirrored.
void SniperOverlay_DrawSurround(const QSprite* sprite);
// The half mask stretched over the left half and mirrored over the right.
void SniperOverlay_DrawHalfMask(const QSprite* sprite);
// The field circle of radius 0.4 H.
void SniperOverlay_DrawFieldCircle();
// A black line, alpha 1, depth 1, list 1.
void SniperOverlay_DrawLine(float x0, float y0, float x1, float y1, float width, uint32_t flags);
// The small circle of radius 0.04 H.
void SniperOverlay_DrawSmallCircle();
// The posts on the right, left, bottom and top axes (in that order, count of
// them) of whole width w and length l.
void SniperOverlay_DrawPosts(int32_t count, float w, float l);
// Sprite frame 0 over the rectangle; turned by a quarter when asked.
void SniperOverlay_DrawSpriteRect(const QSprite* sprite, float x0, float y0, float x1, float y1, int32_t isTurned,
                                  uint32_t flags);
// One range trace along the direction from the position (groups and filter
// as given); the hit distance, or a negative value without a hit.
double SniperOverlay_TraceRange(const Real64x3& from, const Real32x3& direction, QTaskEvent filterEvent,
                                void* filter, uint32_t groups);
// The scope's trace: filter event 13 skipping the holder, forest and model groups.
double SniperOverlay_TraceScopeRange(const Real64x3& from, const Real32x3& direction, QTask* holder);
// "label: 100m", "label: 1000+m" (or feet) for a distance in units (negative: no hit).
void SniperOverlay_FormatRange(char* out, size_t size, double distance, int32_t isRoundUp);
// The heading strip with its letters (any may be null) and the tick colour on
// 0..255; letter colour is set to it when isColourLetters.
void SniperOverlay_DrawHeadingStrip(Text* const letters[4], const Real32x3& direction, float fw, float fx, float fy,
                                    float r, float g, float b, int32_t isColourLetters);
// The view direction: the orientation applied to the unit y axis.
Real32x3 SniperOverlay_ViewDirection(const Real32x9& orientation);
// Keeps the view "Weapon_PositionOverlay" gives (context a
// SniperOverlayPosition) in an overlay's own fields; a context without both
// parts changes nothing.
void SniperOverlay_TakePosition(const void* context, Real64x3* position, Real32x9* orientation,
                                Real32x3* direction);
// Builds the context from the orientation and position with the zoom and makes it active.
void SniperOverlay_ActivateView(TransContext* context, const Real32x9& orientation, const Real64x3& position,
                                float zoom);
// The small font of the map computer's shared record, or null.
QSprite* SniperOverlay_GetFont();
