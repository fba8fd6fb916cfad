/*
 * Counts each widget sound and keeps a copy of its name before handing the name to the sound
 * system, so tests can read the count and last name back and reset them.
 */
#include "ui/widgets/widgetsound.h"

#include <cstdio>

#include "presentation/soundsys.h"

namespace {

struct WidgetSoundState {
    int32_t nCount = 0;
    char zLast[32] = "";
};
WidgetSoundState WidgetSound_t;

}  // namespace

void WidgetSound_Play(const char* name) {
    ++WidgetSound_t.nCount;
    std::snprintf(WidgetSound_t.zLast, sizeof WidgetSound_t.zLast, "%s", name ? name : "");
    SoundSys_PlaySimpleSoundFn(name, 0, nullptr);
}
int32_t WidgetSound_GetCount() { return WidgetSound_t.nCount; }
const char* WidgetSound_GetLast() { return WidgetSound_t.zLast; }
void WidgetSound_Reset() { WidgetSound_t = WidgetSoundState{}; }
