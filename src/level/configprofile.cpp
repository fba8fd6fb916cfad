/*
 * Keeps one global set of profiles and hands out pointers into it. Each accessor except the
 * by-index one goes through the active index when it is called, so a later change of iActive
 * redirects later calls but not pointers already returned. iActive must stay within 0..15, because
 * it indexes the array unchecked.
 */
#include "level/configprofile.h"

ConfigProfiles Config_tProfiles;

namespace {
PlayerProfile* Active() { return &Config_tProfiles.atProfile[Config_tProfiles.iActive]; }
}  // namespace

PlayerProfile* Config_GetActivePlayerProfile() { return Active(); }

PlayerProfile* Config_GetPlayerProfile(int32_t index) {
    // The bound is the array size, not nProfiles, so a slot beyond the loaded count still yields a
    // pointer.
    if (index < 0 || index >= CONFIG_MAX_PLAYER_PROFILES) return nullptr;
    return &Config_tProfiles.atProfile[index];
}

int32_t Config_GetNumberOfPlayerProfiles() { return Config_tProfiles.nProfiles; }
int32_t Config_GetActivePlayerProfileIndex() { return Config_tProfiles.iActive; }
ConfigGraphicOptions* Config_GetActiveGraphicOptions() { return &Active()->tGraphics; }
ConfigSoundOptions* Config_GetActiveSoundOptions() { return &Active()->tSound; }
int32_t Config_GetActiveDifficultyLevel() { return Active()->eDifficulty; }
void Config_HideInventory(int32_t flag) { Active()->isHideInventory = static_cast<uint8_t>(flag); }
int32_t Config_IsInventoryHidden() { return Active()->isHideInventory; }
float Config_GetSoundEffectsVolume() { return Active()->tSound.fEffectsVolume; }
float Config_GetMusicVolume() { return Active()->tSound.fMusicVolume; }
float Config_GetSpeechVolume() { return Active()->tSound.fSpeechVolume; }
