/*
 * Routes the status-screen, status-message, action-menu, map-computer, overlay, screen-grab,
 * debug-console and menu-manager calls through table pointers held in UiLink_t. Each SetTable
 * function replaces one of those pointers, and a null argument falls back to a built-in neutral
 * table. The neutral tables are compile-time constants whose entries return null, zero or the
 * undefined type, do nothing, or write the call's name and arguments to the call trace. Because a
 * slot is never null, the forwarding functions call through it directly. The two map-computer draw
 * events are not taken from a table: they are created by name on first request, cached, and
 * created again once the task system no longer knows them.
 */
#include "presentation/uilink.h"

#include "foundation/calltrace.h"
#include "foundation/qreference.h"

namespace {

// ---- Neutral entries: no user interface is open ----

QTask* NoTask() { return nullptr; }
// These small functions fill the neutral tables below, and one function may fill several entries
// that share its signature; for example, NothingFor serves both the action-menu scroll entry and
// the map computer's enable and startup-page entries.
QTaskEvent NoEvent() { return QTASK_EVENT_NULL; }
QTaskType NoType() { return QTASK_TYPE_UNDEFINED; }
int32_t No() { return 0; }
void Nothing() {}
void NothingFor(int32_t) {}
void NothingForClient(void*) {}

// Each Trace entry writes the public function's name and its arguments to the call trace. A null
// text is written as an empty literal, so the %s format never receives a null.
void TraceShowMessage(const char* text, int32_t colour) {
    CallTrace_Add("StatusScreen_ShowMessage %d %s", colour, text ? text : "");
}
void TraceShowCritical(const char* text, int32_t colour) {
    CallTrace_Add("StatusScreen_ShowCritical %d %s", colour, text ? text : "");
}
void TraceShowMonitorMessage(const char* text, int32_t colour) {
    CallTrace_Add("StatusScreen_ShowMonitorMessage %d %s", colour, text ? text : "");
}
void TraceMapStatusDelay(int32_t ticks) { CallTrace_Add("StatusScreen_SetMapStatusDelay %d", ticks); }
void TraceTalkText(const char* text) { CallTrace_Add("StatusScreen_SetTalkText %s", text ? text : ""); }
void TraceTalkColour(int32_t red, int32_t green, int32_t blue) {
    CallTrace_Add("StatusScreen_SetTalkColour %d %d %d", red, green, blue);
}
// Statistics and locators are dropped without reading any argument, so a null words pointer or
// screen passes through without effect.
void NoClientStats(const int32_t*) {}
void NoLocator(QTask*, float, float, float, float, int32_t, int32_t, int32_t, const char*) {}
// Without a heads-up display no icon has a name.
const char* const* NoIconNames() {
    // Static storage keeps the returned array alive after the call, and all
    // STATUSSCREEN_ACTIVATE_ICONS entries are given as literals, so no entry is null.
    static const char* const kNone[STATUSSCREEN_ACTIVATE_ICONS] = {"", "", "", "", "", "", "", "", "", "", "",
                                                                   "", "", "", "", "", "", "", "", "", ""};
    return kNone;
}

// Aggregate initialisation fills entries by position, so this list must follow StatusScreenTable's
// member order. Here the two NothingForClient entries answer adding and removing a score client,
// and NoIconNames answers the icon-name array.
constexpr StatusScreenTable kNeutralStatusScreen = {
    NoTask,           NoEvent,          TraceShowMessage, TraceShowCritical, TraceShowMonitorMessage,
    TraceMapStatusDelay, NothingForClient, NothingForClient, TraceTalkText, TraceTalkColour,
    NoClientStats,    NoLocator,        NoIconNames};

// Only the message text reaches the trace. Returning null tells the caller that no message task
// was made.
QTask* TraceNewMessage(QTask*, const char* text, const char*, const char*, int32_t) {
    CallTrace_Add("StatusMessage_New %s", text ? text : "");
    return nullptr;
}
constexpr StatusMessageTable kNeutralStatusMessage = {TraceNewMessage};

void NoActionItem(QTask*, const void*, void*) {}
void NoDraw(QTask*) {}
void NoTimeout(QTask*, int32_t) {}
int32_t NoRegister(QTask*, QTask*, QTask*, const void*) { return 0; }
int32_t NoItem(QTask*, int32_t, QTask**, QTask**, const void**) { return 0; }
int32_t NotFirst(QTask*, const QTask*, const void*) { return 0; }
// In ActionMenuScreenTable order, NoDraw fills the draw, update and clear-history entries, and
// NothingFor fills the scroll entry. Registration, item lookup and the first-item check all answer
// 0, so every item counts as dropped and none as current or selected.
constexpr ActionMenuScreenTable kNeutralActionMenuScreen = {NoTask,     NoEvent, NoActionItem, NoDraw, NothingFor,
                                                            NoTimeout,  NoRegister, NoDraw, NoItem, NotFirst,
                                                            NoDraw};

void NoComputerFor(QTask*) {}
// In member order, enabling and the startup page are ignored through NothingFor, opening takes
// NoComputerFor and closing takes Nothing, and no computer task is reported.
constexpr ComputerTable kNeutralComputer = {NothingFor, NoTask, NothingFor, NoComputerFor, Nothing};

// Returns a literal rather than null, so the name the neutral table gives is never null.
const char* NoSprite() { return ""; }
const ComputerMenuResource* NoResource() { return nullptr; }
// With no map computer every page counts as the one shown.
int32_t PageShown(int32_t) { return 1; }
constexpr ComputerMenuTable kNeutralComputerMenu = {NoSprite, NoResource, PageShown};

// With no targets the two outs are left unwritten and 0 is returned, so a caller must check the
// count before reading them.
int32_t NoTargets(Real64x3*, Real64x3*, int32_t) { return 0; }
void NoMarkerSprite(QTask*, const char*) {}
void NoHighlight(QTask*, const Real64x3*) {}
constexpr ComputerHilightTable kNeutralComputerHilight = {NoTargets, NoType, NoMarkerSprite, NoHighlight};

void NoDrawing(ComputerObjectInfo*) {}
constexpr ComputerObjectTable kNeutralComputerObject = {NoDrawing, NoDrawing, NoDrawing};

// These names are handed to the task system when the events are made, and they are compared with
// its answer later to tell whether a cached id is still theirs.
constexpr char kDrawComputerObject[] = "DrawComputerObject";
constexpr char kDrawCameraCone[] = "DrawCameraCone";

constexpr BinocularOverlayTable kNeutralBinocularOverlay = {NothingFor};
// Through No, the screen grab reports none in progress and the debug console reports that it is
// not taking keys.
constexpr ScreenGrabTable kNeutralScreenGrab = {No};

void NoConsole(int32_t, int32_t) {}
constexpr DebugConsoleLinkTable kNeutralDebugConsole = {No, NoConsole};

void TraceSetActiveMenu(int32_t menu) { CallTrace_Add("MenuManager_SetActiveMenu %d", menu); }
void TraceSetActiveMenuAndState(int32_t menu, int32_t state) {
    CallTrace_Add("MenuManager_SetActiveMenuAndState %d %d", menu, state);
}
void TraceLeaveMenues(int32_t menu, int32_t a, int32_t b) {
    CallTrace_Add("MenuManager_LeaveMenues %d %d %d", menu, a, b);
}
void TraceDisableFading() { CallTrace_Add("MenuManager_DisableFading"); }
void TraceEnableNavigation(int32_t flag) { CallTrace_Add("MenuManager_EnableNavigation %d", flag); }
void TraceHide(int32_t flag) { CallTrace_Add("MenuManager_Hide %d", flag); }
// In MenuManagerTable order, the status and in-game-menu queries both take No. While this table is
// installed, GetStatus never reports 3 and the in-game menu never counts as up.
constexpr MenuManagerTable kNeutralMenuManager = {
    NoTask, TraceSetActiveMenu, TraceSetActiveMenuAndState, TraceLeaveMenues, TraceDisableFading,
    TraceEnableNavigation, No, TraceHide, No};

// ---- The installed tables ----

struct UiLinkState {
    // Each slot starts on its neutral table and only Install writes it afterwards, so no slot is
    // ever null.
    const StatusScreenTable* ptStatusScreen = &kNeutralStatusScreen;
    const StatusMessageTable* ptStatusMessage = &kNeutralStatusMessage;
    const ActionMenuScreenTable* ptActionMenuScreen = &kNeutralActionMenuScreen;
    const ComputerTable* ptComputer = &kNeutralComputer;
    const ComputerMenuTable* ptComputerMenu = &kNeutralComputerMenu;
    const ComputerHilightTable* ptComputerHilight = &kNeutralComputerHilight;
    const ComputerObjectTable* ptComputerObject = &kNeutralComputerObject;
    const BinocularOverlayTable* ptBinocularOverlay = &kNeutralBinocularOverlay;
    const ScreenGrabTable* ptScreenGrab = &kNeutralScreenGrab;
    const DebugConsoleLinkTable* ptDebugConsole = &kNeutralDebugConsole;
    const MenuManagerTable* ptMenuManager = &kNeutralMenuManager;
    // Cached ids of the two named map-computer events: null until first requested and again after
    // deletion.
    QTaskEvent eDrawComputerObject = QTASK_EVENT_NULL;
    QTaskEvent eDrawCameraCone = QTASK_EVENT_NULL;
};

// The single set of slots and caches that every function below reads.
UiLinkState UiLink_t;

// The event of that name, made when the id is not (or no longer) one: a
// reopened task system has forgotten every event it had.
QTaskEvent NamedEvent(QTaskEvent* id, const char* name) {
    // A null cache and an id that the task system now names differently both lead to a new event
    // under this name, which replaces the cached id. Otherwise the cached id is returned as is, so
    // repeated requests share one event.
    if (*id == QTASK_EVENT_NULL || QTask_GetQTaskEventName(*id) != name)
        *id = QTask_NewQTaskEventFn(QTASK_TYPE_UNDEFINED, name);
    return *id;
}

void DeleteNamedEvent(QTaskEvent* id, const char* name) {
    // Only an event still carrying this name is deleted, so an id that a reopened task system
    // reused for another event is left alone. The cache is cleared in both cases, so the next
    // request makes a fresh event.
    if (*id != QTASK_EVENT_NULL && QTask_GetQTaskEventName(*id) == name) QTask_DeleteQTaskEvent(*id);
    *id = QTASK_EVENT_NULL;
}

// Storing the neutral table for null keeps every slot non-null. The given pointer itself is
// stored, so the table must outlive its installation.
template <typename Table>
void Install(const Table** slot, const Table* table, const Table& neutral) {
    *slot = table ? table : &neutral;
}

}  // namespace

// ---- Status screen ----

void StatusScreen_SetTable(const StatusScreenTable* table) {
    Install(&UiLink_t.ptStatusScreen, table, kNeutralStatusScreen);
}
// Each forwarder calls its slot's entry without checks, relying on Install to keep the slot
// non-null and on installed tables to fill every entry.
QTask* StatusScreen_GetStatusScreen() { return UiLink_t.ptStatusScreen->pfGetStatusScreen(); }
QTaskEvent StatusScreen_GetStatusDisplayQTaskEvent() {
    return UiLink_t.ptStatusScreen->pfGetStatusDisplayQTaskEvent();
}
void StatusScreen_ShowMessage(const char* text, int32_t colour) {
    UiLink_t.ptStatusScreen->pfShowMessage(text, colour);
}
void StatusScreen_ShowCritical(const char* text, int32_t colour) {
    UiLink_t.ptStatusScreen->pfShowCritical(text, colour);
}
void StatusScreen_SetMapStatusDelay(int32_t ticks) { UiLink_t.ptStatusScreen->pfSetMapStatusDelay(ticks); }
void StatusScreen_ShowMonitorMessage(const char* text, int32_t colour) {
    UiLink_t.ptStatusScreen->pfShowMonitorMessage(text, colour);
}
void StatusScreen_AddScoreClient(void* client) { UiLink_t.ptStatusScreen->pfAddScoreClient(client); }
void StatusScreen_RemoveScoreClient(void* client) { UiLink_t.ptStatusScreen->pfRemoveScoreClient(client); }
void StatusScreen_SetTalkText(const char* text) { UiLink_t.ptStatusScreen->pfSetTalkText(text); }
void StatusScreen_SetTalkColour(int32_t red, int32_t green, int32_t blue) {
    UiLink_t.ptStatusScreen->pfSetTalkColour(red, green, blue);
}
void StatusScreen_SetClientStats(const int32_t* words) { UiLink_t.ptStatusScreen->pfSetClientStats(words); }
void StatusScreen_DrawLocator(QTask* screen, float x, float y, float depth, float alpha, int32_t red, int32_t green,
                              int32_t blue, const char* text) {
    UiLink_t.ptStatusScreen->pfDrawLocator(screen, x, y, depth, alpha, red, green, blue, text);
}

// The fade shared by every fading marker.
float StatusScreen_GetFancyFade(int32_t t, int32_t total) {
    // A non-positive total returns 0 before the division, so a zero-length fade shows nothing.
    if (total <= 0) return 0.0f;
    // x is the elapsed fraction: 0 with all ticks left and 1 at the end.
    const float x = 1.0f - float(t) / float(total);
    // Alpha is full until 90% has elapsed, then falls linearly to 0. For example, with total 100
    // and t 5, x is about 0.95 and the fade about 1 - 10 × 0.05 = 0.5.
    const float fade = x < 0.9f ? 1.0f : 1.0f - 10.0f * (x - 0.9f);
    // A negative t pushes x past 1 and gives a negative fade, which is clamped to 0; a t above
    // total gives x below 0, which already yields 1.
    return fade < 0.0f ? 0.0f : (fade > 1.0f ? 1.0f : fade);
}

const char* const* StatusScreen_GetActivateIconPointerArray() {
    return UiLink_t.ptStatusScreen->pfGetActivateIconPointerArray();
}

const QSprite* StatusScreen_GetActivateIcon(int32_t index) {
    // The cast requires the status-screen task to be the tQTask that begins a StatusScreen. With
    // no screen up, the neutral table's null reaches the check below.
    auto* screen = reinterpret_cast<StatusScreen*>(StatusScreen_GetStatusScreen());
    // Indices outside 0 to 20 return null instead of reading past the icon array.
    if (!screen || index < 0 || index >= STATUSSCREEN_ACTIVATE_ICONS) return nullptr;
    return &screen->atQSpriteActivateIcon[index];
}

// ---- Status messages ----

void StatusMessage_SetTable(const StatusMessageTable* table) {
    Install(&UiLink_t.ptStatusMessage, table, kNeutralStatusMessage);
}
QTask* StatusMessage_New(QTask* parent, const char* text, const char* sprite, const char* sound, int32_t flag) {
    return UiLink_t.ptStatusMessage->pfNew(parent, text, sprite, sound, flag);
}

// ---- Action menu screen ----

void ActionMenuScreen_SetTable(const ActionMenuScreenTable* table) {
    Install(&UiLink_t.ptActionMenuScreen, table, kNeutralActionMenuScreen);
}
QTask* ActionMenuScreen_GetQTask() { return UiLink_t.ptActionMenuScreen->pfGetQTask(); }
QTaskEvent ActionMenuScreen_GetDrawActionItemQTaskEvent() {
    return UiLink_t.ptActionMenuScreen->pfGetDrawActionItemQTaskEvent();
}
void ActionMenuScreen_DrawActionItem(QTask* screen, const void* sprite, void* record) {
    UiLink_t.ptActionMenuScreen->pfDrawActionItem(screen, sprite, record);
}
void ActionMenuScreen_Draw(QTask* list) { UiLink_t.ptActionMenuScreen->pfDraw(list); }
void ActionMenuScreen_Scroll(int32_t delta) { UiLink_t.ptActionMenuScreen->pfScroll(delta); }
void ActionMenuScreen_SetNoDrawTimeout(QTask* list, int32_t ticks) {
    UiLink_t.ptActionMenuScreen->pfSetNoDrawTimeout(list, ticks);
}

int32_t ActionMenuScreen_RegisterActionItem(QTask* list, QTask* owner, QTask* target, const void* key) {
    return UiLink_t.ptActionMenuScreen->pfRegisterActionItem(list, owner, target, key);
}
void ActionMenuScreen_Update(QTask* list) { UiLink_t.ptActionMenuScreen->pfUpdate(list); }
int32_t ActionMenuScreen_GetCurrentItem(QTask* list, int32_t slot, QTask** owner, QTask** target,
                                        const void** key) {
    return UiLink_t.ptActionMenuScreen->pfGetCurrentItem(list, slot, owner, target, key);
}
int32_t ActionMenuScreen_IsFirstActionItem(QTask* list, const QTask* owner, const void* key) {
    return UiLink_t.ptActionMenuScreen->pfIsFirstActionItem(list, owner, key);
}
void ActionMenuScreen_ClearHistory(QTask* list) { UiLink_t.ptActionMenuScreen->pfClearHistory(list); }

// ---- Map computer ----

void Computer_SetTable(const ComputerTable* table) { Install(&UiLink_t.ptComputer, table, kNeutralComputer); }
void Computer_SetEnabled(int32_t flag) { UiLink_t.ptComputer->pfSetEnabled(flag); }
QTask* Computer_GetComputerQTask() { return UiLink_t.ptComputer->pfGetComputerQTask(); }
void Computer_SetStartupMode(int32_t page) { UiLink_t.ptComputer->pfSetStartupMode(page); }
void Computer_New(QTask* player) { UiLink_t.ptComputer->pfNew(player); }
void Computer_Delete() { UiLink_t.ptComputer->pfDelete(); }

void ComputerMenu_SetTable(const ComputerMenuTable* table) {
    Install(&UiLink_t.ptComputerMenu, table, kNeutralComputerMenu);
}
const char* ComputerMenu_GetBombTargetSprite() { return UiLink_t.ptComputerMenu->pfGetBombTargetSprite(); }
const ComputerMenuResource* ComputerMenu_GetComputerMenuResource() {
    return UiLink_t.ptComputerMenu->pfGetComputerMenuResource();
}
int32_t ComputerMenu_GotoMenu(int32_t page) { return UiLink_t.ptComputerMenu->pfGotoMenu(page); }

void ComputerHilight_SetTable(const ComputerHilightTable* table) {
    Install(&UiLink_t.ptComputerHilight, table, kNeutralComputerHilight);
}
int32_t ComputerHilight_GetEnumObjectivePos(Real64x3* first, Real64x3* further, int32_t objective) {
    return UiLink_t.ptComputerHilight->pfGetEnumObjectivePos(first, further, objective);
}
QTaskType ComputerHilight_GetQTaskType() { return UiLink_t.ptComputerHilight->pfGetQTaskType(); }
void ComputerHilight_SetSprite(QTask* marker, const char* sprite) {
    UiLink_t.ptComputerHilight->pfSetSprite(marker, sprite);
}
void ComputerHilight_SetObjectivePos(QTask* highlight, const Real64x3* position) {
    UiLink_t.ptComputerHilight->pfSetObjectivePos(highlight, position);
}

void ComputerObject_SetTable(const ComputerObjectTable* table) {
    Install(&UiLink_t.ptComputerObject, table, kNeutralComputerObject);
}
// Rather than coming from the installed table, this event is made here by name on first request
// and then served from the cache.
QTaskEvent ComputerObject_GetDrawComputerObjectQTaskEvent() {
    return NamedEvent(&UiLink_t.eDrawComputerObject, kDrawComputerObject);
}
QTaskEvent ComputerObject_GetDrawCameraConeQTaskEvent() {
    return NamedEvent(&UiLink_t.eDrawCameraCone, kDrawCameraCone);
}
// Both caches end up null, so the next request for either event creates it again.
void ComputerObject_DeleteQTaskEvents() {
    DeleteNamedEvent(&UiLink_t.eDrawComputerObject, kDrawComputerObject);
    DeleteNamedEvent(&UiLink_t.eDrawCameraCone, kDrawCameraCone);
}
void ComputerObject_DrawSprite(ComputerObjectInfo* info) { UiLink_t.ptComputerObject->pfDrawSprite(info); }
void ComputerObject_DrawMarker(ComputerObjectInfo* info) { UiLink_t.ptComputerObject->pfDrawMarker(info); }
void ComputerObject_DrawText(ComputerObjectInfo* info) { UiLink_t.ptComputerObject->pfDrawText(info); }

// ---- Overlays and screen grabs ----

void BinocularOverlay_SetTable(const BinocularOverlayTable* table) {
    Install(&UiLink_t.ptBinocularOverlay, table, kNeutralBinocularOverlay);
}
void BinocularOverlay_EnableInfra(int32_t isOn) { UiLink_t.ptBinocularOverlay->pfEnableInfra(isOn); }

void ScreenGrab_SetTable(const ScreenGrabTable* table) { Install(&UiLink_t.ptScreenGrab, table, kNeutralScreenGrab); }
// The neutral table answers 0, so no grab is ever reported without a screen-grab module.
int32_t ScreenGrab_InProgress() { return UiLink_t.ptScreenGrab->pfInProgress(); }

// ---- Debug console ----

void DebugConsoleLink_SetTable(const DebugConsoleLinkTable* table) {
    Install(&UiLink_t.ptDebugConsole, table, kNeutralDebugConsole);
}
// Under the neutral table this is 0, so the console never takes keys until a table is installed.
int32_t DebugConsoleLink_IsActive() { return UiLink_t.ptDebugConsole->pfIsActive(); }
void DebugConsoleLink_OpenOnConsole(int32_t consoleID, int32_t exitKey) {
    UiLink_t.ptDebugConsole->pfOpenOnConsole(consoleID, exitKey);
}

// ---- Menu manager ----

void MenuManager_SetTable(const MenuManagerTable* table) {
    Install(&UiLink_t.ptMenuManager, table, kNeutralMenuManager);
}
QTask* MenuManager_GetQTask() { return UiLink_t.ptMenuManager->pfGetQTask(); }
void MenuManager_SetActiveMenu(int32_t menu) { UiLink_t.ptMenuManager->pfSetActiveMenu(menu); }
void MenuManager_SetActiveMenuAndState(int32_t menu, int32_t state) {
    UiLink_t.ptMenuManager->pfSetActiveMenuAndState(menu, state);
}
void MenuManager_LeaveMenues(int32_t menu, int32_t a, int32_t b) { UiLink_t.ptMenuManager->pfLeaveMenues(menu, a, b); }
void MenuManager_DisableFading() { UiLink_t.ptMenuManager->pfDisableFading(); }
void MenuManager_EnableNavigation(int32_t flag) { UiLink_t.ptMenuManager->pfEnableNavigation(flag); }
// The neutral table answers 0 here, never 3.
int32_t MenuManager_GetStatus() { return UiLink_t.ptMenuManager->pfGetStatus(); }
void MenuManager_Hide(int32_t flag) { UiLink_t.ptMenuManager->pfHide(flag); }
int32_t MenuManager_IsInGameMenuEnabled() { return UiLink_t.ptMenuManager->pfIsInGameMenuEnabled(); }
