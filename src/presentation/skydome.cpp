#include "presentation/skydome.h"

namespace {
struct SkyDomeModule {
    const SkyDomeLight* ptSun = nullptr;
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
