/*
 * Keeps two separate sets of light state. Per draw: ResetList empties everything; the New*light
 * calls record a point or spot light and push a type<<16|index entry on a 23-entry stack;
 * DeleteLight pops; CreateIndexList copies the current stack into a buffer shared by the whole
 * draw; CreateDirlightList turns such a list into directional lights for one object position.
 * Separately, three directional-light slots and the ambient colour are sent to the active render
 * mode through the "AddLightsource" and "RemoveLightsource" methods that Open registers. These
 * calls only act while drawing.
 */
#include "presentation/lightsource.h"

#include <cmath>

#include "foundation/ldebug.h"
#include "foundation/pc_appcontext.h"
#include "presentation/rendermode.h"

LightsourcePointlight Lightsource_atPointlight[LIGHTSOURCE_MAX_POINTLIGHTS] = {};
LightsourceSpotlight Lightsource_atSpotlight[LIGHTSOURCE_MAX_SPOTLIGHTS] = {};
int32_t Lightsource_nNumPointlights = 0, Lightsource_nNumSpotlights = 0;
int32_t Lightsource_anLightDataStack[LIGHTSOURCE_STACK_SIZE] = {};
int32_t Lightsource_nLightDataStackPos = 0, Lightsource_nIdealLightDataStackPos = 0;
int32_t Lightsource_nLightDataBufferPos = 0;
LightsourceDirlight Lightsource_atDirlight[LIGHTSOURCE_DIRLIGHTS] = {};
LightsourceDirlight Lightsource_atTempDirlight[LIGHTSOURCE_STACK_SIZE] = {};

namespace {

constexpr const char* Lightsource_azMethodName[] = {"AddLightsource", "RemoveLightsource"};

struct LightsourceModule {
    int32_t aeMethod[2] = {-1, -1};
    int32_t anLightDataBuffer[LIGHTSOURCE_BUFFER_SIZE]{};
    uint8_t aisDirlightUsed[LIGHTSOURCE_DIRLIGHTS]{};
};
LightsourceModule Lightsource_t;

// Counts the push; false when it is refused.
bool Push(int32_t entry, int32_t lightsOfKind, int32_t maxOfKind) {
    // The ideal depth counts every push, refused or not, so each later DeleteLight matches its own
    // push.
    ++Lightsource_nIdealLightDataStackPos;
    // For example, with 23 entries stored, the next push makes the ideal depth 24. It is refused,
    // and the real depth stays 23.
    if (lightsOfKind >= maxOfKind || Lightsource_nIdealLightDataStackPos > LIGHTSOURCE_STACK_SIZE) return false;
    Lightsource_anLightDataStack[Lightsource_nLightDataStackPos++] = entry;
    return true;
}

// This is meaningful only for a pointer that IsDirlight has accepted.
int32_t Slot(const LightsourceDirlight* light) { return static_cast<int32_t>(light - Lightsource_atDirlight); }

// Compares addresses against each slot, so a pointer that did not come from NewDirlight is
// rejected.
bool IsDirlight(const LightsourceDirlight* light) {
    for (const LightsourceDirlight& d : Lightsource_atDirlight)
        if (&d == light) return true;
    return false;
}

// method 0 is "AddLightsource" and 1 is "RemoveLightsource", as indexes into aeMethod.
void Tell(int32_t method, int32_t type, void* light, int32_t index) {
    LightsourceRequest request{type, light, index};
    RenderMode_CallActive(Lightsource_t.aeMethod[method], &request);
}

}  // namespace

void Lightsource_Open() {
    RenderMode_NewMethods(Lightsource_azMethodName, Lightsource_t.aeMethod);
    // Opening frees all three directional-light slots.
    for (uint8_t& used : Lightsource_t.aisDirlightUsed) used = 0;
}

void Lightsource_Close() { RenderMode_DeleteMethods(Lightsource_t.aeMethod); }

int32_t Lightsource_GetAddLightsourceRenderModeMethod() { return Lightsource_t.aeMethod[0]; }
int32_t Lightsource_GetRemoveLightsourceRenderModeMethod() { return Lightsource_t.aeMethod[1]; }

// The draw sends no Leave to light objects, so a stack kept from the last
// draw would only fill up: it starts empty with every draw.
void Lightsource_ResetList() {
    Lightsource_nLightDataBufferPos = 0;
    Lightsource_nNumPointlights = 0;
    Lightsource_nNumSpotlights = 0;
    Lightsource_nLightDataStackPos = 0;
    Lightsource_nIdealLightDataStackPos = 0;
}

void Lightsource_NewPointlight(const Real64x3* position, const Real32x3* colour, float radius) {
    // i is both the record's index and the low 16 bits of the stack entry. A refused light writes
    // no record and does not raise the count.
    const int32_t i = Lightsource_nNumPointlights;
    if (!Push(LIGHTSOURCE_TYPE_POINT << 16 | i, i, LIGHTSOURCE_MAX_POINTLIGHTS)) return;
    Lightsource_atPointlight[i] = LightsourcePointlight{*position, *colour, radius};
    ++Lightsource_nNumPointlights;
}

void Lightsource_NewSpotlight(const Real64x3* position, const Real32x3* colour, float radius,
                              const Real32x3* direction, float coneAngle) {
    const int32_t i = Lightsource_nNumSpotlights;
    if (!Push(LIGHTSOURCE_TYPE_SPOT << 16 | i, i, LIGHTSOURCE_MAX_SPOTLIGHTS)) return;
    // The cosine of half the cone is stored so that the cone test compares cosines. For example, a
    // cone angle of pi/2 gives cos(pi/4), about 0.707.
    Lightsource_atSpotlight[i] =
        LightsourceSpotlight{*position, *colour, radius, *direction, std::cos(coneAngle * 0.5f)};
    ++Lightsource_nNumSpotlights;
}

void Lightsource_DeleteLight() {
    if (Lightsource_nIdealLightDataStackPos <= 0) return;  // an unmatched pop leaves the stack alone
    // When both depths are equal, the top entry is a real one and is dropped. When the ideal depth
    // is ahead, the pop only cancels a refused push and the stored entries stay.
    if (Lightsource_nIdealLightDataStackPos == Lightsource_nLightDataStackPos) --Lightsource_nLightDataStackPos;
    --Lightsource_nIdealLightDataStackPos;
}

// Records are never cleared by a pop and the counts only grow within a draw, so the indexes in
// earlier lists stay valid until ResetList.
const int32_t* Lightsource_CreateIndexList(int32_t* count) {
    const int32_t n = Lightsource_nLightDataStackPos;
    // The 2300-entry buffer is shared by every list made during one draw.
    if (Lightsource_nLightDataBufferPos + n > LIGHTSOURCE_BUFFER_SIZE) {
        *count = 0;
        return nullptr;
    }
    // The returned copy stays valid until ResetList rewinds the buffer.
    int32_t* copy = Lightsource_t.anLightDataBuffer + Lightsource_nLightDataBufferPos;
    for (int32_t i = 0; i < n; ++i) copy[i] = Lightsource_anLightDataStack[i];
    Lightsource_nLightDataBufferPos += n;
    *count = n;
    return copy;
}

LightsourceDirlight* Lightsource_CreateDirlightList(int32_t* count, const Real64x3* position, const int32_t* list,
                                                    int32_t length) {
    int32_t n = 0;
    // The output is capped at the 23 temporary slots.
    for (int32_t i = 0; i < length && n < LIGHTSOURCE_STACK_SIZE; ++i) {
        // For example, 0x10003 decodes to type 1 (point) and index 3.
        const int32_t type = list[i] >> 16, index = list[i] & 0xffff;
        const Real64x3* lightPosition;
        float radius;
        if (type == LIGHTSOURCE_TYPE_POINT && index < LIGHTSOURCE_MAX_POINTLIGHTS) {
            lightPosition = &Lightsource_atPointlight[index].vPosition;
            radius = Lightsource_atPointlight[index].fRadius;
        } else if (type == LIGHTSOURCE_TYPE_SPOT && index < LIGHTSOURCE_MAX_SPOTLIGHTS) {
            lightPosition = &Lightsource_atSpotlight[index].vPosition;
            radius = Lightsource_atSpotlight[index].fRadius;
        } else {
            LDebug_Fatal("Invalid lightsource type");
        }
        const Real64x3 v{lightPosition->x - position->x, lightPosition->y - position->y,
                         lightPosition->z - position->z};
        const auto dist = static_cast<float>(Real64x3_FastLen(&v));
        // Lights that do not reach the object are skipped. A NaN distance also fails the test. An
        // object exactly at the light is skipped, which avoids dividing by zero.
        if (!(radius > dist) || dist == 0.0f) continue;
        const Real32x3 vf{static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
        // The temporary array is shared, so the next call overwrites this result.
        LightsourceDirlight& out = Lightsource_atTempDirlight[n];
        float scale;
        if (type == LIGHTSOURCE_TYPE_POINT) {
            // Dividing by dist scales v to length 1 - dist/radius. For example, with radius 100
            // and dist 25, scale = 0.75/25 = 0.03, and the result has length 0.75.
            scale = (1.0f - dist / radius) / dist;
            out.vColour = Lightsource_atPointlight[index].vColour;
        } else {
            const LightsourceSpotlight& s = Lightsource_atSpotlight[index];
            // v points from the object to the light; the beam runs along the
            // spot's direction, so the object is on its axis when they oppose.
            const float c = -(vf.x * s.vDirection.x + vf.y * s.vDirection.y + vf.z * s.vDirection.z) / dist;
            // Objects outside the cone get nothing from this spot.
            if (!(c > s.fCosHalfAngle)) continue;
            // The first factor ramps from 0 at the cone's edge to 1 on the axis. For example, with
            // fCosHalfAngle 0.5 and c 1, it is 0.5/0.5 = 1.
            scale = (c - s.fCosHalfAngle) / (1.0f - s.fCosHalfAngle) * c * (1.0f - dist / radius) / dist;
            out.vColour = s.vColour;
        }
        // The result points from the object toward the light, and its length carries the strength.
        out.vDirection = Real32x3{vf.x * scale, vf.y * scale, vf.z * scale};
        out.vSecondColour = Real32x3{0.0f, 0.0f, 0.0f};
        ++n;
    }
    *count = n;
    return Lightsource_atTempDirlight;
}

LightsourceDirlight* Lightsource_NewDirlight(const Real32x3* direction, const Real32x3* colour,
                                             const Real32x3* secondColour, uint8_t flag1, uint8_t flag2) {
    // Outside a draw context no slot is taken.
    if (!AppContext_IsDraw()) return nullptr;
    for (int32_t i = 0; i < LIGHTSOURCE_DIRLIGHTS; ++i) {
        // The first free slot is taken, and its index goes to the render mode as nIndex.
        if (Lightsource_t.aisDirlightUsed[i]) continue;
        Lightsource_t.aisDirlightUsed[i] = 1;
        LightsourceDirlight* d = &Lightsource_atDirlight[i];
        *d = LightsourceDirlight{*direction, *colour, *secondColour, flag1, flag2};
        Tell(0, LIGHTSOURCE_REQUEST_DIRLIGHT, d, i);
        return d;
    }
    return nullptr;
}

void Lightsource_UpdateDirlight(LightsourceDirlight* light) {
    if (!AppContext_IsDraw() || !IsDirlight(light)) return;
    // After the caller has changed the record, the add request is sent again for the same slot.
    Tell(0, LIGHTSOURCE_REQUEST_DIRLIGHT, light, Slot(light));
}

void Lightsource_DeleteDirlight(LightsourceDirlight* light) {
    if (!AppContext_IsDraw() || !IsDirlight(light)) return;
    // The remove request is sent while the slot is still marked used. The record itself is not
    // cleared.
    Tell(1, LIGHTSOURCE_REQUEST_DIRLIGHT, light, Slot(light));
    Lightsource_t.aisDirlightUsed[Slot(light)] = 0;
}

void Lightsource_SetAmbientlight(Real32x3* colour) {
    // The render mode receives the caller's colour pointer and index 0.
    if (AppContext_IsDraw()) Tell(0, LIGHTSOURCE_REQUEST_AMBIENT, colour, 0);
}
