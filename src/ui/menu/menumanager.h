// Menu manager: the task at the root of one menu. It is built from a menu
// script (a task file) that creates it with its screens and widgets, loads the
// menu's sprites, pictures, fonts and texts, runs a 21-state machine that
// activates screens with fades, keeps a stack of screens to return to, opens
// popups, turns the mouse into the widgets' input record and the key ring into
// focus moves, and leaves the menus for the game, the main menu or the desktop.
#pragma once
#include <cstdint>

#include "foundation/qreference.h"
#include "foundation/qtask.h"
#include "presentation/picture.h"
#include "presentation/qsprite.h"
#include "presentation/rendercontext.h"
#include "presentation/soundsys.h"
// The current manager's operations the player, the chat and the network modes
// reach through the link.
#include "presentation/uilink.h"
#include "ui/menu/menuwindow.h"

struct LevelExpression;

// States (eState); scripts, widgets and callers store the numbers.
enum : int32_t {
    MENUMANAGER_STATE_ACTIVATE_WITH_DATA = 0,
    MENUMANAGER_STATE_ACTIVATE = 1,
    MENUMANAGER_STATE_ACTIVATE_AT_ONCE = 2,
    MENUMANAGER_STATE_INTERACTIVE = 3,
    MENUMANAGER_STATE_PAUSED = 4,
    MENUMANAGER_STATE_CHANGE_LANGUAGE = 5,
    MENUMANAGER_STATE_FADE_IN = 6,
    MENUMANAGER_STATE_FADE_OUT = 7,
    MENUMANAGER_STATE_POPUP_FADE_IN = 8,
    MENUMANAGER_STATE_POPUP_FADE_OUT = 9,
    MENUMANAGER_STATE_IDLE = 10,
    MENUMANAGER_STATE_QUIT = 11,
    MENUMANAGER_STATE_QUIT_TO_MAIN_MENU = 12,
    MENUMANAGER_STATE_RESTART_LEVEL = 13,
    MENUMANAGER_STATE_START_GAME = 14,
    MENUMANAGER_STATE_JOIN_GAME = 15,
    MENUMANAGER_STATE_OPEN_POPUP = 16,
    MENUMANAGER_STATE_POPUP_CLOSED = 17,
    MENUMANAGER_STATE_DISABLED = 18,
    MENUMANAGER_STATE_ENABLE = 19,
    MENUMANAGER_STATE_HIDDEN = 20,
};

constexpr int32_t MENUMANAGER_MAX_SELECTABLE = 32;
constexpr int32_t MENUMANAGER_MAX_TAB_STOPS = 32;
constexpr int32_t MENUMANAGER_STACK_SIZE = 16;
constexpr int32_t MENUMANAGER_MAX_SPRITES = 64;
constexpr int32_t MENUMANAGER_MAX_FONTS = 16;
constexpr int32_t MENUMANAGER_MAX_PICTURES = 32;
constexpr int32_t MENUMANAGER_MAX_LANGUAGE_RESOURCES = 32;
constexpr int32_t MENUMANAGER_NAME_SIZE = 64;
constexpr int32_t MENUMANAGER_PATH_SIZE = 256;
// The fade counter runs from 0 (invisible) to this (full).
constexpr int32_t MENUMANAGER_FADE_FULL = 16;
// Level task ids [first, end) kept for the tasks of menus.
constexpr int32_t MENUMANAGER_FIRST_ID = 900;
constexpr int32_t MENUMANAGER_END_ID = 1000;

struct MenuManagerSprite {
    char zName[MENUMANAGER_NAME_SIZE];
    QSprite tSprite;
};
struct MenuManagerFont {
    char zName[MENUMANAGER_NAME_SIZE];
    QSprite* ptFont;
};
struct MenuManagerPicture {
    char zName[MENUMANAGER_NAME_SIZE];
    Picture* ptPicture;
};

struct MenuManager {
    QTask tQTask;
    int32_t nActiveScreenID;  // level task id of the active screen; -1 none
    int32_t nPopupScreenID;  // of the popup to open; -1 none
    int32_t eSavedState;  // while hidden
    int32_t eState;
    int32_t eNextState;  // entered when a fade-out ends
    QTask* ptActiveScreen;
    QTask* ptPopupScreen;  // the open popup, or null
    QReference* ptSelectedWindow;  // keyboard focus (weak: reads null once the window is gone), or null
    MenuWindow* aptSelectable[MENUMANAGER_MAX_SELECTABLE];
    MenuWindow* aptTabStop[MENUMANAGER_MAX_TAB_STOPS];
    int32_t nSelectable;
    int32_t nTabStop;
    int32_t nSelectedIndex;
    int32_t nTabIndex;
    int32_t nFadeDrawn;  // fade counter at the last draw pass
    int32_t nFadeDrawnBefore;  // at the draw pass before that
    int32_t nFadeCount;
    int32_t nFadeForWidgets;  // what the widgets read while drawing
    char* zDemoExpression;  // "Enable demo expression"
    char* zDefaultScreenExpression;  // "Default menuscreen expression"
    // Resources: the menu's pack, the mission sprites' pack, the language
    // packs and the tables filled from them.
    char zResourcePath[MENUMANAGER_PATH_SIZE];
    void* pMenuResource;
    void* pMissionSpriteResource;
    void* apLanguageResource[MENUMANAGER_MAX_LANGUAGE_RESOURCES];
    int32_t nLanguageResources;
    MenuManagerFont atFont[MENUMANAGER_MAX_FONTS];
    MenuManagerSprite atSprite[MENUMANAGER_MAX_SPRITES];
    MenuManagerPicture atPicture[MENUMANAGER_MAX_PICTURES];
    int16_t nSprites;
    int16_t nFonts;
    int16_t nPictures;
    RenderContext tRenderContext;  // the whole display
    int32_t nSavedFrequency;  // the flow's frequency before a main menu set 60; -1 unchanged
    uint8_t isSaveButton;
    uint8_t isSymbolsRegistered;
    uint8_t isKeyRingOpened;
    uint8_t isSoundsLoaded;
    uint8_t isOwnDisplay;  // fades take 16 ticks instead of 8
    uint8_t isDemoAllowed;
    uint8_t isDemoResetRequested;
    uint8_t isNavigationEnabled;
    uint8_t isFadingDisabled;
    char zTaskPath[MENUMANAGER_PATH_SIZE];  // the script the manager was built from
    QTask* ptCursor;  // not a child
    MenuInputContext tInputContext;
    QTask* ptBackgroundFXTask;  // run and drawn with the menu when set
    int32_t eLanguage;
    int32_t nStack;
    int32_t anStack[MENUMANAGER_STACK_SIZE];  // oldest first
    uint8_t isMusic;
    SoundRequest tMusicRequest;
    QReference* ptCaptureKeyboard;  // a widget reading the key ring itself
    QReference* ptCaptureMouseWheel;
    MenuManager* ptNextLive;  // the module's list of managers that exist
};

// The type, its parameters, the alias "MENUSYS:", the menus' level task ids
// and the global script function; the link's menu entries and the join menus'
// view in the server browser. Closing undoes them.
void MenuManager_Open();
void MenuManager_Close();
// The entries the module installs in the link (for wrappers that forward to it).
const MenuManagerTable* MenuManager_GetLinkTable();

// ---- Building (menu scripts) ----

// Runs the menu script under parent and returns the manager it created, which
// starts in state 0 (isStartOpen) or 10. A script that cannot be loaded or
// creates no manager is fatal.
QTask* MenuManager_New(QTask* parent, const char* menuScript, int32_t isMainMenu, int32_t isStartOpen,
                       int32_t isDemoAllowed);
void MenuManager_Delete(QTask* manager);
QTaskType MenuManager_GetQTaskType();
int32_t MenuManager_GetActiveGameLanguage(QTask* manager);
// The integer value of a compiled level expression; 0 when it has none.
int32_t MenuManager_RunLevelExpressionInt(LevelExpression* expression);
// The level task id the default screen expression names, or -1.
int32_t MenuManager_GetDefaultMenuID(QTask* manager);
// Resource tables, by file name without path in any case; null when absent.
QSprite* MenuManager_GetSprite(QTask* manager, const char* name);
QSprite* MenuManager_GetFont(QTask* manager, const char* name);
Picture* MenuManager_GetPicture(QTask* manager, const char* name);
void MenuManager_LoadResources(QTask* manager);
void MenuManager_FreeResources(QTask* manager);
// The texts of every language that a menu loads with its resources (the
// session's phrases among them), held apart from any menu: the feed and the
// logs are written in them while no menu exists (a headless client, a
// shutdown). Packs that do not exist are skipped. Each hold is released once;
// the last release keeps what a menu still holds.
void MenuManager_HoldLanguageTexts();
void MenuManager_ReleaseLanguageTexts();

// ---- Operations on a given manager ----

void MenuManager_Pause(QTask* manager);
void MenuManager_Unpause(QTask* manager);
// Focuses the window when it is selectable and not focused already.
void MenuManager_SetSelectedWindow(QTask* manager, QTask* window);
// The window with keyboard focus, or null.
MenuWindow* MenuManager_GetSelectedWindow(QTask* manager);
int32_t MenuManager_GetFadeCount(QTask* manager);
// The alpha widgets draw with: 0 up to fade count 8, rising to 1 at 16.
float MenuManager_GetFadeAlpha(QTask* manager);
MenuInputContext* MenuManager_GetInputContext(QTask* manager);
QTask* MenuManager_GetBackgroundFXTask(QTask* manager);
// Lays out the active screen again, when there is one.
void MenuManager_FormatActiveScreen(QTask* manager);
QTask* MenuManager_GetCaptureKeyboardQTask(QTask* manager);
void MenuManager_SetCaptureKeyboardQTask(QTask* manager, QTask* task);
QTask* MenuManager_GetCaptureMouseWheelQTask(QTask* manager);
void MenuManager_SetCaptureMouseWheelQTask(QTask* manager, QTask* task);
void MenuManager_ResetDemoModeTimer(QTask* manager);
int32_t MenuManager_IsCursorMoved(QTask* manager);
void MenuManager_ResetCursorMoved(QTask* manager);
void MenuManager_GotoNextTAB(QTask* manager);
void MenuManager_ExitTAB(QTask* manager);
// Shows the screen of that level task id (optionally filling it with data),
// the popup of its id, or closes the popup.
void MenuManager_ActivateScreen(QTask* manager, int32_t screenID, int32_t isWriteData);
void MenuManager_ActivatePopupScreen(QTask* manager);
void MenuManager_DeactivatePopupScreen(QTask* manager);

// ---- Operations on the current manager (the last one created) ----
// Without one they do nothing, or answer -1 (ids, states) or 0.

// Appends the active id to the stack, then sets the id and both states; a
// push onto a full stack is refused with a warning.
void MenuManager_PushScreen(int32_t screenID, int32_t state, int32_t nextState);
int32_t MenuManager_GetActiveMenu();
int32_t MenuManager_IsNavigationEnabled();
