/*
 * A menu window that shows the stored score table of one mission chosen from script. Script
 * functions fill a list box with the missions that have stored results and set or read the active
 * mission ID. That ID and its change flag live in module state shared by all such windows. The
 * next Run that sees the flag rebuilds the score screen from the profile's stored stats inside the
 * window's rectangle. Draw shows the table only once the menu has fully faded in, and InitData and
 * Delete destroy it. Width, Height and Font are saved parameters.
 */
#include "ui/screens/menustatsscreen.h"

#include <cstddef>

#include "foundation/lstring.h"
#include "level/configtext.h"
#include "level/level.h"
#include "level/mission.h"
#include "level/missionstats.h"
#include "level/parameterlist.h"
#include "presentation/screen.h"
#include "script/symbol.h"
#include "ui/menu/menumanager.h"
#include "ui/screens/missionscorescreen.h"
#include "ui/widgets/listbox.h"

namespace {

constexpr char kSetFunction[] = "MenuStatsScreen_SetActiveMissionID";
constexpr char kGetFunction[] = "MenuStatsScreen_GetActiveMissionID";
constexpr char kFillFunction[] = "MenuStatsScreen_FillListBox";
// The score table is drawn without its own box or title, inside the rectangle this window passes
// it.
constexpr int32_t kScoreFlags = MISSIONSCORESCREEN_FLAG_NO_CONTEXT | MISSIONSCORESCREEN_FLAG_NO_BOX |
                                MISSIONSCORESCREEN_FLAG_USE_RECT | MISSIONSCORESCREEN_FLAG_NO_TITLE;

struct MenuStatsScreenModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
    int32_t nActiveMissionID = 0;
    int32_t isActiveMissionIDChanged = 0;
};
MenuStatsScreenModule MenuStatsScreen_t;

MenuStatsScreen* AsStats(QTask* task) { return reinterpret_cast<MenuStatsScreen*>(task); }

void DeleteScore(MenuStatsScreen* m) { QTask_DeleteQTaskAndQTaskRefSafe(&m->ptScoreScreen); }

void* Create(QTask* task, void* context) {
    // The base window's Create runs first, and the defaults below then overwrite what it set.
    MenuWindow_TriggerBaseHandler(task, QTASK_EVENT_CREATE, context);
    MenuStatsScreen* m = AsStats(task);
    m->tWindow.nWidth = 100;
    m->tWindow.nHeight = 100;
    m->tWindow.eAlignmentMode = 1;
    m->tWindow.eVerticalAlignmentMode = 1;
    m->ptScoreScreen = nullptr;
    String_Copy(m->zFont, sizeof m->zFont, MENUSTATSSCREEN_DEFAULT_FONT);
    return nullptr;
}

// A changed mission rebuilds the table from the profile's stored results.
void* Run(QTask* task) {
    // The base Run happens every frame; the rebuild happens once per change of mission.
    MenuWindow_TriggerBaseHandler(task, QTASK_EVENT_RUN, nullptr);
    if (!MenuStatsScreen_t.isActiveMissionIDChanged) return nullptr;
    MenuStatsScreen_t.isActiveMissionIDChanged = 0;
    MenuStatsScreen* m = AsStats(task);
    // The old table goes first, so a mission with no stored results shows no table rather than the
    // previous mission's.
    DeleteScore(m);
    const MissionStats* stats = nullptr;
    const void* settings = nullptr;
    if (!MissionScoreScreen_GetLink()->pfGetStoredStats(MenuStatsScreen_t.nActiveMissionID, &stats, &settings))
        return nullptr;
    // Font is a saved parameter filled from data, so it is terminated before use.
    m->zFont[MENUSTATSSCREEN_FONT_SIZE - 1] = '\0';
    const MenuWindow& w = m->tWindow;
    // The score screen has no parent; this window draws and deletes it through the reference kept
    // below.
    QTask* score = MissionScoreScreen_New(nullptr, stats, settings, kScoreFlags, w.nXPos, w.nYPos, w.nWidth,
                                          w.nHeight, MENUSTATSSCREEN_TITLE_FONT, m->zFont);
    // DeleteScore deletes the task and clears this reference together.
    if (score) m->ptScoreScreen = QTask_NewQTaskRef(score);
    return nullptr;
}

void* InitData(QTask* task) {
    // Re-initialising drops the table; it is rebuilt only when the mission is next set.
    DeleteScore(AsStats(task));
    QTask_TriggerQTaskEventChildrenNoContext(task, MenuWindow_GetInitDataEvent());
    return nullptr;
}

void* Draw(QTask* task) {
    MenuStatsScreen* m = AsStats(task);
    const float alpha = MenuManager_GetFadeAlpha(m->tWindow.ptMenuManager);
    const QTaskEvent draw = Screen_GetDrawQTaskEvent();
    // The table appears only at a fade alpha of at least 0.99, once the menu has fully faded in.
    // The children and border draw at every alpha.
    if (alpha >= 0.99f)
        if (QTask* score = QReference_GetQTask(m->ptScoreScreen)) QTask_TriggerQTaskEventNoContext(score, draw);
    QTask_TriggerQTaskEventChildrenNoContext(task, draw);
    MenuWindow_DrawBorder(task, 0.5f, alpha, 0);
    return nullptr;
}

void* Delete(QTask* task) {
    DeleteScore(AsStats(task));
    return MenuWindow_TriggerBaseHandler(task, QTASK_EVENT_DELETE, nullptr);
}

void* GetParameterList(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = MenuStatsScreen_t.ptParameterList;
    return nullptr;
}

void* UpdateInternalData(QTask* task, void* context) {
    return MenuWindow_TriggerBaseHandler(task, ParameterList_GetUpdateInternalDataQTaskEvent(), context);
}

ScriptValue SetActiveMissionID(ScriptContext, ScriptArgs* args) {
    // A call with other than one argument changes nothing but still returns 0.
    if (args && args->nArgs == 1) {
        MenuStatsScreen_t.nActiveMissionID = Script_EvalArgInt(args, 0);
        MenuStatsScreen_t.isActiveMissionIDChanged = 1;
    }
    return ScriptValue_Int(0);
}

ScriptValue GetActiveMissionID(ScriptContext, ScriptArgs*) {
    ScriptValue v = ScriptValue_Int(MenuStatsScreen_t.nActiveMissionID);
    // The ID is also written into the real field, so a caller reading either field gets the same
    // number.
    v.fReal = static_cast<double>(MenuStatsScreen_t.nActiveMissionID);
    return v;
}

// Only missions of the campaign list are offered; the first becomes active.
void AddStoredMission(const MissionStats* stats, void*) {
    if (!stats) return;
    const MissionListItem* entry = Mission_GetMissionListItemFromID(stats->iMissionID);
    if (!entry) return;
    // FillListBox reset the ID to 0 first, so the first listed mission that the enumeration yields
    // becomes active and is flagged for a rebuild.
    if (MenuStatsScreen_t.nActiveMissionID == 0) {
        MenuStatsScreen_t.nActiveMissionID = entry->nMissionID;
        MenuStatsScreen_t.isActiveMissionIDChanged = 1;
    }
    // An entry without mission data is listed with an empty name; each item's value is its mission
    // ID.
    const char* name = entry->ptMission ? Config_GetLocalizedString(entry->ptMission->zName) : "";
    ListBox_AddItem(name, entry->nMissionID);
}

ScriptValue FillListBox(ScriptContext, ScriptArgs*) {
    // Both are cleared so that AddStoredMission chooses the active mission afresh from the
    // enumeration.
    MenuStatsScreen_t.nActiveMissionID = 0;
    MenuStatsScreen_t.isActiveMissionIDChanged = 0;
    MissionScoreScreen_GetLink()->pfEnumerateStoredStats(AddStoredMission, nullptr);
    return ScriptValue_Int(0);
}

void BuildParameterList() {
    const uint8_t saved = PARAMETERLIST_FLAG_SAVED;
    ParameterList* l = ParameterList_New(3);
    // AddParameter may return a different list, so each result replaces l.
    l = ParameterList_AddParameter(l, offsetof(MenuWindow, nWidth), Level_GetParameterTypeint32(), "Width", saved,
                                   nullptr);
    l = ParameterList_AddParameter(l, offsetof(MenuWindow, nHeight), Level_GetParameterTypeint32(), "Height", saved,
                                   nullptr);
    l = ParameterList_AddParameter(l, offsetof(MenuStatsScreen, zFont), Level_GetParameterTypeString32(), "Font",
                                   saved, nullptr);
    MenuStatsScreen_t.ptParameterList = l;
}

}  // namespace

void MenuStatsScreen_Open() {
    MenuStatsScreen_t.eType = MenuWindow_NewType(
        "MenuStatsScreen", sizeof(MenuStatsScreen),
        {.pfCreate = Create, .pfRun = Run, .pfDraw = Draw, .pfDelete = Delete, .pfGetParameterList = GetParameterList,
         .pfUpdateInternalData = UpdateInternalData, .pfInitData = InitData});
    BuildParameterList();
    Script_RegisterIntFunction(kSetFunction, SetActiveMissionID, 0, -1);
    Script_RegisterIntFunction(kGetFunction, GetActiveMissionID, 0, 0);
    Script_RegisterIntFunction(kFillFunction, FillListBox, 0, 0);
}

void MenuStatsScreen_Close() {
    // The symbols are removed in the reverse of their registration order, before the list and the
    // type are freed.
    Script_RemoveSymbol(kFillFunction);
    Script_RemoveSymbol(kGetFunction);
    Script_RemoveSymbol(kSetFunction);
    ParameterList_Delete(MenuStatsScreen_t.ptParameterList);
    if (MenuStatsScreen_t.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(MenuStatsScreen_t.eType);
    // Resetting the module also clears the active mission and its change flag.
    MenuStatsScreen_t = MenuStatsScreenModule{};
}

QTaskType MenuStatsScreen_GetQTaskType() { return MenuStatsScreen_t.eType; }
int32_t MenuStatsScreen_GetActiveMissionID() { return MenuStatsScreen_t.nActiveMissionID; }
int32_t MenuStatsScreen_IsActiveMissionIDChanged() { return MenuStatsScreen_t.isActiveMissionIDChanged; }
