// What the world, the placed objects and the session ask of the user
// interface above them: the status and action-menu screens, status messages,
// the map computer, the binocular overlay, screen grabs and the menu manager.
// Each user-interface module installs its table when it opens and clears it
// when it closes. Until one is installed the neutral entries answer as a
// server with no user interface does: nothing is shown or drawn, every
// question gets "none", and the lines that would be shown are reported to the
// call trace.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "presentation/qsprite.h"
#include "presentation/rendercontext.h"

struct Text;

// ---- Status screen ----

constexpr int32_t STATUSSCREEN_MESSAGE_ICONS = 4;
constexpr int32_t STATUSSCREEN_ACTIVATE_ICONS = 21;
// One slot per network id (0 to 34).
constexpr int32_t STATUSSCREEN_SCORE_CLIENTS = 35;
constexpr int32_t STATUSSCREEN_SCORE_ROWS = 16;
constexpr int32_t STATUSSCREEN_SCORE_COLUMNS = 5;

// The heads-up display. The world draws with its sprites and texts, reads the
// message screen and the scoreboard flag, and the network objective code sets
// nObjectiveHoldTicks. Network-only texts are null in other games.
struct StatusScreen {
    QTask tQTask;
    RenderContext tRenderContext;
    void* ptResource;
    QSprite tQSpriteStanceCrouching, tQSpriteStanceFlying, tQSpriteStanceLying, tQSpriteStanceRunning,
        tQSpriteStanceStanding, tQSpriteCross, tQSpritePowerBarBackground, tQSpritePowerBar, tQSpriteVisibilityMeter,
        tQSpriteVisibilityBar, tQSpriteVisibilityAlert;
    QSprite atQSpriteMessageIcon[STATUSSCREEN_MESSAGE_ICONS];
    QSprite atQSpriteActivateIcon[STATUSSCREEN_ACTIVATE_ICONS];
    QSprite* ptFont;
    Text* ptWeaponNameText;
    Text* ptAmmoText;
    Text* ptVisibilityTopText;
    Text* ptVisibilityBottomText;
    Text* ptTimerText;
    Text* ptMapStatText;
    Text* ptFireTypeText;
    Text* ptTalkText;
    Text* ptMoneyText;
    Text* ptSpawnCostText;
    Text* ptShopText;
    Text* aptModeText[3];
    Text* ptLocatorText;
    Text* ptServerNameText;
    Text* ptSlotsText;  // never drawn
    Text* ptRangeText;
    Text* ptObjectiveText;
    Text* ptPlayerHeaderText;  // never drawn
    Text* aptBriefingText[9];
    Text* aptObjectiveLeftText[7];
    Text* aptObjectiveRightText[7];
    Text* aptTeamNameText[2];
    Text* aptTeamScoreText[2];
    Text* aptColumnText[4];
    Text* ptDividerText;  // never drawn
    Text* aatScoreRow[2][STATUSSCREEN_SCORE_ROWS][STATUSSCREEN_SCORE_COLUMNS];
    int32_t nScoreClient;
    int32_t nObjectiveHoldTicks;
    float vRadarRange;  // world units
    void* aptScoreClient[STATUSSCREEN_SCORE_CLIENTS];
    QTask* ptStatusMessageScreen;
    float vActivateIconPulse;
    QTask* ptServerMessages;
    QTask* ptCriticalMessages;
    float vCompassDirection[3];
    Text* aptCompassLetter[4];
    float vFontHeight;
    int32_t isScoreboardShown;
};

// What "StatusDisplay" hands on: the status screen, then the receiving task.
struct StatusDisplayContext {
    QTask* ptStatusScreen;
    QTask* ptReceiver;
};

// Every entry must be set.
struct StatusScreenTable {
    QTask* (*pfGetStatusScreen)();
    QTaskEvent (*pfGetStatusDisplayQTaskEvent)();
    void (*pfShowMessage)(const char* text, int32_t colour);
    void (*pfShowCritical)(const char* text, int32_t colour);
    void (*pfShowMonitorMessage)(const char* text, int32_t colour);
    void (*pfSetMapStatusDelay)(int32_t ticks);
    void (*pfAddScoreClient)(void* client);
    void (*pfRemoveScoreClient)(void* client);
    void (*pfSetTalkText)(const char* text);
    void (*pfSetTalkColour)(int32_t red, int32_t green, int32_t blue);
    void (*pfSetClientStats)(const int32_t* words);
    void (*pfDrawLocator)(QTask* screen, float x, float y, float depth, float alpha, int32_t red, int32_t green,
                          int32_t blue, const char* text);
    const char* const* (*pfGetActivateIconPointerArray)();
};
// Null restores the neutral table. The table is kept, not copied.
void StatusScreen_SetTable(const StatusScreenTable* table);

// The status screen while it is up, else null.
QTask* StatusScreen_GetStatusScreen();
// "StatusDisplay", by which the player, its weapons and overlays draw their
// parts; the null event while no status screen registered it.
QTaskEvent StatusScreen_GetStatusDisplayQTaskEvent();
// The 21 action-icon sprite names, "STATUSSCREEN:action_searchcab.spr" first.
const char* const* StatusScreen_GetActivateIconPointerArray();
// The live screen's loaded action icon of that index, else null.
const QSprite* StatusScreen_GetActivateIcon(int32_t index);
// Adds a line with a colour class to the message list, or to the critical list.
void StatusScreen_ShowMessage(const char* text, int32_t colour);
void StatusScreen_ShowCritical(const char* text, int32_t colour);
// A critical line whose text goes unchanged to the monitor log.
void StatusScreen_ShowMonitorMessage(const char* text, int32_t colour);
// Holds back the map status display in mode 9 for the ticks.
void StatusScreen_SetMapStatusDelay(int32_t ticks);
// The scoreboard's list of players (the argument is a NetworkClient).
void StatusScreen_AddScoreClient(void* client);
void StatusScreen_RemoveScoreClient(void* client);
// The chat input line and its colour.
void StatusScreen_SetTalkText(const char* text);
void StatusScreen_SetTalkColour(int32_t red, int32_t green, int32_t blue);
// The network statistics display: 18 words in the layout of a client's statistics.
void StatusScreen_SetClientStats(const int32_t* words);
// A text marker at screen fractions x, y (the depth is not used), in the
// colour with the alpha.
void StatusScreen_DrawLocator(QTask* screen, float x, float y, float depth, float alpha, int32_t red, int32_t green,
                              int32_t blue, const char* text);
// The alpha of a marker with t of T ticks left: 1, fading out over the last tenth.
float StatusScreen_GetFancyFade(int32_t t, int32_t total);

// ---- Status messages ----

struct StatusMessageTable {
    QTask* (*pfNew)(QTask* parent, const char* text, const char* sprite, const char* sound, int32_t flag);
};
// Null restores the neutral table. The table is kept, not copied.
void StatusMessage_SetTable(const StatusMessageTable* table);

QTask* StatusMessage_New(QTask* parent, const char* text, const char* sprite, const char* sound, int32_t flag);

// ---- Action menu screen ----

// Every entry must be set.
struct ActionMenuScreenTable {
    QTask* (*pfGetQTask)();
    QTaskEvent (*pfGetDrawActionItemQTaskEvent)();
    void (*pfDrawActionItem)(QTask* screen, const void* sprite, void* record);
    void (*pfDraw)(QTask* list);
    void (*pfScroll)(int32_t delta);
    void (*pfSetNoDrawTimeout)(QTask* list, int32_t ticks);
    int32_t (*pfRegisterActionItem)(QTask* list, QTask* owner, QTask* target, const void* key);
    void (*pfUpdate)(QTask* list);
    int32_t (*pfGetCurrentItem)(QTask* list, int32_t slot, QTask** owner, QTask** target, const void** key);
    int32_t (*pfIsFirstActionItem)(QTask* list, const QTask* owner, const void* key);
    void (*pfClearHistory)(QTask* list);
};
// Null restores the neutral table. The table is kept, not copied.
void ActionMenuScreen_SetTable(const ActionMenuScreenTable* table);

QTask* ActionMenuScreen_GetQTask();
// "DrawActionItem", sent to the player's activation candidate.
QTaskEvent ActionMenuScreen_GetDrawActionItemQTaskEvent();
// Registers the sprite centred at the record's place; nothing for null.
void ActionMenuScreen_DrawActionItem(QTask* screen, const void* sprite, void* record);
// Draws the list.
void ActionMenuScreen_Draw(QTask* list);
// Moves the menu's choice by delta items.
void ActionMenuScreen_Scroll(int32_t delta);
// Hides the action list for that many ticks.
void ActionMenuScreen_SetNoDrawTimeout(QTask* list, int32_t ticks);
// The tick's action items, six at most: owner (the object offered), target
// (the task that draws its icon; null: the screen) and key (what the choice
// stands for, or null). Registers the item in its own slot or a free one;
// 1 when registered, 0 when dropped.
int32_t ActionMenuScreen_RegisterActionItem(QTask* list, QTask* owner, QTask* target, const void* key);
// The item of slot 0 to 5, registered this tick, through the three outs (each
// may be null); 0 when none.
int32_t ActionMenuScreen_GetCurrentItem(QTask* list, int32_t slot, QTask** owner, QTask** target, const void** key);
// 1 when the selected item (first of the last shown order) has that owner and
// key and the list is not hidden.
int32_t ActionMenuScreen_IsFirstActionItem(QTask* list, const QTask* owner, const void* key);
// Empties the six items.
void ActionMenuScreen_ClearHistory(QTask* list);
// The tick's bookkeeping after the registrations: the shown order is rebuilt
// and items not registered this tick leave.
void ActionMenuScreen_Update(QTask* list);

// ---- Map computer ----

// What an object fills in to be drawn on the map computer.
struct ComputerObjectInfo {
    const Real64x3* ptPos;
    const Real32x9* ptOrientation;
    float vSize;
    int32_t eMarker;  // -1 none
    int32_t eMarkerColor;
};

// The map computer's shared sprites that world objects draw with.
struct ComputerMenuResource {
    const QSprite* ptCameraIcon;  // animated, nCameraIconFrames frames
    const QSprite* ptCameraIconOff;
    int32_t nCameraIconFrames;
    QSprite* ptFont1;  // the small font
    QSprite* ptFont3;  // menu font 3
    QSprite atHud[2];  // the radar's background and its turning ring
};

// The map computer itself. Every entry must be set.
struct ComputerTable {
    void (*pfSetEnabled)(int32_t flag);
    QTask* (*pfGetComputerQTask)();
    void (*pfSetStartupMode)(int32_t page);
    void (*pfNew)(QTask* player);
    void (*pfDelete)();
};
// Null restores the neutral table. The table is kept, not copied.
void Computer_SetTable(const ComputerTable* table);

// Whether the map page is available; the player's input task writes it every tick.
void Computer_SetEnabled(int32_t flag);
// The map computer while it is up, else null.
QTask* Computer_GetComputerQTask();
// The page the map computer opens on (1 map, 2 objectives, 3 log, 4 HQ).
void Computer_SetStartupMode(int32_t page);
// The map computer of the player, opened and closed.
void Computer_New(QTask* player);
void Computer_Delete();

// The map computer's pages and resource. Every entry must be set.
struct ComputerMenuTable {
    const char* (*pfGetBombTargetSprite)();
    const ComputerMenuResource* (*pfGetComputerMenuResource)();
    int32_t (*pfGotoMenu)(int32_t page);
};
// Null restores the neutral table. The table is kept, not copied.
void ComputerMenu_SetTable(const ComputerMenuTable* table);

// The bomb-target sprite named by the map computer's resource.
const char* ComputerMenu_GetBombTargetSprite();
// The shared resource, null while none is loaded.
const ComputerMenuResource* ComputerMenu_GetComputerMenuResource();
// Opens the page; 1 when it is the page already shown, 0 when another was opened.
int32_t ComputerMenu_GotoMenu(int32_t page);

// The map computer's highlights. Every entry must be set.
struct ComputerHilightTable {
    int32_t (*pfGetEnumObjectivePos)(Real64x3* first, Real64x3* further, int32_t objective);
    QTaskType (*pfGetQTaskType)();
    void (*pfSetSprite)(QTask* marker, const char* sprite);
    void (*pfSetObjectivePos)(QTask* highlight, const Real64x3* position);
};
// Null restores the neutral table. The table is kept, not copied.
void ComputerHilight_SetTable(const ComputerHilightTable* table);

// The target positions of an objective: the first, the further one, and
// their number (0 when the objective has none).
int32_t ComputerHilight_GetEnumObjectivePos(Real64x3* first, Real64x3* further, int32_t objective);
// The type of the map computer's marker objects (undefined until they exist).
QTaskType ComputerHilight_GetQTaskType();
void ComputerHilight_SetSprite(QTask* marker, const char* sprite);
// Places the map highlight 2 m above the position.
void ComputerHilight_SetObjectivePos(QTask* highlight, const Real64x3* position);

// The map computer's object drawing. Every entry must be set.
struct ComputerObjectTable {
    QTaskEvent (*pfGetDrawComputerObjectQTaskEvent)();
    QTaskEvent (*pfGetDrawCameraConeQTaskEvent)();
    void (*pfDrawMarker)(ComputerObjectInfo* info);
};
// Null restores the neutral table. The table is kept, not copied.
void ComputerObject_SetTable(const ComputerObjectTable* table);

// "DrawComputerObject" (context a ComputerObjectInfo); the null event while
// the map computer has not registered it.
QTaskEvent ComputerObject_GetDrawComputerObjectQTaskEvent();
// The event that draws a camera's view cone on the map.
QTaskEvent ComputerObject_GetDrawCameraConeQTaskEvent();
void ComputerObject_DrawMarker(ComputerObjectInfo* info);

// ---- Overlays and screen grabs ----

struct BinocularOverlayTable {
    void (*pfEnableInfra)(int32_t isOn);
};
// Null restores the neutral table. The table is kept, not copied.
void BinocularOverlay_SetTable(const BinocularOverlayTable* table);

// Thermal vision of the binocular overlay, on (1) or off (0).
void BinocularOverlay_EnableInfra(int32_t isOn);

struct ScreenGrabTable {
    int32_t (*pfInProgress)();
};
// Null restores the neutral table. The table is kept, not copied.
void ScreenGrab_SetTable(const ScreenGrabTable* table);

// 1 while a screen grab is being taken.
int32_t ScreenGrab_InProgress();

// ---- Debug console ----

// The on-screen debug console, which the player opens on the network command
// console with the chat key. Every entry must be set.
struct DebugConsoleLinkTable {
    int32_t (*pfIsActive)();
    void (*pfOpenOnConsole)(int32_t consoleID, int32_t exitKey);
};
// Null restores the neutral table. The table is kept, not copied.
void DebugConsoleLink_SetTable(const DebugConsoleLinkTable* table);

// Whether the console takes the keys now.
int32_t DebugConsoleLink_IsActive();
// Shows the console on the channel in a window of its own, maximised and
// taking the keys until the exit key closes it.
void DebugConsoleLink_OpenOnConsole(int32_t consoleID, int32_t exitKey);

// ---- Menu manager ----

// Every entry must be set.
struct MenuManagerTable {
    QTask* (*pfGetQTask)();
    void (*pfSetActiveMenu)(int32_t menu);
    void (*pfSetActiveMenuAndState)(int32_t menu, int32_t state);
    void (*pfLeaveMenues)(int32_t menu, int32_t a, int32_t b);
    void (*pfDisableFading)();
    void (*pfEnableNavigation)(int32_t flag);
    int32_t (*pfGetStatus)();
    void (*pfHide)(int32_t flag);
    int32_t (*pfIsInGameMenuEnabled)();
};
// Null restores the neutral table. The table is kept, not copied.
void MenuManager_SetTable(const MenuManagerTable* table);

QTask* MenuManager_GetQTask();
// In-game menus, by their menu ids.
void MenuManager_SetActiveMenu(int32_t menu);
void MenuManager_SetActiveMenuAndState(int32_t menu, int32_t state);
void MenuManager_LeaveMenues(int32_t menu, int32_t a, int32_t b);
void MenuManager_DisableFading();
// Keyboard and mouse navigation of the menus on (1) or off (0).
void MenuManager_EnableNavigation(int32_t flag);
// 3 while the in-game menu is shown.
int32_t MenuManager_GetStatus();
// Hides (1) or shows (0) the in-game menu.
void MenuManager_Hide(int32_t flag);
// Whether the in-game menu is up.
int32_t MenuManager_IsInGameMenuEnabled();
