// Player profiles and the options file "config.qsc": a script of "GO" calls
// that rebuilds the profiles when it runs.
#include "game/config.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include <utility>

#include "foundation/file.h"
#include "foundation/hashtable.h"
#include "foundation/memory.h"
#include "foundation/pc_appcontext.h"
#include "foundation/pc_real.h"
#include "foundation/warninglog.h"
#include "game/game.h"
#include "level/level.h"
#include "level/mission.h"
#include "level/parameterlist.h"
#include "script/qvmasm.h"
#include "script/script.h"
#include "script/scriptcompiler.h"
#include "ui/widgets/listbox.h"
#include "ui/widgets/inputbox.h"
#include "ui/widgets/picturebox.h"
#include "ui/widgets/scrolllistbox.h"
#include "ui/widgets/textbox.h"
#include "ui/menu/menutext.h"

namespace {

// Module state. The count, the active index and the profile slots are references into
// Config_tProfiles, so every write through them lands in the storage other layers read. Only the
// password and the skip flag live here.
struct ConfigState {
    // The profiles live in the level core, which every layer reads.
    int32_t& nProfiles = Config_tProfiles.nProfiles;
    int32_t& iActive = Config_tProfiles.iActive;
    PlayerProfile (&atProfile)[CONFIG_MAX_PLAYER_PROFILES] = Config_tProfiles.atProfile;
    // Content control password as a C string; an empty string means it is off, because
    // IsContentControlPasswordEnabled returns its length.
    char zContentControlPW[CONFIG_PASSWORD_SIZE] = "";
    // A "GOPlayer" line past the capacity was refused: the lines of that
    // profile are dropped until the next "GOPlayer".
    int32_t isSkippingProfile = 0;
};

// The single instance every function in this file reads and writes.
ConfigState Config_tConfig;

constexpr char kSavePath[] = "SESSION:config.qsc";
constexpr char kMissionKeyFormat[] = "Mission:%d";

ScriptValue Zero() { return ScriptValue_Int(0); }
ScriptValue One() { return ScriptValue_Int(1); }
// Null arguments count as zero, so the count checks in the script functions fail quietly instead
// of reading through a null pointer.
int32_t Args(const ScriptArgs* args) { return args ? Script_GetNumArguments(args) : 0; }

// A null source gives an empty string, and snprintf truncates to size-1 characters: with a size of
// 4, "abcdef" becomes "abc".
void CopyText(char* to, size_t size, const char* from) { std::snprintf(to, size, "%s", from ? from : ""); }

// ---- Mission tables ----

void MissionKey(char* key, size_t size, int32_t missionID) { std::snprintf(key, size, kMissionKeyFormat, missionID); }

// The user pointer is a pair of a value array and its fill count, and each call appends one value.
// The array is sized from the table's count, so every entry fits.
void CollectEntry(QHashTable*, const void*, void* value, void* user) {
    auto* list = static_cast<std::pair<void**, int32_t>*>(user);
    list->first[list->second++] = value;
}

// Values are gathered first, the table is emptied, and only then are they freed, so the table
// never holds a freed pointer. The pointer is nulled at the end, so a second call does nothing.
void FreeMissionTable(PlayerProfile* p) {
    if (!p->ptMissionTable) return;
    const int32_t n = QHashTable_GetCount(p->ptMissionTable);
    if (n > 0) {
        auto** values = static_cast<void**>(Mem_Alloc(sizeof(void*) * static_cast<size_t>(n)));
        std::pair<void**, int32_t> list{values, 0};
        QHashTable_Map(p->ptMissionTable, CollectEntry, &list);
        QHashTable_Empty(p->ptMissionTable);
        for (int32_t i = 0; i < list.second; ++i) Mem_DeAlloc(values[i]);
        Mem_DeAlloc(values);
    }
    QHashTable_Delete(p->ptMissionTable);
    p->ptMissionTable = nullptr;
}

// Every slot's table: slots beyond the count may still own one.
void FreeAllMissionTables() {
    for (PlayerProfile& p : Config_tConfig.atProfile) FreeMissionTable(&p);
}

void NewMissionTable(PlayerProfile* p) {
    FreeMissionTable(p);
    // Any old table and its entries are freed first, so a profile never ends up with two tables.
    p->ptMissionTable = QHashTable_New(CONFIG_MISSION_TABLE_BUCKETS, 1, 1);
}

// Stores the entry under its mission's key; an earlier entry of the mission is replaced.
void AddMissionEntry(PlayerProfile* p, MissionStatsEntry* entry) {
    // A profile without a table gets one here, created lazily.
    if (!p->ptMissionTable) p->ptMissionTable = QHashTable_New(CONFIG_MISSION_TABLE_BUCKETS, 1, 1);
    char key[32];
    // Mission 7 gives the key "Mission:7". 32 bytes hold the longest key any int32 can produce.
    MissionKey(key, sizeof key, entry->tStats.iMissionID);
    // The table owns its entries, so a replaced entry is freed here.
    if (void* old = QHashTable_GetElement(p->ptMissionTable, key)) {
        QHashTable_RemoveElement(p->ptMissionTable, key);
        Mem_DeAlloc(old);
    }
    QHashTable_AddElement(p->ptMissionTable, key, entry);
}

// The entry is zeroed, so a new entry's score settings start at zero when
// Config_UpdateMissionStats is given none.
MissionStatsEntry* NewMissionEntry() {
    auto* e = static_cast<MissionStatsEntry*>(Mem_Alloc(sizeof(MissionStatsEntry)));
    std::memset(e, 0, sizeof *e);
    return e;
}

// ---- Profiles ----

PlayerProfile* Active() { return &Config_tConfig.atProfile[Config_tConfig.iActive]; }

// The profile the options file is building; null before the first "GOPlayer"
// and while a refused profile's lines are skipped.
PlayerProfile* Building() {
    if (Config_tConfig.isSkippingProfile) return nullptr;
    return Config_GetPlayerProfileBeingProcessed();
}

// The match ignores case: "USA" gives 1 and "germany" gives 2, up to "Italy" giving 5. A null or
// unknown country gives 0.
int32_t LanguageFromCountry(const char* country) {
    const char* const countries[] = {"USA", "Germany", "France", "Spain", "Italy"};
    for (int32_t i = 0; i < 5; ++i)
        if (country && strcasecmp(country, countries[i]) == 0) return i + 1;
    return 0;
}

// Valid values run from 0 up to the count minus one; anything else is refused wherever these are
// used.
bool IsDifficulty(int32_t d) { return d >= 0 && d < CONFIG_NUM_DIFFICULTIES; }
bool IsLanguage(int32_t l) { return l >= 0 && l < CONFIG_NUM_LANGUAGES; }

// Reads a name argument (31 characters at most).
void ReadName(ScriptArgs* args, int32_t index, char* name) {
    Script_EvalArgString(args, index, name, CONFIG_PLAYER_NAME_SIZE);
}

// ---- The options file's functions ----

ScriptValue GOVersion(ScriptContext, ScriptArgs* args) {
    // The break is turned on only when there is exactly one argument and the file's version is
    // below CONFIG_OPTIONS_FILE_VERSION; otherwise it is turned off. A saved file follows this
    // line with a BreakScript() call, and if the script stops before GOComplete, Config_Load falls
    // back to the defaults.
    if (Args(args) == 1) Script_EnableBreak(Script_EvalArgInt(args, 0) < CONFIG_OPTIONS_FILE_VERSION ? 1 : 0);
    return Zero();
}

ScriptValue GOStart(ScriptContext, ScriptArgs* args) {
    // Every slot's table is freed, not just the counted ones, because slots past the count may
    // still own a table.
    FreeAllMissionTables();
    Config_tConfig.nProfiles = 0;
    Config_tConfig.isSkippingProfile = 0;
    // Checked against the profiles once the whole file has run.
    Config_tConfig.iActive = Script_EvalArgInt(args, 0);
    return Zero();
}

ScriptValue GOContentControlPW(ScriptContext, ScriptArgs* args) {
    // The password is truncated to the buffer size.
    Script_EvalArgString(args, 0, Config_tConfig.zContentControlPW, CONFIG_PASSWORD_SIZE);
    return Zero();
}

ScriptValue GOPlayer(ScriptContext, ScriptArgs* args) {
    ConfigState& c = Config_tConfig;
    // Once the capacity is reached, each further "GOPlayer" sets the skip flag. That makes
    // Building() return null, so the refused profile's lines change nothing.
    if (c.nProfiles >= CONFIG_MAX_PLAYER_PROFILES) {
        WarningLog_Warning("Options file: more than %d player profiles; the rest are ignored.",
                           CONFIG_MAX_PLAYER_PROFILES);
        c.isSkippingProfile = 1;
        return Zero();
    }
    c.isSkippingProfile = 0;
    // The next slot is claimed. Only the bindings, the active missions, the table and the name are
    // reset here; every other field keeps the slot's earlier values until the file's own lines set
    // them.
    PlayerProfile* p = &c.atProfile[c.nProfiles++];
    p->nRemapButtons = 0;
    // Every difficulty starts at the game's default mission.
    for (int32_t& m : p->aiActiveMission) m = Game_GetDefaultMissionID();
    NewMissionTable(p);
    ReadName(args, 0, p->zName);
    return Zero();
}

ScriptValue GOActiveMission(ScriptContext, ScriptArgs* args) {
    PlayerProfile* p = Building();
    const int32_t difficulty = Script_EvalArgInt(args, 0);
    const int32_t index = Script_EvalArgInt(args, 1);
    // A missing profile or an out-of-range difficulty drops the line without a warning. The
    // mission index itself is not checked here.
    if (p && IsDifficulty(difficulty)) p->aiActiveMission[difficulty] = index;
    return Zero();
}

ScriptValue GOInMouInv(ScriptContext, ScriptArgs* args) {
    const int32_t v = Script_EvalArgInt(args, 0);
    // The argument is evaluated before the profile is checked, so it is still read while a refused
    // profile is being skipped. The same holds for the setters below.
    if (PlayerProfile* p = Building()) p->iMouseLookNormal = v;
    return Zero();
}

ScriptValue GOInMouSens(ScriptContext, ScriptArgs* args) {
    const double v = Script_EvalArgFloat(args, 0);
    if (PlayerProfile* p = Building()) p->fMouseSensitivity = static_cast<float>(v);
    return Zero();
}

ScriptValue GOInRemap(ScriptContext, ScriptArgs* args) {
    const int32_t action = Script_EvalArgInt(args, 0);
    const int32_t device = Script_EvalArgInt(args, 1);
    const int32_t source = Script_EvalArgInt(args, 2);
    PlayerProfile* p = Building();
    // "QuickSave" is -1: its bindings are dropped.
    if (!p || action < 0) return Zero();
    if (action >= CONFIG_NUM_ACTIONS) {
        WarningLog_Warning("Options file: binding of action %d refused (actions are 0..%d).", action,
                           CONFIG_NUM_ACTIONS - 1);
        return Zero();
    }
    if (p->nRemapButtons >= CONFIG_MAX_REMAP_BUTTONS) {
        WarningLog_Warning("Options file: profile \"%s\" has more than %d bindings; the rest are ignored.", p->zName,
                           CONFIG_MAX_REMAP_BUTTONS);
        return Zero();
    }
    // The 64-bit action mask is split into two words. For example, 0x100000002 gives low 2 and
    // high 1.
    const uint64_t mask = Config_GetActionInputButton(action);
    RemapButton b;
    b.uiButtonLow = static_cast<uint32_t>(mask);
    b.uiButtonHigh = static_cast<uint32_t>(mask >> 32);
    b.eDevice = device;
    // Only the code bits are kept. WriteBinding rebuilds the full source code as the device
    // shifted by CONFIG_INPUT_DEVICE_SHIFT, ORed with these bits.
    b.iCode = static_cast<int32_t>(static_cast<uint32_t>(source) & CONFIG_INPUT_CODE_MASK);
    // A binding that Config_IsRemapButtonFree refuses is dropped without a warning.
    if (Config_IsRemapButtonFree(p->atRemapButton, p->nRemapButtons, &b)) p->atRemapButton[p->nRemapButtons++] = b;
    return Zero();
}

ScriptValue GOGfxDisp(ScriptContext, ScriptArgs* args) {
    int32_t width = Script_EvalArgInt(args, 0);
    int32_t height = Script_EvalArgInt(args, 1);
    const int32_t depth = Script_EvalArgInt(args, 2);
    // Without drawing, the size is forced to 640x480, whatever the file says; the depth is kept
    // from the file.
    if (!AppContext_IsDraw()) {
        width = 640;
        height = 480;
    }
    if (PlayerProfile* p = Building()) {
        p->tGraphics.nDisplayWidth = width;
        p->tGraphics.nDisplayHeight = height;
        p->tGraphics.nDisplayDepth = depth;
    }
    return Zero();
}

ScriptValue GOGfxDevice(ScriptContext, ScriptArgs* args) {
    char name[CONFIG_DEVICE_TEXT_SIZE];
    // The name is read into a buffer of the device text size, then copied into the profile field,
    // truncated to that field's size.
    Script_EvalArgString(args, 0, name, sizeof name);
    if (PlayerProfile* p = Building()) CopyText(p->tGraphics.zDisplayDeviceName, sizeof p->tGraphics.zDisplayDeviceName, name);
    return Zero();
}

// A profile field set from the first argument read as a real.
template <float ConfigGraphicOptions::*Field>
ScriptValue GOGraphicsReal(ScriptContext, ScriptArgs* args) {
    // One function serves several float fields of the graphics options. The member pointer picks
    // the field, and each table entry below instantiates it once.
    const double v = Script_EvalArgFloat(args, 0);
    if (PlayerProfile* p = Building()) p->tGraphics.*Field = static_cast<float>(v);
    return Zero();
}

ScriptValue GoGfxCrossHairColour(ScriptContext, ScriptArgs* args) {
    float rgb[3];
    // Arguments 0, 1 and 2 become colour components 0, 1 and 2. All three are read before the
    // profile is checked.
    for (int32_t i = 0; i < 3; ++i) rgb[i] = static_cast<float>(Script_EvalArgFloat(args, i));
    if (PlayerProfile* p = Building()) std::memcpy(p->tGraphics.afCrossHairColour, rgb, sizeof rgb);
    return Zero();
}

ScriptValue GOGfxForceSoftwareVP(ScriptContext, ScriptArgs* args) {
    const int32_t v = Script_EvalArgInt(args, 0);
    if (PlayerProfile* p = Building()) p->tGraphics.isForceSoftwareVP = static_cast<uint8_t>(v);
    return Zero();
}

ScriptValue GOGameLang(ScriptContext, ScriptArgs* args) {
    const int32_t v = Script_EvalArgInt(args, 0);
    PlayerProfile* p = Building();
    // An out-of-range language is warned about and leaves the old value. With no profile being
    // built there is no warning at all.
    if (p && !IsLanguage(v))
        WarningLog_Warning("Options file: language %d refused (languages are 0..%d).", v, CONFIG_NUM_LANGUAGES - 1);
    else if (p)
        p->eLanguage = v;
    return Zero();
}

ScriptValue GOGameDiff(ScriptContext, ScriptArgs* args) {
    const int32_t v = Script_EvalArgInt(args, 0);
    PlayerProfile* p = Building();
    if (p && !IsDifficulty(v))
        WarningLog_Warning("Options file: difficulty %d refused (difficulties are 0..%d).", v,
                           CONFIG_NUM_DIFFICULTIES - 1);
    else if (p)
        p->eDifficulty = v;
    return Zero();
}

ScriptValue GOIsBlood(ScriptContext, ScriptArgs* args) {
    const int32_t v = Script_EvalArgInt(args, 0);
    if (PlayerProfile* p = Building()) p->isBlood = static_cast<uint8_t>(v);
    return Zero();
}

ScriptValue GOGameIsHideInventory(ScriptContext, ScriptArgs* args) {
    const int32_t v = Script_EvalArgInt(args, 0);
    // The value is stored as 0 or 1: an argument of 5 stores 1.
    if (PlayerProfile* p = Building()) p->isHideInventory = v != 0 ? 1 : 0;
    return Zero();
}

// "on, volume" pairs of the sound block.
template <uint8_t ConfigSoundOptions::*On, float ConfigSoundOptions::*Volume>
ScriptValue GOSound(ScriptContext, ScriptArgs* args) {
    // Each instantiation ties one on flag to its volume. kFileFunctions uses it for the speech,
    // music and effects pairs.
    const int32_t on = Script_EvalArgInt(args, 0);
    const double volume = Script_EvalArgFloat(args, 1);
    if (PlayerProfile* p = Building()) {
        p->tSound.*On = static_cast<uint8_t>(on);
        p->tSound.*Volume = static_cast<float>(volume);
    }
    return Zero();
}

ScriptValue GO3DSoundProvider(ScriptContext, ScriptArgs* args) {
    const int32_t v = Script_EvalArgInt(args, 0);
    if (PlayerProfile* p = Building()) p->tSound.i3DSoundProvider = v;
    return Zero();
}

ScriptValue GOSpeakerSetup(ScriptContext, ScriptArgs* args) {
    const int32_t v = Script_EvalArgInt(args, 0);
    if (PlayerProfile* p = Building()) p->tSound.eSpeakerSetup = v;
    return Zero();
}

// Arguments 0..9 in the writer's order of the statistics words.
int32_t MissionStats::*const kStatsFileOrder[10] = {
    &MissionStats::iMissionID, &MissionStats::eGameDifficulty, &MissionStats::nGameLoads,
    &MissionStats::nHealth,    &MissionStats::nHits,           &MissionStats::nKills,
    &MissionStats::nShots,     &MissionStats::nSpotted,        &MissionStats::nTime,
    &MissionStats::nTimesAlarmTriggered};

// The function is registered with a variable count, so the exact count
// CONFIG_MISSION_STATS_ARGUMENTS is checked here, and a line with any other count is ignored.
ScriptValue GOPlayerMissionStats(ScriptContext, ScriptArgs* args) {
    PlayerProfile* p = Building();
    if (!p || Args(args) != CONFIG_MISSION_STATS_ARGUMENTS) return Zero();
    MissionStatsEntry* e = NewMissionEntry();
    // The ten integers are stored in kStatsFileOrder order, the same order WriteMissionStats
    // prints them.
    for (int32_t i = 0; i < 10; ++i) e->tStats.*kStatsFileOrder[i] = Script_EvalArgInt(args, i);
    for (int32_t i = 0; i < MISSIONSCORESETTINGS_NUM_REQUIREMENTS; ++i)
        e->tScoreSettings.afRequirement[i] = static_cast<float>(Script_EvalArgFloat(args, 10 + i));
    // A second line for the same mission replaces the earlier entry.
    AddMissionEntry(p, e);
    return Zero();
}

ScriptValue GOComplete(ScriptContext context, ScriptArgs*) {
    // The context is the address of Config_Load's local isComplete, so reaching this call marks
    // the file as having run to its end.
    if (context) *reinterpret_cast<int32_t*>(context) = 1;
    return Zero();
}

// ---- Menu functions ----

ScriptValue LoadConfig(ScriptContext, ScriptArgs*) {
    Config_Load(kSavePath);
    return Zero();
}
ScriptValue SaveConfig(ScriptContext, ScriptArgs*) {
    Config_Save(kSavePath);
    return Zero();
}
ScriptValue FillPlayerProfileListBox(ScriptContext, ScriptArgs*) {
    // Each item's value is the profile's index.
    for (int32_t i = 0; i < Config_tConfig.nProfiles; ++i) ListBox_AddItem(Config_tConfig.atProfile[i].zName, i);
    return Zero();
}
ScriptValue GetActivePlayerProfileIndex(ScriptContext, ScriptArgs*) { return ScriptValue_Int(Config_tConfig.iActive); }
ScriptValue SetActivePlayerProfileIndex(ScriptContext, ScriptArgs* args) {
    // A refused index only logs a warning in Config_SetActivePlayerProfileIndex, and the script
    // still gets 1.
    Config_SetActivePlayerProfileIndex(Script_EvalArgInt(args, 0));
    return One();
}
ScriptValue GetNumberOfPlayerProfiles(ScriptContext, ScriptArgs*) { return ScriptValue_Int(Config_tConfig.nProfiles); }
ScriptValue CreateNewPlayerProfile(ScriptContext, ScriptArgs* args) {
    char name[CONFIG_PLAYER_NAME_SIZE];
    ReadName(args, 0, name);
    return ScriptValue_Int(Config_CreateNewPlayerProfile(name, Script_EvalArgInt(args, 1)));
}
ScriptValue DeletePlayerProfile(ScriptContext, ScriptArgs* args) {
    return ScriptValue_Int(Config_DeletePlayerProfile(Script_EvalArgInt(args, 0)));
}
ScriptValue PlayerGetActiveMission(ScriptContext, ScriptArgs* args) {
    const int32_t index = Script_EvalArgInt(args, 0);
    // Returns -1 for an index outside the profiles, or when the profile's active mission index has
    // no list item. Otherwise it returns that item's mission ID.
    if (index < 0 || index >= Config_tConfig.nProfiles) return ScriptValue_Int(-1);
    const MissionListItem* item = Mission_GetMissionListItemFromIndex(Config_GetActiveMissionFromPlayerProfile(index));
    return ScriptValue_Int(item ? item->nMissionID : -1);
}

// The campaign from its first mission up to the active profile's own.
template <typename Add>
void ForEachReachedMission(Add add) {
    // With no profiles the last index is -1, so nothing is added. Otherwise it is the active
    // profile's mission index at its difficulty.
    const int32_t last = Config_tConfig.nProfiles > 0 ? Config_GetActiveMission() : -1;
    int32_t i = 0;
    // Items without a mission still count toward the index. With last at 2, list items 0, 1 and 2
    // are visited.
    for (MissionListItem* item = Mission_GetMissionListItemFromIndex(0); item && i <= last;
         item = Mission_GetNextMissionList(item), ++i)
        if (item->ptMission) add(item->ptMission);
}
ScriptValue FillMissionSelectionBox(ScriptContext, ScriptArgs*) {
    ForEachReachedMission([](const Mission* m) { ScrollListBox_AddItem(m->zName, m->nID); });
    return Zero();
}
ScriptValue FillMissionPictureBox(ScriptContext, ScriptArgs*) {
    ForEachReachedMission([](const Mission* m) { PictureBox_AddItem(m->zPicture, m->nID); });
    return Zero();
}
ScriptValue FillMissionTextBox(ScriptContext, ScriptArgs*) {
    ForEachReachedMission([](const Mission* m) { TextBox_AddItem(m->zDescription, m->nID); });
    return Zero();
}
ScriptValue FillDifficultyLevelListBox(ScriptContext, ScriptArgs*) {
    const char* const keys[] = {"Easy", "Medium", "Hard"};
    // The item values 0, 1 and 2 are the difficulty numbers.
    for (int32_t i = 0; i < 3; ++i) ListBox_AddItem(Config_GetLocalizedString(keys[i]), i);
    return Zero();
}
ScriptValue GetActiveDifficultyLevel(ScriptContext, ScriptArgs*) { return ScriptValue_Int(Active()->eDifficulty); }
ScriptValue SetActiveDifficultyLevel(ScriptContext, ScriptArgs* args) {
    // The call is ignored unless it has exactly one argument.
    if (Args(args) != 1) return Zero();
    const int32_t d = Script_EvalArgInt(args, 0);
    if (!IsDifficulty(d))
        WarningLog_Warning("Config_SetActiveDifficultyLevel: difficulty %d refused (difficulties are 0..%d).", d,
                           CONFIG_NUM_DIFFICULTIES - 1);
    else
        Active()->eDifficulty = d;
    return Zero();
}
ScriptValue GetNumberOfLanguages(ScriptContext, ScriptArgs*) { return ScriptValue_Int(CONFIG_NUM_LANGUAGES); }
ScriptValue GetLanguageName(ScriptContext, ScriptArgs* args) {
    const int32_t l = Script_EvalArgInt(args, 0);
    if (!IsLanguage(l)) return Zero();
    // Menu text slot l receives the localized name of language l.
    MenuText_SetText(l, Config_GetLocalizedString(Config_azGameLanguage[l]));
    return One();
}
// "Invert" is the opposite of iMouseLookNormal: a stored 0 reads as inverted (1).
ScriptValue GetInvertMouse(ScriptContext, ScriptArgs*) { return ScriptValue_Int(Active()->iMouseLookNormal == 0 ? 1 : 0); }
ScriptValue SetInvertMouse(ScriptContext, ScriptArgs* args) {
    // The argument is compared as a real. 0.0 stores iMouseLookNormal 1 (not inverted), and any
    // other value stores 0.
    Active()->iMouseLookNormal = Script_EvalArgFloat(args, 0) == 0.0 ? 1 : 0;
    return Zero();
}
ScriptValue GetMouseSensitivity(ScriptContext, ScriptArgs*) { return ScriptValue_Real(Active()->fMouseSensitivity); }
ScriptValue SetMouseSensitivity(ScriptContext, ScriptArgs* args) {
    Active()->fMouseSensitivity = static_cast<float>(Script_EvalArgFloat(args, 0));
    return Zero();
}
ScriptValue GetBloodEnabled(ScriptContext, ScriptArgs*) { return ScriptValue_Int(Active()->isBlood); }
ScriptValue SetBloodEnabled(ScriptContext, ScriptArgs* args) {
    // The real is converted by Script_RealToInt, then narrowed to a byte.
    Active()->isBlood = static_cast<uint8_t>(Script_RealToInt(Script_EvalArgFloat(args, 0)));
    return Zero();
}

// Each instantiation reads one sound flag of the active profile; the member pointer is chosen in
// kMenuFunctions. The three templates below work the same way.
template <uint8_t ConfigSoundOptions::*Flag>
ScriptValue GetSoundFlag(ScriptContext, ScriptArgs*) {
    return ScriptValue_Int(Active()->tSound.*Flag);
}
template <uint8_t ConfigSoundOptions::*Flag>
ScriptValue SetSoundFlag(ScriptContext, ScriptArgs* args) {
    Active()->tSound.*Flag = static_cast<uint8_t>(Script_EvalArgInt(args, 0));
    return Zero();
}
template <float ConfigSoundOptions::*Volume>
ScriptValue GetSoundVolume(ScriptContext, ScriptArgs*) {
    return ScriptValue_Real(Active()->tSound.*Volume);
}
template <float ConfigSoundOptions::*Volume>
ScriptValue SetSoundVolume(ScriptContext, ScriptArgs* args) {
    Active()->tSound.*Volume = static_cast<float>(Script_EvalArgFloat(args, 0));
    return Zero();
}

ScriptValue FillSpeakerSetupListBox(ScriptContext, ScriptArgs*) {
    const struct {
        const char* zKey;
        int32_t nSetup;
    } items[] = {{"2 Speakers", 0}, {"4 Speakers", 2}, {"Headphones", 1}, {"Dolby 5.1", 3}, {"Dolby 7.1", 4}};
    for (const auto& i : items) ListBox_AddItem(Config_GetLocalizedString(i.zKey), i.nSetup);
    return Zero();
}
ScriptValue GetActiveSpeakerSetup(ScriptContext, ScriptArgs*) { return ScriptValue_Int(Active()->tSound.eSpeakerSetup); }
ScriptValue SetActiveSpeakerSetup(ScriptContext, ScriptArgs* args) {
    // Only exactly one argument is accepted, and the value is not range-checked.
    if (Args(args) == 1) Active()->tSound.eSpeakerSetup = Script_EvalArgInt(args, 0);
    return Zero();
}
ScriptValue Fill3DProviderScrollListBox(ScriptContext, ScriptArgs*) { return Zero(); }
ScriptValue GetActive3DProvider(ScriptContext, ScriptArgs*) { return ScriptValue_Int(Active()->tSound.i3DSoundProvider); }
ScriptValue SetActive3DProvider(ScriptContext, ScriptArgs* args) {
    if (Args(args) == 1) {
        Script_EvalArgInt(args, 0);
        Active()->tSound.i3DSoundProvider = 0;
    }
    return Zero();
}
ScriptValue SetContentControlPassword(ScriptContext, ScriptArgs* args) {
    // The same buffer GOContentControlPW fills, so the next Config_Save writes the new password.
    Script_EvalArgString(args, 0, Config_tConfig.zContentControlPW, CONFIG_PASSWORD_SIZE);
    return Zero();
}
ScriptValue GetContentControlPassword(ScriptContext, ScriptArgs*) {
    InputBox_SetString(Config_tConfig.zContentControlPW);
    return Zero();
}
ScriptValue VerifyContentControlPassword(ScriptContext, ScriptArgs* args) {
    char text[256];
    Script_EvalArgString(args, 0, text, sizeof text);
    // The match is exact and case-sensitive. Input is truncated to 255 characters before the
    // compare.
    return ScriptValue_Int(std::strcmp(text, Config_tConfig.zContentControlPW) == 0 ? 1 : 0);
}
ScriptValue IsContentControlPasswordEnabled(ScriptContext, ScriptArgs*) {
    // The length doubles as the flag: any non-empty password reads as enabled.
    return ScriptValue_Int(static_cast<int32_t>(std::strlen(Config_tConfig.zContentControlPW)));
}
ScriptValue IsGermany(ScriptContext, ScriptArgs*) { return Zero(); }
ScriptValue TestFillListBox(ScriptContext, ScriptArgs*) {
    char text[16];
    // Adds items "Item_1" to "Item_10", with values 1 to 10.
    for (int32_t i = 1; i <= 10; ++i) {
        std::snprintf(text, sizeof text, "Item_%d", i);
        ScrollListBox_AddItem(text, i);
    }
    return One();
}
ScriptValue DefineGameOptions(ScriptContext, ScriptArgs*) { return Zero(); }

// Each entry is a name, a function and an argument count for the options file's script; -1 marks a
// count the function checks itself. Config_Open registers every entry, and Config_Close removes
// them.
const ScriptExport kFileFunctions[] = {
    {"GOVersion", GOVersion, -1},
    {"GOStart", GOStart, 1},
    {"GOContentControlPW", GOContentControlPW, 1},
    {"GOPlayer", GOPlayer, 1},
    {"GOActiveMission", GOActiveMission, 2},
    {"GOInMouInv", GOInMouInv, 1},
    {"GOInMouSens", GOInMouSens, 1},
    {"GOInRemap", GOInRemap, 3},
    {"GOGfxDisp", GOGfxDisp, 3},
    {"GOGfxDevice", GOGfxDevice, 1},
    {"GOGfxGamma", GOGraphicsReal<&ConfigGraphicOptions::fGamma>, 1},
    {"GOGfxCrossHairAlpha", GOGraphicsReal<&ConfigGraphicOptions::fCrossHairAlpha>, 1},
    {"GoGfxCrossHairThickness", GOGraphicsReal<&ConfigGraphicOptions::fCrossHairThickness>, 1},
    {"GoGfxCrossHairColour", GoGfxCrossHairColour, 3},
    {"GOGfxForceSoftwareVP", GOGfxForceSoftwareVP, 1},
    {"GOGameLang", GOGameLang, 1},
    {"GOGameDiff", GOGameDiff, 1},
    {"GOIsBlood", GOIsBlood, 1},
    {"GOGameIsHideInventory", GOGameIsHideInventory, 1},
    {"GOSoundSpeech", GOSound<&ConfigSoundOptions::isSpeechOn, &ConfigSoundOptions::fSpeechVolume>, 2},
    {"GOSoundMusic", GOSound<&ConfigSoundOptions::isMusicOn, &ConfigSoundOptions::fMusicVolume>, 2},
    {"GOSoundFX", GOSound<&ConfigSoundOptions::isEffectsOn, &ConfigSoundOptions::fEffectsVolume>, 2},
    {"GO3DSoundProvider", GO3DSoundProvider, 1},
    {"GOSpeakerSetup", GOSpeakerSetup, 1},
    {"GOPlayerMissionStats", GOPlayerMissionStats, -1},
};

// The menu scripts' functions, registered and removed together with kFileFunctions.
const ScriptExport kMenuFunctions[] = {
    {"Config_LoadConfig", LoadConfig, 0},
    {"Config_SaveConfig", SaveConfig, 0},
    {"Config_FillPlayerProfileListBox", FillPlayerProfileListBox, 0},
    {"Config_GetActivePlayerProfileIndex", GetActivePlayerProfileIndex, 0},
    {"Config_SetActivePlayerProfileIndex", SetActivePlayerProfileIndex, 1},
    {"Config_GetNumberOfPlayerProfiles", GetNumberOfPlayerProfiles, 1},
    {"Config_CreateNewPlayerProfile", CreateNewPlayerProfile, 2},
    {"Config_DeletePlayerProfile", DeletePlayerProfile, 1},
    {"Config_PlayerGetActiveMission", PlayerGetActiveMission, 1},
    {"Config_FillMissionSelectionBox", FillMissionSelectionBox, 0},
    {"Config_FillMissionPictureBox", FillMissionPictureBox, 0},
    {"Config_FillMissionTextBox", FillMissionTextBox, 0},
    {"Config_FillDifficultyLevelListBox", FillDifficultyLevelListBox, 0},
    {"Config_GetActiveDifficultyLevel", GetActiveDifficultyLevel, 0},
    {"Config_SetActiveDifficultyLevel", SetActiveDifficultyLevel, -1},
    {"Config_GetNumberOfLanguages", GetNumberOfLanguages, 0},
    {"Config_GetLanguageName", GetLanguageName, 1},
    {"Config_GameOptionsInputGetInvertMouse", GetInvertMouse, 0},
    {"Config_GameOptionsInputSetInvertMouse", SetInvertMouse, 1},
    {"Config_GameOptionsInputGetMouseSensitivity", GetMouseSensitivity, 0},
    {"Config_GameOptionsInputSetMouseSensitivity", SetMouseSensitivity, 1},
    {"Config_GameOptionsInputGetBloodEnabled", GetBloodEnabled, 0},
    {"Config_GameOptionsInputSetBloodEnabled", SetBloodEnabled, 1},
    {"Config_SoundOptionsGetSoundsEffects", GetSoundFlag<&ConfigSoundOptions::isEffectsOn>, 0},
    {"Config_SoundOptionsSetSoundsEffects", SetSoundFlag<&ConfigSoundOptions::isEffectsOn>, 1},
    {"Config_SoundOptionsGetSoundsEffectsVolume", GetSoundVolume<&ConfigSoundOptions::fEffectsVolume>, 0},
    {"Config_SoundOptionsSetSoundsEffectsVolume", SetSoundVolume<&ConfigSoundOptions::fEffectsVolume>, 1},
    {"Config_SoundOptionsGetMusic", GetSoundFlag<&ConfigSoundOptions::isMusicOn>, 0},
    {"Config_SoundOptionsSetMusic", SetSoundFlag<&ConfigSoundOptions::isMusicOn>, 1},
    {"Config_SoundOptionsGetMusicVolume", GetSoundVolume<&ConfigSoundOptions::fMusicVolume>, 0},
    {"Config_SoundOptionsSetMusicVolume", SetSoundVolume<&ConfigSoundOptions::fMusicVolume>, 1},
    {"Config_SoundOptionsGetSpeech", GetSoundFlag<&ConfigSoundOptions::isSpeechOn>, 0},
    {"Config_SoundOptionsSetSpeech", SetSoundFlag<&ConfigSoundOptions::isSpeechOn>, 1},
    {"Config_SoundOptionsGetSpeechVolume", GetSoundVolume<&ConfigSoundOptions::fSpeechVolume>, 0},
    {"Config_SoundOptionsSetSpeechVolume", SetSoundVolume<&ConfigSoundOptions::fSpeechVolume>, 1},
    {"Config_SoundOptionsGetReverseStereo", GetSoundFlag<&ConfigSoundOptions::isReverseStereo>, 0},
    {"Config_SoundOptionsSetReverseStereo", SetSoundFlag<&ConfigSoundOptions::isReverseStereo>, 1},
    {"Config_FillSpeakerSetupListBox", FillSpeakerSetupListBox, 0},
    {"Config_GetActiveSpeakerSetup", GetActiveSpeakerSetup, 0},
    {"Config_SetActiveSpeakerSetup", SetActiveSpeakerSetup, -1},
    {"Config_Fill3DProviderScrollListBox", Fill3DProviderScrollListBox, 0},
    {"Config_GetActive3DProvider", GetActive3DProvider, 0},
    {"Config_SetActive3DProvider", SetActive3DProvider, -1},
    {"Config_SetContentControlPassword", SetContentControlPassword, 1},
    {"Config_GetContentControlPassword", GetContentControlPassword, 0},
    {"Config_VerifyContentControlPassword", VerifyContentControlPassword, 1},
    {"Config_IsContentControlPasswordEnabled", IsContentControlPasswordEnabled, 0},
    {"Config_IsGermany", IsGermany, 0},
    {"Config_TestFillListBox", TestFillListBox, 1},
    {"DefineGameOptions", DefineGameOptions, 1},
};

// ---- Writing the options file ----

// Lines written through one checked stream: a failed write or a line that
// does not fit spoils the whole file.
struct Writer {
    // The stream's file, which Config_Save closes after the last line.
    File* ptFile;
    // The bytes handed to the stream. After closing, this must equal the file's size on disk.
    int64_t nBytes = 0;
    // Goes false at the first failure and never comes back.
    bool isOk = true;

    void Text(const char* text, size_t n) {
        // After a failure nothing more is written and nothing more is counted.
        if (!isOk) return;
        // File_Write must return 1; any other result marks the stream as failed.
        if (n > 0 && File_Write(ptFile, text, static_cast<int32_t>(n)) != 1) isOk = false;
        nBytes += static_cast<int64_t>(n);
    }
    void Line(const char* format, ...) LDEBUG_PRINTF(2, 3) {
        char line[1024];
        va_list args;
        va_start(args, format);
        int n;
        {
            // The rounding scope covers only the formatting, so the %f values are produced under
            // nearest rounding.
            const Real_NearestRoundingScope nearest;
            n = std::vsnprintf(line, sizeof line, format, args);
        }
        va_end(args);
        // A line that vsnprintf cut short is refused rather than written partly. A 1024-character
        // line needs 1025 bytes, so it fails.
        if (n < 0 || n >= static_cast<int>(sizeof line)) {
            isOk = false;
            return;
        }
        Text(line, static_cast<size_t>(n));
    }
    // "name(<text as a quoted, escaped script text>);\r\n"
    void QuotedLine(const char* name, const char* text) {
        // The quoted form has 1200 bytes, but Line still refuses any finished line longer than
        // 1023 characters.
        char quoted[1200];
        ParameterPrintContext context{};
        context.isQuoted = 1;
        context.zBuffer = quoted;
        context.nCapacity = sizeof quoted;
        quoted[0] = 0;
        Level_PrintString(text, &context);
        Line("%s(%s);\r\n", name, quoted);
    }
};

void WriteMissionStats(QHashTable*, const void*, void* value, void* user) {
    Writer* w = static_cast<Writer*>(user);
    const auto* e = static_cast<const MissionStatsEntry*>(value);
    const MissionStats& s = e->tStats;
    // A stats line is built by several Line calls: this opening, one call for each requirement,
    // and the closing text. The field order matches kStatsFileOrder.
    w->Line("%s(%d, %d, %d, %d, %d, %d, %d, %d, %d, %d", "GOPlayerMissionStats", s.iMissionID, s.eGameDifficulty,
            s.nGameLoads, s.nHealth, s.nHits, s.nKills, s.nShots, s.nSpotted, s.nTime, s.nTimesAlarmTriggered);
    // Two decimals are written: 0.5 becomes ", 0.50".
    for (float r : e->tScoreSettings.afRequirement) w->Line(", %.02f", static_cast<double>(r));
    w->Line(");\r\n");
}

// The binding's line, when each of its three names is found.
void WriteBinding(Writer* w, const RemapButton& b) {
    const int32_t action = Config_GetActionFromInputButton(b.uiButtonLow, b.uiButtonHigh);
    const ActionEntry* a = &Config_atInputButton[action];
    // The action is found from the button bits, and must map back to the same bits. Bits that name
    // no action exactly leave the binding out.
    if (a->uiButtonLow != b.uiButtonLow || a->uiButtonHigh != b.uiButtonHigh) return;
    const InputPortDevice* device = nullptr;
    // The device is looked up by its number; an unknown device leaves the binding out.
    for (const InputPortDevice& d : Config_atInputPortDevice)
        if (d.eDevice == b.eDevice) {
            device = &d;
            break;
        }
    if (!device) return;
    // Rebuilds the full source code from the device and the code bits that GOInRemap masked, to
    // find its entry in Config_atDeviceSource.
    const int32_t code = static_cast<int32_t>(static_cast<uint32_t>(b.eDevice) << CONFIG_INPUT_DEVICE_SHIFT |
                                              static_cast<uint32_t>(b.iCode));
    const DeviceSource* source = nullptr;
    for (const DeviceSource& s : Config_atDeviceSource)
        if (s.iCode == code) {
            source = &s;
            break;
        }
    if (!source) return;
    // The action, device and source are written as names, not numbers.
    w->Line("%s(%s,%s,%s);\r\n", "GOInRemap", a->zName, device->zName, source->zName);
}

void WriteProfile(Writer* w, const PlayerProfile& p) {
    const ConfigGraphicOptions& g = p.tGraphics;
    const ConfigSoundOptions& s = p.tSound;
    // "GOPlayer" must come first: the reader attaches every line that follows to the newest
    // profile.
    w->QuotedLine("GOPlayer", p.zName);
    for (int32_t d = 0; d < CONFIG_NUM_DIFFICULTIES; ++d) w->Line("%s(%d, %d);\r\n", "GOActiveMission", d, p.aiActiveMission[d]);
    w->Line("%s(%d);\r\n", "GOInMouInv", p.iMouseLookNormal);
    w->Line("%s(%f);\r\n", "GOInMouSens", static_cast<double>(p.fMouseSensitivity));
    // The loop is bounded by both the count and the capacity. Bindings whose two words are both
    // zero are skipped.
    for (int32_t i = 0; i < p.nRemapButtons && i < CONFIG_MAX_REMAP_BUTTONS; ++i)
        if (p.atRemapButton[i].uiButtonLow || p.atRemapButton[i].uiButtonHigh) WriteBinding(w, p.atRemapButton[i]);
    w->Line("%s(%d, %d, %d);\r\n", "GOGfxDisp", g.nDisplayWidth, g.nDisplayHeight, g.nDisplayDepth);
    w->QuotedLine("GOGfxDevice", g.zDisplayDeviceName);
    w->Line("%s(%f);\r\n", "GOGfxGamma", static_cast<double>(g.fGamma));
    w->Line("%s(%f);\r\n", "GOGfxCrossHairAlpha", static_cast<double>(g.fCrossHairAlpha));
    w->Line("%s(%f);\r\n", "GoGfxCrossHairThickness", static_cast<double>(g.fCrossHairThickness));
    w->Line("%s(%f, %f, %f);\r\n", "GoGfxCrossHairColour", static_cast<double>(g.afCrossHairColour[0]),
            static_cast<double>(g.afCrossHairColour[1]), static_cast<double>(g.afCrossHairColour[2]));
    w->Line("%s(%s);\r\n", "GOGfxForceSoftwareVP", g.isForceSoftwareVP ? "TRUE" : "FALSE");
    if (w->isOk) {
        // The graphics module writes straight to the file, past the Writer. Its byte count is
        // added, so the size check in Config_Save still holds; a negative result marks the stream
        // as failed.
        const int32_t n = GfxOptions_WriteGraphicOptions(w->ptFile, &p);
        if (n < 0) w->isOk = false;
        w->nBytes += n < 0 ? 0 : n;
    }
    // An out-of-range language or difficulty is written as entry 0 of its name table.
    w->Line("%s(%s);\r\n", "GOGameLang", Config_azGameLanguage[IsLanguage(p.eLanguage) ? p.eLanguage : 0]);
    w->Line("%s(%s);\r\n", "GOGameDiff", Config_azGameDifficulty[IsDifficulty(p.eDifficulty) ? p.eDifficulty : 0]);
    w->Line("%s(%s);\r\n", "GOIsBlood", p.isBlood ? "TRUE" : "FALSE");
    w->Line("%s(%s);\r\n", "GOGameIsHideInventory", p.isHideInventory ? "TRUE" : "FALSE");
    w->Line("%s(%d, %f);\r\n", "GOSoundSpeech", s.isSpeechOn, static_cast<double>(s.fSpeechVolume));
    w->Line("%s(%d, %f);\r\n", "GOSoundMusic", s.isMusicOn, static_cast<double>(s.fMusicVolume));
    w->Line("%s(%d, %f);\r\n", "GOSoundFX", s.isEffectsOn, static_cast<double>(s.fEffectsVolume));
    w->Line("%s(%d);\r\n", "GO3DSoundProvider", s.i3DSoundProvider);
    w->Line("%s(%d);\r\n", "GOSpeakerSetup", s.eSpeakerSetup);
    // The stats come last, one line per entry, in the table's order.
    if (p.ptMissionTable) QHashTable_Map(p.ptMissionTable, WriteMissionStats, w);
}

// The first error message of the most recent CompileQuietly call.
char g_zCompileError[256];

void CollectCompileError(const char* text, void*) {
    // Only the first message is kept. Later ones are dropped, so the warning shows the first
    // failure.
    if (!g_zCompileError[0]) std::snprintf(g_zCompileError, sizeof g_zCompileError, "%s", text ? text : "");
}

// Script_CompileEx with compile and assembly errors reported, not fatal.
int32_t CompileQuietly(const char* source, const char* output) {
    // The current callbacks are saved so they can be put back after the compile.
    ScriptCompiler_MessageFn compilerFn = nullptr;
    void* compilerContext = nullptr;
    QVMAsm_MessageFn assemblerFn = nullptr;
    void* assemblerContext = nullptr;
    ScriptCompiler_GetErrorCallback(&compilerFn, &compilerContext);
    QVMAsm_GetErrorCallback(&assemblerFn, &assemblerContext);
    g_zCompileError[0] = 0;
    ScriptCompiler_SetErrorCallback(CollectCompileError, nullptr);
    QVMAsm_SetErrorCallback(CollectCompileError, nullptr);
    const int32_t isDone = Script_CompileEx(source, output, SCRIPT_COMPILE_TRAILING_TEXT);
    ScriptCompiler_SetErrorCallback(compilerFn, compilerContext);
    QVMAsm_SetErrorCallback(assemblerFn, assemblerContext);
    // The error flag is cleared, so a failed compile leaves no error state behind for the next
    // script.
    Script_isError = 0;
    return isDone;
}

}  // namespace

// ---- Module ----

void Config_Open() {
    // Resets the module. Every slot gets defaults, and then the file and menu functions, the
    // graphics functions and the input constants are registered.
    ConfigState& c = Config_tConfig;
    c.nProfiles = 0;
    c.iActive = 0;
    c.isSkippingProfile = 0;
    c.zContentControlPW[0] = 0;
    // Slots start with no table, so later FreeMissionTable calls find nothing to free.
    for (PlayerProfile& p : c.atProfile) p.ptMissionTable = nullptr;
    for (int32_t i = 0; i < CONFIG_MAX_PLAYER_PROFILES; ++i) Config_SetPlayerProfileDefaults(i);
    for (const ScriptExport& f : kFileFunctions) Script_RegisterFunction(f.zName, f.pf, 0, f.nArgs);
    for (const ScriptExport& f : kMenuFunctions) Script_RegisterFunction(f.zName, f.pf, 0, f.nArgs);
    Config_RegisterGraphicsScriptFunctions();
    Config_RegisterInputScriptConstants();
    Config_EnumerateDisplayDevices();
}

void Config_Close() {
    // Undoes Config_Open, removing the menu and file functions in the reverse of their
    // registration order.
    FreeAllMissionTables();
    Config_RemoveInputScriptConstants();
    Config_RemoveGraphicsScriptFunctions();
    for (const ScriptExport& f : kMenuFunctions) Script_RemoveSymbol(f.zName);
    for (const ScriptExport& f : kFileFunctions) Script_RemoveSymbol(f.zName);
    Config_FreeMissingResources();
    Config_tConfig.nProfiles = 0;
    Config_tConfig.iActive = 0;
}

void Config_SetPlayerProfileDefaults(int32_t index) {
    // An index with no profile does nothing. The memset zeroes the table pointer without freeing
    // it, so a caller must free or move the table first.
    PlayerProfile* p = Config_GetPlayerProfile(index);
    if (!p) return;
    std::memset(p, 0, sizeof *p);
    GfxOptions_SetDefaultOptionsForPlayerProfile(p);
    // These crosshair values are set after GfxOptions_SetDefaultOptionsForPlayerProfile, so they
    // override whatever it set for these fields.
    p->tGraphics.fCrossHairThickness = 1.0f;
    p->tGraphics.afCrossHairColour[0] = 1.0f;
    p->tGraphics.afCrossHairColour[1] = 0.25f;
    p->tGraphics.afCrossHairColour[2] = 0.0f;
}

void Config_DefaultGameOptions() {
    ConfigState& c = Config_tConfig;
    // Leaves exactly one profile, in slot 0, and makes it active.
    c.nProfiles = 1;
    c.iActive = 0;
    c.isSkippingProfile = 0;
    PlayerProfile* p = &c.atProfile[0];
    // A fixed default name.
    CopyText(p->zName, sizeof p->zName, "David Tolve");
    for (int32_t& m : p->aiActiveMission) m = Game_GetDefaultMissionID();
    p->eDifficulty = 1;
    p->eLanguage = LanguageFromCountry(AppContext_GetCountry());
    p->isBlood = 1;
    Config_ResetGraphicOptions();
    p->tSound.isEffectsOn = 1;
    p->tSound.isMusicOn = 1;
    p->tSound.isSpeechOn = 1;
    p->tSound.isReverseStereo = 0;
    p->tSound.fEffectsVolume = 1.0f;
    p->tSound.fMusicVolume = 0.8f;
    p->tSound.fSpeechVolume = 1.0f;
    p->tSound.i3DSoundProvider = 0;
    p->tSound.eSpeakerSetup = 0;
    Config_SetDefaultInputOptions();
    // All old tables are freed, and slot 0 gets a new empty one.
    FreeAllMissionTables();
    NewMissionTable(p);
}

void Config_Load(const char* path) {
    // The defaults are set before the file runs. GOStart in the file then clears the profiles
    // again.
    FreeAllMissionTables();
    Config_DefaultGameOptions();
    int32_t isComplete = 0;
    // GOComplete exists only during this load, with isComplete as its context.
    Script_RegisterFunction("GOComplete", GOComplete, reinterpret_cast<ScriptContext>(&isComplete), 0);
    // The break is turned off before and after the run, so a setting from GOVersion does not carry
    // over into other scripts.
    Script_EnableBreak(0);
    if (Script* script = path ? Script_New(path) : nullptr) {
        Script_Execute(script);
        Script_Delete(script);
    }
    Script_EnableBreak(0);
    Script_isError = 0;
    ConfigState& c = Config_tConfig;
    c.isSkippingProfile = 0;
    // A file that stopped before GOComplete, or that built no profiles, leaves the defaults in
    // place.
    if (!isComplete || c.nProfiles == 0) Config_DefaultGameOptions();
    // The symbol is removed before returning, because its context points into this call's stack
    // frame.
    Script_RemoveSymbol("GOComplete");
    // With 2 profiles loaded, an active index of 2 or -1 is reset to 0.
    if (c.iActive < 0 || c.iActive >= c.nProfiles) {
        WarningLog_Warning("Options file: active profile %d is not a profile; profile 0 is made active.", c.iActive);
        c.iActive = 0;
    }
    // The input check checks nothing; the graphics check runs only with drawing on.
    Config_IterateOverPlayerProfiles(Config_VerifyGraphicConfig);
    // The settings are applied only after every profile has been checked.
    Config_SetConfig();
}

int32_t Config_Save(const char* path) {
    // Returns 1 once the bytecode holds the new options, and 0 if they could not be written. The
    // text goes to "<path>.tmp" first; for example, "SESSION:config.qsc" is written as
    // "SESSION:config.qsc.tmp".
    if (!path) return 0;
    char text[FILE_MAX_PATH];
    char bytecode[FILE_MAX_PATH];
    // A path too long for the buffer, or one with no ".qvm" companion path, gives up before
    // anything is written.
    if (std::snprintf(text, sizeof text, "%s.tmp", path) >= static_cast<int>(sizeof text) ||
        !Script_MakeCompanionPath(bytecode, path, ".qvm"))
        return 0;
    File* file = File_New(text, "w");
    if (!file) return 0;
    const ConfigState& c = Config_tConfig;
    Writer w{file};
    // The header lines come first: the version, the break point GOVersion controls, GOStart with
    // the active index, and the password. The profiles follow, and GOComplete comes last so the
    // loader can tell that the file ran to its end.
    w.Line("GOVersion(%d);\r\n", CONFIG_OPTIONS_FILE_VERSION);
    w.Line("BreakScript();\r\n");
    w.Line("%s(%d);\r\n", "GOStart", c.iActive);
    w.QuotedLine("GOContentControlPW", c.zContentControlPW);
    for (int32_t i = 0; i < c.nProfiles; ++i) WriteProfile(&w, c.atProfile[i]);
    w.Line("%s();\r\n", "GOComplete");
    // The file is closed here, before it is read back.
    File_Delete(file);
    // What reached the disk is checked whole: buffered writes fail at the close.
    int32_t size = -1;
    // The size stays -1 when the file cannot be loaded back, so the comparison below fails.
    if (void* written = File_Load(text, &size)) File_Flush(written);
    if (!w.isOk || size != w.nBytes) {
        WarningLog_Warning("Config_Save: could not write \"%s\"; the old options are kept.", text);
        File_Remove(text);
        return 0;
    }
    // The bytecode replaces the old one only once it is complete. A compile
    // that fails (a full disk, a file in the way) keeps the old options
    // instead of stopping the server.
    if (!CompileQuietly(text, bytecode)) {
        WarningLog_Warning("Config_Save: could not compile \"%s\" (%s); the old options are kept.", text,
                           g_zCompileError);
        File_Remove(text);
        return 0;
    }
    // In QVM-only mode only the bytecode is kept: both the temporary text and the old text file
    // are removed.
    if (AppContext_IsQVMOnly()) {
        File_Remove(text);
        File_Remove(path);
        return 1;
    }
    // If the rename fails, the function still returns 1, because the compiled bytecode already
    // holds the new options.
    if (File_Rename(text, path) != 0) {
        WarningLog_Warning("Config_Save: could not replace \"%s\"; its bytecode holds the new options.", path);
        File_Remove(text);
    }
    return 1;
}

// ---- Accessors ----

void Config_SetActivePlayerProfileIndex(int32_t index) {
    // An index outside the profiles is warned about, and the active profile stays as it was.
    if (index < 0 || index >= Config_tConfig.nProfiles) {
        WarningLog_Warning("Config_SetActivePlayerProfileIndex: %d is not a profile (there are %d).", index,
                           Config_tConfig.nProfiles);
        return;
    }
    Config_tConfig.iActive = index;
}

PlayerProfile* Config_GetPlayerProfileBeingProcessed() {
    const int32_t n = Config_tConfig.nProfiles;
    // The profile being built is the newest one, at index count-1, or null when there are none.
    return n > 0 ? &Config_tConfig.atProfile[n - 1] : nullptr;
}

void Config_IterateOverPlayerProfiles(Config_ProfileFn fn) {
    if (!fn) return;
    // Each profile is made active in turn, so a function that reads the active profile sees every
    // profile. The original active index is restored afterwards.
    const int32_t active = Config_tConfig.iActive;
    for (int32_t i = 0; i < Config_tConfig.nProfiles; ++i) {
        Config_tConfig.iActive = i;
        fn();
    }
    Config_tConfig.iActive = active;
}

const char* Config_GetContentControlPassword() { return Config_tConfig.zContentControlPW; }

int32_t Config_GetActiveMissionFromPlayerProfile(int32_t index) {
    const PlayerProfile* p = Config_GetPlayerProfile(index);
    // A missing profile gives 0. An out-of-range difficulty reads the mission for difficulty 0.
    if (!p) return 0;
    return p->aiActiveMission[IsDifficulty(p->eDifficulty) ? p->eDifficulty : 0];
}

int32_t Config_GetActiveMission() { return Config_GetActiveMissionFromPlayerProfile(Config_tConfig.iActive); }

void Config_UpdateActiveMissionID(int32_t missionID) {
    const MissionListItem* item = Mission_GetMissionListItemFromID(missionID);
    if (!item) return;
    const int32_t index = Mission_GetIndexFromMissionListItem(item);
    PlayerProfile* p = Active();
    // The mission index only ever rises. For example, at difficulty 2 with active missions
    // [3,7,4], index 6 gives [6,7,6]: the current and lower difficulties are raised to 6 where
    // they were below it. An index of 4 or less changes nothing.
    if (!IsDifficulty(p->eDifficulty) || p->aiActiveMission[p->eDifficulty] >= index) return;
    p->aiActiveMission[p->eDifficulty] = index;
    for (int32_t d = 0; d < p->eDifficulty; ++d)
        if (p->aiActiveMission[d] < index) p->aiActiveMission[d] = index;
}

MissionStatsEntry* Config_GetMissionStats(int32_t missionID) {
    PlayerProfile* p = Active();
    // Returns null when the active profile has no table or no entry for that mission.
    if (!p->ptMissionTable) return nullptr;
    char key[32];
    MissionKey(key, sizeof key, missionID);
    return static_cast<MissionStatsEntry*>(QHashTable_GetElement(p->ptMissionTable, key));
}

MissionScoreSettings* Config_GetMissionScoreSettings(int32_t missionID) {
    MissionStatsEntry* e = Config_GetMissionStats(missionID);
    return e ? &e->tScoreSettings : nullptr;
}

void Config_UpdateMissionStats(const MissionStats* stats, const MissionScoreSettings* settings) {
    if (!stats) return;
    MissionStatsEntry* e = Config_GetMissionStats(stats->iMissionID);
    // A mission without an entry gets a new zeroed one, stored under its key.
    if (!e) {
        e = NewMissionEntry();
        e->tStats.iMissionID = stats->iMissionID;
        AddMissionEntry(Active(), e);
    }
    // The stats are always copied. The score settings are kept when settings is null, so a new
    // entry's settings stay zero.
    e->tStats = *stats;
    if (settings) e->tScoreSettings = *settings;
}

namespace {
// Carries the callback and its user data through the hash table's single user pointer.
struct EnumerateStats {
    Config_MissionStatsFn pf;
    void* pUser;
};
void EnumerateOne(QHashTable*, const void*, void* value, void* user) {
    const auto* e = static_cast<EnumerateStats*>(user);
    e->pf(static_cast<MissionStatsEntry*>(value), e->pUser);
}
}  // namespace

void Config_EnumerateMissionStats(Config_MissionStatsFn fn, void* user) {
    PlayerProfile* p = Active();
    // Does nothing without a callback or without a table.
    if (!fn || !p->ptMissionTable) return;
    EnumerateStats e{fn, user};
    QHashTable_Map(p->ptMissionTable, EnumerateOne, &e);
}

int32_t Config_CreateNewPlayerProfile(const char* name, int32_t difficulty) {
    ConfigState& c = Config_tConfig;
    // A full set of profiles returns 0 without a warning.
    if (c.nProfiles >= CONFIG_MAX_PLAYER_PROFILES) return 0;
    if (!IsDifficulty(difficulty)) {
        WarningLog_Warning("Config_CreateNewPlayerProfile: difficulty %d refused (difficulties are 0..%d).", difficulty,
                           CONFIG_NUM_DIFFICULTIES - 1);
        return 0;
    }
    char given[CONFIG_PLAYER_NAME_SIZE];
    CopyText(given, sizeof given, name);
    char stripped[CONFIG_PLAYER_NAME_SIZE];
    CopyText(stripped, sizeof stripped, given);
    size_t n = std::strlen(stripped);
    while (n > 0 && (stripped[n - 1] == ' ' || stripped[n - 1] == '\t')) stripped[--n] = 0;
    if (n == 0) return 0;
    for (int32_t i = 0; i < c.nProfiles; ++i)
        if (strcasecmp(c.atProfile[i].zName, stripped) == 0) return 0;
    if (c.nProfiles == 0) {
        // The first profile gets the full defaults in slot 0, and it is already active.
        Config_DefaultGameOptions();
        PlayerProfile* p = &c.atProfile[0];
        CopyText(p->zName, sizeof p->zName, given);
        p->eDifficulty = difficulty;
        return 1;
    }
    PlayerProfile* p = &c.atProfile[c.nProfiles];
    // A slot past the count may still own a table, so it is freed before being overwritten.
    FreeMissionTable(p);
    *p = *Active();
    p->ptMissionTable = nullptr;
    p->eDifficulty = difficulty;
    // The new profile becomes the active one.
    c.iActive = c.nProfiles++;
    CopyText(p->zName, sizeof p->zName, given);
    for (int32_t& m : p->aiActiveMission) m = Game_GetDefaultMissionID();
    NewMissionTable(p);
    return 1;
}

int32_t Config_DeletePlayerProfile(int32_t index) {
    ConfigState& c = Config_tConfig;
    if (index < 0 || index >= c.nProfiles) return 0;
    FreeMissionTable(&c.atProfile[index]);
    // The active index follows its profile. With active 2, deleting 1 gives active 1, the same
    // profile. Deleting the active profile itself selects the one before it. Deleting profile 0
    // while it is active keeps index 0, which now holds the next profile.
    if (c.iActive >= index && c.iActive > 0) --c.iActive;
    // The later profiles move down one slot, their tables with them.
    for (int32_t i = index; i + 1 < c.nProfiles; ++i) c.atProfile[i] = c.atProfile[i + 1];
    c.atProfile[c.nProfiles - 1].ptMissionTable = nullptr;  // moved down with its profile
    // The freed last slot is reset to defaults before the count drops.
    Config_SetPlayerProfileDefaults(c.nProfiles - 1);
    --c.nProfiles;
    return 1;
}
