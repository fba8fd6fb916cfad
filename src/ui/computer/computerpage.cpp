#include "ui/computer/computerpage.h"

#include <cstdio>

#include "presentation/display.h"
#include "presentation/soundsys.h"
#include "ui/menu/gamescreen.h"
#include "ui/menu/menumanager.h"

namespace {

struct ComputerPageSounds {
    int32_t nCount = 0;
    char zLast[32] = "";
};
ComputerPageSounds ComputerPage_tSounds;

}  // namespace

ComputerPageSize ComputerPage_GetDisplaySize() {
    const DisplayMode* mode = Display_GetActiveMode();
    if (!mode) return {0.0f, 0.0f};
    return {float(mode->nWidth), float(mode->nHeight)};
}

QSprite* ComputerPage_GetFont(const char* name) {
    QTask* screen = GameScreen_GetLive();
    QTask* menu = screen ? GameScreen_GetInGameMenu(screen) : nullptr;
    return menu ? MenuManager_GetFont(menu, name) : nullptr;
}

void ComputerPage_PlaySound(const char* name) {
    ++ComputerPage_tSounds.nCount;
    std::snprintf(ComputerPage_tSounds.zLast, sizeof ComputerPage_tSounds.zLast, "%s", name ? name : "");
    SoundSys_PlaySimpleSoundDefFn(name, 0, nullptr);
}

int32_t ComputerPage_GetSoundCount() { return ComputerPage_tSounds.nCount; }
const char* ComputerPage_GetLastSound() { return ComputerPage_tSounds.zLast; }
void ComputerPage_ResetSounds() { ComputerPage_tSounds = ComputerPageSounds{}; }
