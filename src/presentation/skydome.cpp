#include "presentation/skydome.h"

#include "presentation/rendermode.h"

namespace {
struct SkyDomeModule {
    const SkyDomeLight* ptSun = nullptr;
    SkyDome* ptActive = nullptr;
};
SkyDomeModule SkyDome_t;
}  // namespace

// STAND-IN: the module's registrations replace these bodies; the sun is
// forgotten at either end.
void SkyDome_Open() { SkyDome_t.ptSun = nullptr; }
void SkyDome_Close() { SkyDome_t.ptSun = nullptr; }

// The sun is real: set by the directional-light task, read by light levels.
void SkyDome_SetDirlight(const SkyDomeLight* light) { SkyDome_t.ptSun = light; }
const SkyDomeLight* SkyDome_GetDirlight() { return SkyDome_t.ptSun; }

// STAND-IN: the dome's drawing replaces these records kept for a back end.
SkyDome* SkyDome_New() {
    SkyDome* dome = new SkyDome{};
    SkyDome_t.ptActive = dome;
    return dome;
}
// STAND-IN: see SkyDome_New.
void SkyDome_Delete(SkyDome* dome) {
    if (!dome) return;
    delete dome;
    SkyDome_t.ptActive = nullptr;
}
// STAND-IN: see SkyDome_New.
void SkyDome_SetColour(SkyDome* dome, const Real32x3* top, const Real32x3* middle1, const Real32x3* middle2,
                       const Real32x3* bottom1, const Real32x3* bottom2) {
    dome->vTop = *top;
    dome->vMiddle1 = *middle1;
    dome->vMiddle2 = *middle2;
    dome->vBottom1 = *bottom1;
    dome->vBottom2 = *bottom2;
}
// STAND-IN: see SkyDome_New.
void SkyDome_SetHalfAngle(SkyDome* dome, float angle) { dome->fHalfAngle = angle; }
// STAND-IN: the dome's drawing replaces this; nothing draws without a back end.
void SkyDome_Draw(SkyDome* /*dome*/) {}
// STAND-IN: see SkyDome_New.
SkyDome* SkyDome_GetActive() { return SkyDome_t.ptActive; }
