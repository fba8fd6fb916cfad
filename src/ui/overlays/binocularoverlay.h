// Binocular overlay and the infrared switch; the projections that take an
// explicit transform context; vector text and level meters.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/random.h"
#include "foundation/real.h"
// BinocularOverlay_EnableInfra, the door the weapons and the player call.
#include "presentation/uilink.h"
#include "presentation/transcontext.h"

struct QSprite;
struct Text;

constexpr char BINOCULAROVERLAY_SPRITE[] = "binoculars.spr";
constexpr char BINOCULAROVERLAY_INFRA_SPRITE[] = "infravision.spr";
constexpr int32_t BINOCULAROVERLAY_SLOTS = 10;
constexpr int32_t BINOCULAROVERLAY_METERS = 12;
// Ranging on something at least a metre away pushes the near distance to 0.3 m.
constexpr double BINOCULAROVERLAY_FORCE_RANGE = 4096.0;
constexpr float BINOCULAROVERLAY_FORCED_NEAR = 1228.8f;
// Box animation and slot keeping, milliseconds.
constexpr int32_t BINOCULAROVERLAY_BOX_MS = 250;
constexpr int32_t BINOCULAROVERLAY_KEEP_MS = 3000;

constexpr int32_t VECTORTEXT_GLYPHS = 64;
constexpr int32_t VECTORTEXT_POINTS = 7;

struct VectorTextGlyph {
    Real32x2 atPoint[VECTORTEXT_POINTS];
};

struct VectorText {
    VectorTextGlyph atShown[VECTORTEXT_GLYPHS];
    VectorTextGlyph atStart[VECTORTEXT_GLYPHS];
    VectorTextGlyph atTarget[VECTORTEXT_GLYPHS];
    int32_t nSteps;
    int32_t nStep;
};

struct VUMeter {
    float fLevel;  // 0..1
    float fDecay;  // per update
    int32_t nCountdown;
    int32_t nPeriod;
};

struct BinocularOverlaySlot {
    QTask* ptHuman;  // null: free
    int32_t isDead;
    int32_t isOtherTeam;
    int32_t isHidden;
    int32_t isSeen;
    float fRadius;
    float fDepth;
    int32_t nLastSeen;  // Timer_Read milliseconds
    int32_t nFirstSeen;
    float fScreenX, fScreenY;
};

struct BinocularOverlay {
    QTask tQTask;
    Text* ptRangeText;
    Text* aptCompassLetter[4];  // "W", "N", "E", "S"
    Text* ptSpareText;  // never drawn
    Real32x9 mViewOrientation;
    Real64x3 vViewPosition;
    float fZoom;  // never set: the StatusDisplay path draws with zoom 1
    Real32x3 vViewDirection;
    TransContext tTransContext;
    int32_t nCandidates;
    int32_t nBoxes;
    Random tRandom;
    VectorText tVectorText;
    VUMeter atMeter[BINOCULAROVERLAY_METERS];
    BinocularOverlaySlot atSlot[BINOCULAROVERLAY_SLOTS];
    int32_t isShowDistance;
    double fRange;  // world units; 4,096,000 when the last trace hit nothing
};

void BinocularOverlay_Open();
void BinocularOverlay_Close();
QTaskType BinocularOverlay_GetQTaskType();

int32_t BinocularOverlay_InfraEnabled();
QTask* BinocularOverlay_New(QTask* parent);
void BinocularOverlay_ShowDistance(QTask* overlay, int32_t flag);
// "binoculars.spr" and "infravision.spr" of the game sprite registry; null
// before the module opened.
const QSprite* BinocularOverlay_GetBinoSprite();
const QSprite* BinocularOverlay_GetInfraSprite();
// The near distance the last creation saved.
float BinocularOverlay_GetOldNearClip();

void* BinocularOverlay_CreateHandler(QTask* task, void* context);
void* BinocularOverlay_RunHandler(QTask* task);
void* BinocularOverlay_DeleteHandler(QTask* task);
void* BinocularOverlay_StatusDisplayHandler(QTask* task, void* context);
void* BinocularOverlay_DrawHandler(QTask* task);
void* BinocularOverlay_PositionOverlayHandler(QTask* task, void* context);
void BinocularOverlay_Draw(QTask* task);
void BinocularOverlay_TrackMovement(BinocularOverlay* overlay);
// Slot of the human after registering (-1: not tracked).
int32_t BinocularOverlay_RegisterObservedTask(BinocularOverlay* overlay, QTask* human, float depth, float radius,
                                              float visibility, const Real32x2& screen, int32_t now);

// Projections through the given context. The world and direction forms answer
// whether the point lies in front (the depth is always written).
int32_t TransContext_ProjectWorldPosEx(const TransContext* context, Real32x2* screen, float* depth,
                                       const Real64x3* world);
int32_t TransContext_ProjectDirEx(const TransContext* context, Real32x2* screen, float* depth,
                                  const Real32x3* direction);
void TransContext_ProjectRotatedPosEx(const TransContext* context, Real32x2* screen, const Real32x3* point);
void TransContext_ProjectSizeEx(const TransContext* context, Real32x2* size, const Real32x2* sizeIn, float depth);

void VectorText_Init(VectorText* text, int32_t steps);
void VectorText_SetString(VectorText* text, const char* string);
void VectorText_Update(VectorText* text);
void VectorText_Draw(const VectorText* text, float x, float y, float depth, const Real32x3& colour, float alpha,
                     float charWidth, float charHeight, uint32_t flags);

void VUMeter_Init(VUMeter* meter, int32_t period, float decay);
void VUMeter_Update(VUMeter* meter, Random* random);
void VUMeter_Draw(const VUMeter* meter, float x, float y, float w, float h, int32_t isHorizontal, int32_t isReversed);
