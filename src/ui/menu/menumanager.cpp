/*
 * Runs a scripted menu system as a QTask type. The module record MenuManager_t holds the
 * registered type, its parameter list, the chain of live managers and the current one; the link
 * table and the script functions act on that current one. MenuManager_New builds a manager from a
 * menu script and loads sprites, pictures, fonts and language packs found beside its resource
 * path. Each tick, Run drives a state machine that activates screens, fades them with counters
 * that Draw advances, moves keyboard and mouse focus, and turns end states into flow-clock events.
 * Script functions and link entries mostly record a state, next state or screen ID, and Run acts
 * on it on its next pass.
 */
#include "ui/menu/menumanager.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "foundation/file.h"
#include "foundation/inputdevice.h"
#include "foundation/ldebug.h"
#include "foundation/lstring.h"
#include "foundation/memory.h"
#include "foundation/pc_appcontext.h"
#include "foundation/resource.h"
#include "humans/human.h"
#include "level/configinput.h"
#include "level/configtext.h"
#include "level/flowclock.h"
#include "level/gamestate.h"
#include "level/inputport.h"
#include "level/level.h"
#include "level/levelexpression.h"
#include "level/parameterlist.h"
#include "levelobjects/levelflow.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/query/spybrowser.h"
#include "presentation/display.h"
#include "presentation/fontmanager.h"
#include "presentation/screen.h"
#include "script/expression.h"
#include "script/script.h"
#include "script/symbol.h"
#include "ui/menu/cursor.h"
#include "ui/menu/dialogwindow.h"
#include "ui/menu/keyinterface.h"
#include "ui/menu/spybrowserview.h"

namespace {

// Open registers this alias for the local menusystem folder, and Close removes it only when the
// registration succeeded.
constexpr char MENUMANAGER_ALIAS[] = "MENUSYS:";
constexpr char MENUMANAGER_ALIAS_PATH[] = "LOCAL:menusystem/";
// Loaded only when the program is not a dedicated server and the bank exists; isSoundsLoaded
// records this so FreeResources unloads only what was loaded.
constexpr char MENUMANAGER_SOUND_BANK[] = "LOCAL:menusystem/sound/sounds.res";
// Each manager loads this pack. Two managers can therefore hold the same data, which is why
// FreeResources asks IsHeldByManager before flushing it.
constexpr char MENUMANAGER_MISSION_SPRITES[] = "LOCAL:menusystem/missionsprites.res";
// Each file is looked up once per configured language under LOCAL:language/<language name>/. With
// three languages the two files give six packs, in file-major order, bounded by
// MENUMANAGER_MAX_LANGUAGE_RESOURCES.
constexpr const char* MENUMANAGER_LANGUAGE_FILES[] = {"menusystem.res", "missions.res"};
// Matched case-insensitively against loaded sprite file names; UpdateInternalData gives the sprite
// found to the cursor.
constexpr char MENUMANAGER_POINTER_SPRITE[] = "pointer.spr";
// Played on each keyboard focus move and on each focus change made through
// MenuManager_SetSelectedWindow, even when no window ends up focused.
constexpr char MENUMANAGER_FOCUS_SOUND[] = "menu_high";
// Registered once in Open with no context. The function reads ptCurrent when called, so it keeps
// working while managers come and go.
constexpr char MENUMANAGER_ACTIVE_SCREEN_FUNCTION[] = "MenuManager_GetActiveMenuScreen";
// The menu key: Escape's byte in the keyboard table (byte 2 + code).
constexpr int32_t MENUMANAGER_ESCAPE_KEY = 30;
// Idle runs of a failed level before the menu opens by itself.
constexpr int32_t MENUMANAGER_FAILED_LEVEL_DELAY = 150;
// Quiet runs of a main menu before the attract demo starts.
constexpr int32_t MENUMANAGER_DEMO_DELAY = 3600;
// Flow-clock frequency while a main menu exists; the previous frequency is saved in
// nSavedFrequency and restored when that manager is deleted.
constexpr int32_t MENUMANAGER_MAIN_MENU_FREQUENCY = 60;
// Written into the music request before each request whose ID is still zero.
constexpr int32_t MENUMANAGER_MUSIC_FLAGS = 48;

// State shared by every manager; Open and Close reset it by assigning a fresh value.
struct MenuManagerModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
    // The script functions and link entries act on this one. Delete clears it only when the
    // deleted manager is the current one, and then no manager is current even if others remain
    // live.
    MenuManager* ptCurrent = nullptr;  // the last one created
    // Singly linked through ptNextLive, newest first; Create pushes onto it and Delete unlinks.
    MenuManager* ptLive = nullptr;  // every manager that exists
    // Counts consecutive idle runs of a failed level; Run resets it on any run that is not idle.
    int32_t nMenuKeyDelay = 0;
    // Consecutive quiet runs counted by RunDemoTimer; any activity sets it back to zero.
    int32_t nDemoIdle = 0;
    // What the idle test compares with.
    MenuInputContext tLastInput{};
    // The focus and active screen seen on the previous demo-timer run; a change in either counts
    // as activity.
    MenuWindow* ptLastSelected = nullptr;
    QTask* ptLastActiveScreen = nullptr;
    // The menu key's state at the previous run: the keyboard table holds
    // only this tick's states.
    uint8_t byLastEscape = 0;
    // Lets Close remove only an alias that Open actually registered.
    bool isAliasRegistered = false;
    // The language packs held apart from any menu, and how many hold them.
    void* apHeldLanguageResource[MENUMANAGER_MAX_LANGUAGE_RESOURCES] = {};
    // Entries in apHeldLanguageResource.
    int32_t nHeldLanguageResources = 0;
    // Hold calls not yet released: the first hold loads the packs and the last release flushes
    // them.
    int32_t nLanguageHolders = 0;
};
// The single module instance, shared by every manager.
MenuManagerModule MenuManager_t;

// These casts treat the task pointer and the derived record's address as the same, as the code
// does wherever it passes &m->tQTask as the task; they are meaningful only for tasks of those
// types.
MenuManager* AsManager(QTask* task) { return reinterpret_cast<MenuManager*>(task); }
MenuWindow* AsWindow(QTask* task) { return reinterpret_cast<MenuWindow*>(task); }

// False for a null task and while the window type is undefined; otherwise true for the window type
// and any type derived from it.
bool IsWindow(const QTask* task) {
    const QTaskType window = MenuWindow_GetQTaskType();
    return task && window != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(task->nType, window);
}

// ---- Fades ----

void SetFadeCounters(MenuManager* m, int32_t value) {
    // All three are set together so the next fade starts from a consistent history. FadeIn and
    // FadeOut test nFadeDrawnBefore, which otherwise only Draw moves.
    m->nFadeCount = value;
    m->nFadeDrawn = value;
    m->nFadeDrawnBefore = value;
}

// A manager with its own display steps the fade by one per run, any other by two, so the other
// kind reaches full or zero in half as many runs.
int32_t FadeStep(const MenuManager* m) { return m->isOwnDisplay ? 1 : 2; }

// Widgets then see no press, release or hold; this is used on activation runs and while paused.
void ClearButtons(MenuManager* m) {
    m->tInputContext.isButtonPressed = 0;
    m->tInputContext.isButtonReleased = 0;
    m->tInputContext.isButtonDown = 0;
}

// ---- Focus ----

void ReleaseReference(QReference** reference) {
    // Only the reference is deleted, not the task. Nulling the holder keeps a second release from
    // deleting the reference again.
    if (*reference) QTask_DeleteQTaskRef(*reference);
    *reference = nullptr;
}

// The focused window read through the weak reference and cast to a window.
MenuWindow* Selected(const MenuManager* m) { return AsWindow(QReference_GetQTask(m->ptSelectedWindow)); }

// The focus is held weakly: a window may be deleted while it has it, and one
// that lives on must not stay drawn as focused beside the new one. No
// reference means no focus; one that reads null, a focused window deleted.
void SetSelected(MenuManager* m, MenuWindow* window) {
    // An existing reference is retargeted rather than replaced, so each manager keeps at most one
    // focus reference.
    if (!window)
        ReleaseReference(&m->ptSelectedWindow);
    else if (m->ptSelectedWindow)
        QTask_SetQTaskRef(m->ptSelectedWindow, &window->tQTask);
    else
        m->ptSelectedWindow = QTask_NewQTaskRef(&window->tQTask);
}

// The old window's flag is cleared first. An index outside 0..nSelectable-1 leaves no window
// focused but is still stored, so Focus(m, 0) with no selectable windows clears focus and leaves
// the index at 0.
void Focus(MenuManager* m, int32_t index) {
    if (MenuWindow* old = Selected(m)) old->isSelected = 0;
    m->nSelectedIndex = index;
    MenuWindow* window = index >= 0 && index < m->nSelectable ? m->aptSelectable[index] : nullptr;
    SetSelected(m, window);
    if (window) window->isSelected = 1;
}

// Depth first in child order; a selectable window ends its branch.
void CollectSelectable(MenuManager* m, QTask* root, bool isWarned) {
    // The order found here is the order DOWN and UP move through. Windows past
    // MENUMANAGER_MAX_SELECTABLE are dropped, with a warning only when isWarned, so the rebuild
    // done on every run stays quiet.
    for (QTask* c = QTask_GetFirstChild(root); c; c = QTask_GetNextSibling(c)) {
        if (IsWindow(c) && AsWindow(c)->isSelectable) {
            if (m->nSelectable < MENUMANAGER_MAX_SELECTABLE)
                m->aptSelectable[m->nSelectable++] = AsWindow(c);
            else if (isWarned)
                LDebug_Warning("MenuManager: more than %d selectable windows on one screen; the rest take no focus",
                               MENUMANAGER_MAX_SELECTABLE);
            continue;
        }
        CollectSelectable(m, c, isWarned);
    }
}

// Unlike CollectSelectable, this also searches inside a tab stop, so nested stops are collected.
// Each collected stop starts inactive, and the warning repeats for every stop past the cap.
void CollectTabStops(MenuManager* m, QTask* root) {
    for (QTask* c = QTask_GetFirstChild(root); c; c = QTask_GetNextSibling(c)) {
        if (IsWindow(c) && AsWindow(c)->isTabStop) {
            if (m->nTabStop < MENUMANAGER_MAX_TAB_STOPS) {
                AsWindow(c)->isTabActive = 0;
                m->aptTabStop[m->nTabStop++] = AsWindow(c);
            } else {
                LDebug_Warning("MenuManager: more than %d TAB stops on one screen; the rest are skipped",
                               MENUMANAGER_MAX_TAB_STOPS);
            }
        }
        CollectTabStops(m, c);
    }
}

// Starts a fresh screen or popup: indices and counts go to zero, any keyboard capture is dropped
// and entry 0 is focused. Without an active screen the lists stay empty and no window is focused.
void InitKeyboard(MenuManager* m, QTask* root) {
    m->nSelectedIndex = 0;
    m->nTabIndex = 0;
    m->nSelectable = 0;
    m->nTabStop = 0;
    m->aptSelectable[0] = nullptr;
    ReleaseReference(&m->ptCaptureKeyboard);
    if (m->ptActiveScreen && root) {
        CollectSelectable(m, root, true);
        CollectTabStops(m, root);
    }
    Focus(m, 0);
}

// Each run: the selectable windows again, as widgets change. A focused window
// that left the list loses its focus (and its flag, when it still exists).
void RebuildSelectable(MenuManager* m) {
    // While a popup is open it replaces the active screen as the root of focus. Run calls this
    // only when an active screen exists.
    QTask* root = m->ptPopupScreen ? m->ptPopupScreen : m->ptActiveScreen;
    m->nSelectable = 0;
    CollectSelectable(m, root, false);
    // With no reference at all, as after a TAB has taken focus away, the index is kept so that tab
    // navigation can return to it.
    if (!m->ptSelectedWindow) return;
    const MenuWindow* selected = Selected(m);
    // A still-listed window keeps focus at its new position. When its reference reads null, or the
    // window is no longer listed, focus falls back to entry 0.
    for (int32_t i = 0; i < m->nSelectable; ++i) {
        if (selected && m->aptSelectable[i] == selected) {
            m->nSelectedIndex = i;
            return;
        }
    }
    Focus(m, 0);
}

void PlayFocusSound() { SoundSys_PlaySimpleSoundFn(MENUMANAGER_FOCUS_SOUND, 0, nullptr); }

void FocusNext(MenuManager* m) {
    // Wraps around: with three windows, index 2 moves to 0. With none, focus is cleared, yet the
    // sound still plays.
    Focus(m, m->nSelectable > 0 ? (m->nSelectedIndex + 1) % m->nSelectable : 0);
    PlayFocusSound();
}

void FocusPrevious(MenuManager* m) {
    // From index 0, or from an index out of range, this goes to the last window; with no windows i
    // becomes -1 and focus goes to 0.
    int32_t i = m->nSelectedIndex - 1;
    if (i < 0 || i >= m->nSelectable) i = m->nSelectable - 1;
    Focus(m, i < 0 ? 0 : i);
    PlayFocusSound();
}

// Runs on interactive runs only. isEscape is cleared first, so it is set only on the run in which
// the key is read from the buffer.
void HandleKeyboard(MenuManager* m) {
    MenuInputContext& in = m->tInputContext;
    in.isEscape = 0;
    const uint32_t buttons = Mouse_tMouse.uiButtons;
    // Button bit 0x100 gives a wheel value of -1 and bit 0x200 gives 1; when both are set, the
    // first one wins.
    in.nWheel = (buttons & 0x100) ? -1 : (buttons & 0x200) ? 1 : 0;
    // While a task holds the keyboard capture, the key buffer is left unread here, though the
    // wheel value above is still set.
    if (QReference_GetQTask(m->ptCaptureKeyboard)) return;
    // For a popup whose dialog asks for it, the arrows swap: RIGHT and LEFT move focus, while DOWN
    // and UP reach the focused window as keys.
    const bool isLeftRight = m->ptPopupScreen && DialogWindow_UseLeftRight(m->ptPopupScreen);
    for (int32_t key = KeyInterface_GetAsciiCode(); key != 0; key = KeyInterface_GetAsciiCode()) {
        // With navigation disabled, every key except escape is read and thrown away.
        if (!m->isNavigationEnabled && key != KEYINTERFACE_ESCAPE) continue;
        if (isLeftRight) {
            switch (key) {
                case KEYINTERFACE_DOWN: key = KEYINTERFACE_RIGHT; break;
                case KEYINTERFACE_RIGHT: key = KEYINTERFACE_DOWN; break;
                case KEYINTERFACE_UP: key = KEYINTERFACE_LEFT; break;
                case KEYINTERFACE_LEFT: key = KEYINTERFACE_UP; break;
                default: break;
            }
        }
        switch (key) {
            case KEYINTERFACE_TAB:
                // TAB cycles tab stops only while no popup is open.
                if (!m->ptPopupScreen) MenuManager_GotoNextTAB(&m->tQTask);
                break;
            case KEYINTERFACE_ESCAPE: in.isEscape = 1; break;
            case KEYINTERFACE_ENTER:
            case KEYINTERFACE_RIGHT:
            case KEYINTERFACE_LEFT:
                // These keys are handed to the focused window as nKey for it to act on; with
                // nothing focused they are dropped.
                if (MenuWindow* selected = Selected(m)) selected->nKey = key;
                break;
            case KEYINTERFACE_DOWN: FocusNext(m); break;
            case KEYINTERFACE_UP: FocusPrevious(m); break;
            default: break;
        }
    }
}

// The cursor into the input record, in menu space.
void ReadMouse(MenuManager* m) {
    // Without a cursor, the input record keeps the previous run's button and position values.
    if (!m->ptCursor) return;
    int32_t x = 0, y = 0, button = 0, previous = 0;
    Cursor_GetPos(m->ptCursor, &x, &y, &button, &previous);
    MenuInputContext& in = m->tInputContext;
    // Pressed and released are true only on the run where the button state differs between the
    // cursor's previous and current readings; isButtonDown follows the current reading.
    const bool changed = (button != 0) != (previous != 0);
    in.isButtonPressed = changed && button;
    in.isButtonReleased = changed && !button;
    in.isButtonDown = button != 0;
    const DisplayMode* mode = Display_GetActiveMode();
    // Without an active display mode, width and height count as 0 and the position is shifted by
    // 320 and 240 alone.
    const int32_t width = mode ? mode->nWidth : 0, height = mode ? mode->nHeight : 0;
    // Centres the display on a 640x480 menu space. On a 1024-wide display, cursor x 512 gives 512
    // + 320 - 512 = 320. The sum is done in 64 bits before narrowing.
    in.nMouseX = static_cast<int32_t>(int64_t{x} + 320 - (width >> 1));
    in.nMouseY = static_cast<int32_t>(int64_t{y} + 240 - (height >> 1));
}

// ---- Screens, data and language ----

void FormatScreen(QTask* screen) {
    // A null screen is skipped, so callers may pass an unresolved screen.
    if (screen) QTask_TriggerQTaskEventNoContext(screen, MenuWindow_GetFormatEvent());
}

void ChangeLanguageOfAllScreens(MenuManager* m) {
    // Every child of the manager gets the change-language event, not only the active screen; only
    // the active screen is then reformatted.
    QTask_TriggerQTaskEventChildrenNoContext(&m->tQTask, MenuWindow_GetChangeLanguageEvent());
    FormatScreen(m->ptActiveScreen);
}

void WriteData(MenuManager* m) {
    const int32_t before = m->eLanguage;
    // The init-data event fills the active screen's widgets. The game's language is then taken as
    // the menu's, and if it differs from the one the menu held, for example 0 before and 1 now,
    // every screen is relabelled.
    if (m->ptActiveScreen) QTask_TriggerQTaskEventNoContext(m->ptActiveScreen, MenuWindow_GetInitDataEvent());
    m->eLanguage = Config_GetActiveGameLanguage();
    if (m->eLanguage != before) ChangeLanguageOfAllScreens(m);
}

// A language chosen in the menu becomes the game's when its screen is left
// with the data read.
void ReadData(MenuManager* m) {
    // The game's language is read before the change-data event, so the comparison uses the value
    // from before the screen's data is read.
    const int32_t game = Config_GetActiveGameLanguage();
    if (m->ptActiveScreen) QTask_TriggerQTaskEventNoContext(m->ptActiveScreen, MenuWindow_GetChangeDataEvent());
    Config_SetActiveGameLanguage(m->eLanguage);
    if (game != m->eLanguage) ChangeLanguageOfAllScreens(m);
}

// The activation run: the widgets see the buttons up and count as hovered before.
void RunActivated(MenuManager* m, QTask* screen) {
    // The buttons are cleared and isActivated is set for exactly one run event, then isActivated
    // is reset so later runs report the real input.
    ClearButtons(m);
    m->tInputContext.isActivated = 1;
    QTask_TriggerQTaskEventNoContext(screen, QTASK_EVENT_RUN);
    m->tInputContext.isActivated = 0;
}

// ---- Current-manager operations (also the link's entries) ----

QTask* CurrentQTask() { return MenuManager_t.ptCurrent ? &MenuManager_t.ptCurrent->tQTask : nullptr; }

void SetActiveMenuAndState(int32_t screenID, int32_t state) {
    MenuManager* m = MenuManager_t.ptCurrent;
    // Without a current manager nothing happens; otherwise Run acts on the new state on its next
    // pass.
    if (!m) return;
    m->nActiveScreenID = screenID;
    m->eState = state;
}

// The default state writes the game's data into the screen when it activates.
void SetActiveMenu(int32_t screenID) { SetActiveMenuAndState(screenID, MENUMANAGER_STATE_ACTIVATE_WITH_DATA); }

// With a pushed screen, leaving pops back to it instead: that screen fades in again without data,
// and screenID and nextState are ignored. Whenever a manager exists the result is 1, including the
// case where nothing changes.
int32_t LeaveMenues(int32_t screenID, int32_t nextState, int32_t isReadData) {
    MenuManager* m = MenuManager_t.ptCurrent;
    if (!m) return 0;
    if (isReadData) ReadData(m);
    if (m->nStack > 0) {
        m->nActiveScreenID = m->anStack[--m->nStack];
        m->eState = MENUMANAGER_STATE_FADE_OUT;
        m->eNextState = MENUMANAGER_STATE_ACTIVATE;
        return 1;
    }
    // After a failed single-player level the menu cannot be left to the game.
    const bool isStuck = LevelFlow_LevelFailed() && nextState == MENUMANAGER_STATE_IDLE &&
                         GameState_GetGameMode() == GAME_GAMEMODE_SINGLEPLAYER;
    // In the stuck case nothing changes and the menu stays open.
    if (!isStuck) {
        m->nActiveScreenID = screenID;
        m->eNextState = nextState;
        // Disabling the fade works once: the state goes straight to idle with the counter at zero,
        // eNextState still records nextState, and fading is enabled again for the next leave.
        if (m->isFadingDisabled) {
            m->eState = MENUMANAGER_STATE_IDLE;
            m->nFadeCount = 0;
            m->isFadingDisabled = 0;
        } else {
            m->eState = MENUMANAGER_STATE_FADE_OUT;
        }
        // No input reaches the screen while it fades away.
        m->isNavigationEnabled = 0;
    }
    return 1;
}

// Drops the result to match the link table's entry type.
void LeaveMenuesDoor(int32_t screenID, int32_t nextState, int32_t isReadData) {
    LeaveMenues(screenID, nextState, isReadData);
}

void DisableFading() {
    if (MenuManager_t.ptCurrent) MenuManager_t.ptCurrent->isFadingDisabled = 1;
}

void EnableNavigation(int32_t flag) {
    if (MenuManager_t.ptCurrent) MenuManager_t.ptCurrent->isNavigationEnabled = static_cast<uint8_t>(flag != 0);
}

// -1 means there is no current manager.
int32_t GetStatus() { return MenuManager_t.ptCurrent ? MenuManager_t.ptCurrent->eState : -1; }

QTask* Hide(int32_t flag) {
    MenuManager* m = MenuManager_t.ptCurrent;
    if (!m) return nullptr;
    // A hide while already hidden does not overwrite the saved state with HIDDEN, and a show while
    // not hidden changes nothing. The task is returned in both cases, or null without a current
    // manager.
    if (flag && m->eState != MENUMANAGER_STATE_HIDDEN) {
        m->eSavedState = m->eState;
        m->eState = MENUMANAGER_STATE_HIDDEN;
    } else if (!flag && m->eState == MENUMANAGER_STATE_HIDDEN) {
        m->eState = m->eSavedState;
    }
    return &m->tQTask;
}

void HideDoor(int32_t flag) { Hide(flag); }

int32_t IsInGameMenuEnabled() {
    // Any state other than idle counts as enabled, including hidden, paused and the fades.
    return MenuManager_t.ptCurrent && MenuManager_t.ptCurrent->eState != MENUMANAGER_STATE_IDLE ? 1 : 0;
}

// Open hands this table to MenuManager_SetTable and Close clears it; every entry acts on
// ptCurrent.
constexpr MenuManagerTable MenuManager_tLink = {
    .pfGetQTask = CurrentQTask,
    .pfSetActiveMenu = SetActiveMenu,
    .pfSetActiveMenuAndState = SetActiveMenuAndState,
    .pfLeaveMenues = LeaveMenuesDoor,
    .pfDisableFading = DisableFading,
    .pfEnableNavigation = EnableNavigation,
    .pfGetStatus = GetStatus,
    .pfHide = HideDoor,
    .pfIsInGameMenuEnabled = IsInGameMenuEnabled,
};

// ---- Script functions ----

MenuManager* FromContext(ScriptContext context) { return reinterpret_cast<MenuManager*>(context); }

// The current screen ID is saved so that PopScreen or LeaveMenues can return to it. When the stack
// is full the push is dropped with a warning and neither screen nor state changes.
void PushScreenOn(MenuManager* m, int32_t screenID, int32_t state, int32_t nextState) {
    if (m->nStack >= MENUMANAGER_STACK_SIZE) {
        LDebug_Warning("MenuManager: the screen stack holds %d screens; screen %d is not pushed",
                       MENUMANAGER_STACK_SIZE, screenID);
        return;
    }
    m->anStack[m->nStack++] = m->nActiveScreenID;
    m->nActiveScreenID = screenID;
    m->eState = state;
    m->eNextState = nextState;
}

// Arguments are the screen ID and a flag; a non-zero flag reads the leaving screen's data first.
// The new screen fades in with data written.
ScriptValue RequestScreen(ScriptContext context, ScriptArgs* args) {
    MenuManager* m = FromContext(context);
    const int32_t screenID = Script_EvalArgInt(args, 0);
    if (Script_EvalArgInt(args, 1)) ReadData(m);
    m->nActiveScreenID = screenID;
    m->eState = MENUMANAGER_STATE_FADE_OUT;
    m->eNextState = MENUMANAGER_STATE_ACTIVATE_WITH_DATA;
    return ScriptValue_Int(1);
}

// Arguments are the screen ID, the next state and the read-data flag, passed to LeaveMenues for
// the current manager.
ScriptValue LeaveMenus(ScriptContext, ScriptArgs* args) {
    const int32_t screenID = Script_EvalArgInt(args, 0);
    const int32_t nextState = Script_EvalArgInt(args, 1);
    LeaveMenues(screenID, nextState, Script_EvalArgInt(args, 2));
    return ScriptValue_Int(1);
}

// After this a LeaveMenus leaves the menus instead of popping a screen.
ScriptValue ClearStack(ScriptContext context, ScriptArgs*) {
    FromContext(context)->nStack = 0;
    return ScriptValue_Int(1);
}

// The chosen language is recorded and the screen fades out. Run's change-language state then
// relabels the active screen and fades it back in; the game's own language changes only when
// ReadData runs.
ScriptValue SetLanguage(ScriptContext context, ScriptArgs* args) {
    MenuManager* m = FromContext(context);
    m->eLanguage = Script_EvalArgInt(args, 0);
    m->eState = MENUMANAGER_STATE_FADE_OUT;
    m->eNextState = MENUMANAGER_STATE_CHANGE_LANGUAGE;
    return ScriptValue_Int(1);
}

ScriptValue PushScreen(ScriptContext context, ScriptArgs* args) {
    PushScreenOn(FromContext(context), Script_EvalArgInt(args, 0), MENUMANAGER_STATE_FADE_OUT,
                 MENUMANAGER_STATE_ACTIVATE_WITH_DATA);
    return ScriptValue_Int(1);
}

// The read-data flag makes ReadData run before the pop, while the leaving screen is still the
// active one.
ScriptValue PopScreen(ScriptContext context, ScriptArgs* args) {
    MenuManager* m = FromContext(context);
    const int32_t isReadData = Script_EvalArgInt(args, 0);
    if (m->nStack <= 0) {
        LDebug_Warning("MenuManager: a screen is popped from an empty stack; nothing changes");
        return ScriptValue_Int(1);
    }
    if (isReadData) ReadData(m);
    // The screen's change script may have popped the stack itself: its pop stands.
    if (m->nStack <= 0) return ScriptValue_Int(1);
    m->nActiveScreenID = m->anStack[--m->nStack];
    m->eState = MENUMANAGER_STATE_FADE_OUT;
    m->eNextState = MENUMANAGER_STATE_ACTIVATE;
    return ScriptValue_Int(1);
}

// Refreshes the values shown by the window with the given level ID; an ID that resolves to no task
// is ignored.
ScriptValue ForceUpdateWindow(ScriptContext, ScriptArgs* args) {
    if (QTask* window = Level_GetQTaskFromLevelQTaskID(Script_EvalArgInt(args, 0)))
        QTask_TriggerQTaskEventNoContext(window, MenuWindow_GetInitDataEvent());
    return ScriptValue_Int(1);
}

// On Run's next pass the popup ID is resolved, the popup is activated and it fades in.
ScriptValue ActivatePopup(ScriptContext context, ScriptArgs* args) {
    MenuManager* m = FromContext(context);
    m->nPopupScreenID = Script_EvalArgInt(args, 0);
    m->eState = MENUMANAGER_STATE_OPEN_POPUP;
    return ScriptValue_Int(1);
}

// Once the fade-out ends, FadeOut closes the popup and the closed state restores the full fade and
// interaction.
ScriptValue DeactivatePopup(ScriptContext context, ScriptArgs*) {
    MenuManager* m = FromContext(context);
    m->eState = MENUMANAGER_STATE_POPUP_FADE_OUT;
    m->eNextState = MENUMANAGER_STATE_POPUP_CLOSED;
    return ScriptValue_Int(1);
}

// Argument 1 gives the enable state, which Run turns into idle on its next pass; any other value
// gives the disabled state.
ScriptValue SetEnabled(ScriptContext context, ScriptArgs* args) {
    FromContext(context)->eState =
        Script_EvalArgInt(args, 0) == 1 ? MENUMANAGER_STATE_ENABLE : MENUMANAGER_STATE_DISABLED;
    return ScriptValue_Int(1);
}

// Gives -1 without a current manager and while the active screen ID resolves to no task.
ScriptValue GetActiveMenuScreen(ScriptContext, ScriptArgs*) {
    const MenuManager* m = MenuManager_t.ptCurrent;
    return ScriptValue_Int(m && m->ptActiveScreen ? m->nActiveScreenID : -1);
}

// The argument count given to Script_RegisterIntFunction.
struct MenuFunction {
    const char* zName;
    ScriptFn pf;
    int32_t nArgs;
};
// The names scripts call; each is bound to a manager as its context by BindScriptSymbols.
constexpr MenuFunction MenuManager_atFunction[] = {
    {"MenuManager_RequestScreen", RequestScreen, 2},
    {"MenuManager_LeaveMenus", LeaveMenus, 3},
    {"MenuManager_ClearStack", ClearStack, 1},
    {"MenuManager_SetLanguage", SetLanguage, 1},
    {"MenuManager_PushScreen", PushScreen, 1},
    {"MenuManager_PopScreen", PopScreen, 1},
    {"MenuManager_ForceUpdateWindow", ForceUpdateWindow, 1},
    {"MenuManager_ActivatePopupScreen", ActivatePopup, 1},
    {"MenuManager_DeactivatePopuScreen", DeactivatePopup, 0},
    {"MenuManager_SetEnabled", SetEnabled, 1},
};

struct MenuConstant {
    const char* zName;
    int32_t nValue;
};
// Let scripts name the end states they pass to LeaveMenus as the next state.
constexpr MenuConstant MenuManager_atConstant[] = {
    {"MENUMANAGER_QUIT", MENUMANAGER_STATE_QUIT},
    {"MENUMANAGER_QUITTOMAINMENU", MENUMANAGER_STATE_QUIT_TO_MAIN_MENU},
    {"MENUMANAGER_STARTGAME", MENUMANAGER_STATE_START_GAME},
    {"MENUMANAGER_JOINGAME", MENUMANAGER_STATE_JOIN_GAME},
    {"MENUMANAGER_IDLE", MENUMANAGER_STATE_IDLE},
    {"MENUMANAGER_RESTARTLEVEL", MENUMANAGER_STATE_RESTART_LEVEL},
};

bool SymbolExists(const char* name) {
    Symbol* symbol = nullptr;
    // Existence is decided by Symbol_Find's result; the symbol it fills in is unused.
    return Symbol_Find(name, &symbol) != nullptr;
}

// One set of functions, bound to the current manager: a new manager takes
// them over instead of registering a second set.
void BindScriptSymbols(MenuManager* m) {
    // The context is the manager itself, which each function recovers with FromContext.
    const auto context = reinterpret_cast<ScriptContext>(m);
    for (const MenuFunction& f : MenuManager_atFunction) {
        if (SymbolExists(f.zName))
            Script_SetSymbolContext(f.zName, context);
        else
            Script_RegisterIntFunction(f.zName, f.pf, context, f.nArgs);
    }
    // Constants are registered once and never rebound, since their values do not depend on a
    // manager.
    for (const MenuConstant& c : MenuManager_atConstant)
        if (!SymbolExists(c.zName)) Script_RegisterConst(c.zName, c.nValue);
}

void RemoveScriptSymbols() {
    // Functions and constants both go; Delete calls this only for the current manager.
    for (const MenuFunction& f : MenuManager_atFunction)
        if (SymbolExists(f.zName)) Script_RemoveSymbol(f.zName);
    for (const MenuConstant& c : MenuManager_atConstant)
        if (SymbolExists(c.zName)) Script_RemoveSymbol(c.zName);
}

// ---- Resources ----

// The text after the last "/", ":" or "\".
const char* FileNameOf(const char* path) {
    // For example "LOCAL:menusystem/big.fnt" gives "big.fnt"; a path with no separator is returned
    // whole.
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == ':' || *p == '\\') name = p + 1;
    return name;
}

// Only the last three characters are compared, case-insensitively, so the extension is given
// without its dot and names shorter than three characters never match.
bool HasExtension(const char* name, const char* extension) {
    const size_t n = std::strlen(name);
    return n >= 3 && stricmp(name + n - 3, extension) == 0;
}

void AddSprite(MenuManager* m, const char* path) {
    if (m->nSprites >= MENUMANAGER_MAX_SPRITES) {
        LDebug_Warning("MenuManager: more than %d sprites; '%s' is skipped", MENUMANAGER_MAX_SPRITES, path);
        return;
    }
    // The slot is filled before loading, so a failed load leaves the count unchanged and the next
    // sprite reuses the slot.
    MenuManagerSprite& s = m->atSprite[m->nSprites];
    s.tSprite = QSprite{};
    if (!QSprite_Load(&s.tSprite, path)) return;  // an absent sprite is none
    String_Copy(s.zName, sizeof s.zName, FileNameOf(path));
    ++m->nSprites;
}

void AddPicture(MenuManager* m, const char* path) {
    if (m->nPictures >= MENUMANAGER_MAX_PICTURES) {
        LDebug_Warning("MenuManager: more than %d pictures; '%s' is skipped", MENUMANAGER_MAX_PICTURES, path);
        return;
    }
    // Unlike sprites, a picture takes a slot only after it has loaded.
    Picture* picture = Picture_Load(path);
    if (!picture) return;
    MenuManagerPicture& p = m->atPicture[m->nPictures++];
    String_Copy(p.zName, sizeof p.zName, FileNameOf(path));
    p.ptPicture = picture;
}

void AddFont(MenuManager* m, const char* path) {
    if (m->nFonts >= MENUMANAGER_MAX_FONTS) {
        LDebug_Warning("MenuManager: more than %d fonts; '%s' is skipped", MENUMANAGER_MAX_FONTS, path);
        return;
    }
    QSprite* font = Font_Load(path);
    if (!font) {
        // The registry keeps the reference of a font it could not load.
        FontManager_DeleteFontByName(path);
        return;
    }
    MenuManagerFont& f = m->atFont[m->nFonts++];
    String_Copy(f.zName, sizeof f.zName, FileNameOf(path));
    f.ptFont = font;
}

// Callback for Resource_DirList. Directories and names with other extensions are ignored, and JPG
// files count as pictures.
void AddListedEntry(FileDirEntry* entry, void* user) {
    auto* m = static_cast<MenuManager*>(user);
    const char* path = entry->zName;
    if (entry->isDirectory) return;
    if (HasExtension(path, "SPR"))
        AddSprite(m, path);
    else if (HasExtension(path, "PIC") || HasExtension(path, "JPG"))
        AddPicture(m, path);
    else if (HasExtension(path, "FNT"))
        AddFont(m, path);
}

// The font manager's names, taken before any is loaded so that the walk does
// not meet its own loads.
struct KnownFonts {
    char azName[MENUMANAGER_MAX_FONTS + 1][FONT_NAME_SIZE];
    int32_t nCount;
};
void KeepKnownFont(const FontManagerItem* item, void* user) {
    auto* known = static_cast<KnownFonts*>(user);
    // Room for one name past the font cap; further names are dropped, as are items without a name.
    if (known->nCount >= MENUMANAGER_MAX_FONTS + 1 || !item->zName) return;
    String_Copy(known->azName[known->nCount++], FONT_NAME_SIZE, item->zName);
}

// Every language's packs of the menu texts and mission names, into list; a
// missing pack is fatal unless skipped.
void LoadLanguagePacks(void** list, int32_t* count, bool isMissingSkipped) {
    // Files form the outer loop and languages the inner one, so the list holds every language of
    // the first file before any of the second.
    for (const char* file : MENUMANAGER_LANGUAGE_FILES) {
        for (int32_t language = 0; language < Config_GetNumLanguages(); ++language) {
            const char* name = Config_GetLanguageName(language);
            char path[FILE_MAX_PATH];
            // A language with a null name is looked up in a folder with an empty name.
            std::snprintf(path, sizeof path, "LOCAL:language/%s/%s", name ? name : "", file);
            if (isMissingSkipped && !Resource_Exists(path)) continue;
            if (*count >= MENUMANAGER_MAX_LANGUAGE_RESOURCES) {
                LDebug_Warning("MenuManager: more than %d language packs; '%s' is skipped",
                               MENUMANAGER_MAX_LANGUAGE_RESOURCES, path);
                continue;
            }
            // The loaded data is stored as returned; the flush functions skip null entries.
            list[(*count)++] = Resource_Load(path, nullptr);
        }
    }
}

// Only the module's held packs are checked, not those of managers.
bool IsHeldWithoutMenu(const void* data) {
    for (int32_t i = 0; i < MenuManager_t.nHeldLanguageResources; ++i)
        if (MenuManager_t.apHeldLanguageResource[i] == data) return true;
    return false;
}

// Two menus load the same language and mission-sprite packs (and may load
// the same menu pack): a pack another manager (any, for a null m) still
// holds stays loaded.
bool IsHeldByManager(const MenuManager* m, const void* data) {
    // For each other live manager, its menu pack, mission-sprite pack and language packs are
    // compared with data.
    for (const MenuManager* o = MenuManager_t.ptLive; o; o = o->ptNextLive) {
        if (o == m) continue;
        if (o->pMenuResource == data || o->pMissionSpriteResource == data) return true;
        for (int32_t i = 0; i < o->nLanguageResources; ++i)
            if (o->apLanguageResource[i] == data) return true;
    }
    return false;
}

// The language packs held apart from menus go, but for those a menu still
// holds.
void FlushHeldLanguagePacks() {
    MenuManagerModule& s = MenuManager_t;
    const int32_t n = s.nHeldLanguageResources;
    // Both counts are zeroed before flushing, so a later hold loads the packs again.
    s.nHeldLanguageResources = 0;
    s.nLanguageHolders = 0;
    for (int32_t i = 0; i < n; ++i) {
        void* data = s.apHeldLanguageResource[i];
        s.apHeldLanguageResource[i] = nullptr;
        // Each slot is cleared as it is read, and data held by any live manager stays loaded.
        if (data && !IsHeldByManager(nullptr, data)) Resource_Flush(data);
    }
}

// The language packs may be held apart from any menu too.
void FlushUnshared(const MenuManager* m, void* data) {
    // A pack is flushed only when no other live manager and no module hold refers to it.
    if (data && !IsHeldByManager(m, data) && !IsHeldWithoutMenu(data)) Resource_Flush(data);
}

// ---- Handlers ----

QTask* ResolveScreen(int32_t id) { return Level_GetQTaskFromLevelQTaskID(id); }

// The new manager becomes current and live before its script functions are bound. The player input
// port, the key interface and a render context clipped to the whole display are then set up, and
// every field is given a known start.
void* Create(QTask* task, void*) {
    MenuManager* m = AsManager(task);
    MenuManager_t.ptCurrent = m;
    m->ptNextLive = MenuManager_t.ptLive;
    MenuManager_t.ptLive = m;
    BindScriptSymbols(m);
    static constexpr float kRate = 1.0f / 300.0f;
    static constexpr InputPortAxisRates kRates[INPUT_NUM_AXES] = {
        {0.05f, kRate, kRate}, {0.25f, kRate, kRate}, {0.05f, kRate, kRate}, {0.25f, kRate, kRate}};
    InputPort_InitPlayerPort(kRates);
    KeyInterface_Open();
    // Lets Delete close the key interface only when this manager opened it.
    m->isKeyRingOpened = 1;
    RenderContext_Alloc(&m->tRenderContext, 1);
    const DisplayMode* mode = Display_GetActiveMode();
    const RenderRect whole{0.0f, 0.0f, static_cast<float>(mode ? mode->nWidth : 0),
                           static_cast<float>(mode ? mode->nHeight : 0)};
    RenderContext_SetClippingRect(&m->tRenderContext, &whole);
    // -1 screen IDs mean no screen; an eSavedState of -1 means nothing has been hidden yet.
    m->nActiveScreenID = -1;
    m->nPopupScreenID = -1;
    m->eSavedState = -1;
    m->ptActiveScreen = m->ptPopupScreen = nullptr;
    m->ptSelectedWindow = nullptr;
    m->nSelectable = m->nTabStop = m->nSelectedIndex = m->nTabIndex = 0;
    m->nSprites = m->nFonts = m->nPictures = 0;
    m->nLanguageResources = 0;
    m->pMenuResource = m->pMissionSpriteResource = nullptr;
    m->isFadingDisabled = 0;
    m->isNavigationEnabled = 1;
    m->ptCaptureKeyboard = m->ptCaptureMouseWheel = nullptr;
    m->nStack = 0;
    m->zDemoExpression = m->zDefaultScreenExpression = nullptr;
    // -1 means no frequency to restore; MenuManager_New sets it for a main menu.
    m->nSavedFrequency = -1;
    m->ptBackgroundFXTask = nullptr;
    m->ptCursor = Cursor_New(task);
    return nullptr;
}

// References, music and keys are released first. Resources are freed before the render context,
// the display is cleared and the frequency restored for a main menu, and finally the manager
// leaves the module's bookkeeping.
void* Delete(QTask* task) {
    MenuManager* m = AsManager(task);
    ReleaseReference(&m->ptCaptureKeyboard);
    ReleaseReference(&m->ptCaptureMouseWheel);
    ReleaseReference(&m->ptSelectedWindow);
    if (m->isMusic) SoundSys_ClearPlayList();
    if (m->isKeyRingOpened) {
        KeyInterface_Close();
        m->isKeyRingOpened = 0;
    }
    Cursor_Delete(m->ptCursor);
    m->ptCursor = nullptr;
    MenuManager_FreeResources(task);
    RenderContext_DeAlloc(&m->tRenderContext);
    if (m->nSavedFrequency >= 0) {
        // The background colour is saved, the display is cleared to black, and the old colour is
        // put back for later frames.
        int32_t rgb[3] = {0, 0, 0};
        Display_GetBackgroundColour(rgb);
        Display_SetBackgroundColourFn(0, 0, 0);
        Display_Clear();
        Display_SetBackgroundColourFn(rgb[0], rgb[1], rgb[2]);
        FlowClock_SetFrequency(m->nSavedFrequency);
    }
    // The removal event for level script symbols is raised only for a manager that has a level ID.
    if (Level_GetLevelQTaskIDFromQTask(task) >= 0)
        QTask_TriggerQTaskEventNoContext(task, Level_GetRemoveLevelScriptSymbolsEvent());
    Mem_DeAlloc(m->zDemoExpression);
    Mem_DeAlloc(m->zDefaultScreenExpression);
    m->zDemoExpression = m->zDefaultScreenExpression = nullptr;
    // The functions are bound to the current manager: another one's deletion
    // leaves them, and the current one, alone.
    if (MenuManager_t.ptCurrent == m) {
        RemoveScriptSymbols();
        MenuManager_t.ptCurrent = nullptr;
    }
    // Walking by the address of each link removes the head and an inner manager with the same
    // code.
    for (MenuManager** p = &MenuManager_t.ptLive; *p; p = &(*p)->ptNextLive) {
        if (*p == m) {
            *p = m->ptNextLive;
            break;
        }
    }
    return nullptr;
}

void* GetParameterList(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = MenuManager_t.ptParameterList;
    return nullptr;
}

void* UpdateInternalData(QTask* task, void* context) {
    MenuManager* m = AsManager(task);
    // The saved screen ID is resolved first, so UpdateInternalData can be followed by formatting
    // of the right screen.
    m->ptActiveScreen = ResolveScreen(m->nActiveScreenID);
    const auto* isLoading = static_cast<const int32_t*>(context);
    // Context points to an int flag; when it is non-zero, as MenuManager_New passes it, resources
    // are loaded. Null or zero only reformats the active screen.
    if (isLoading && *isLoading)
        MenuManager_LoadResources(task);
    else
        MenuManager_FormatActiveScreen(task);
    // The pointer sprite is looked up after any load, so the cursor gets the newly loaded sprite.
    if (m->ptCursor) Cursor_SetSprite(m->ptCursor, MenuManager_GetSprite(task, MENUMANAGER_POINTER_SPRITE));
    m->eLanguage = Config_GetActiveGameLanguage();
    return nullptr;
}

void* UpdateInternalDataAfterLoad(QTask* task) {
    // When the default-screen expression yields a valid screen it replaces the saved one; -1 keeps
    // the saved ID and screen.
    const int32_t id = MenuManager_GetDefaultMenuID(task);
    if (id < 0) return nullptr;
    MenuManager* m = AsManager(task);
    m->nActiveScreenID = id;
    m->ptActiveScreen = ResolveScreen(id);
    return nullptr;
}

bool IsEscapePressed(uint8_t now, uint8_t before) {
    // True only on the run in which the key goes down, not while it stays down.
    return (now & KEYBOARD_KEY_DOWN) && !(before & KEYBOARD_KEY_DOWN);
}

// State 10: the menu key, and a failed level that opens the menu by itself.
void RunIdle(MenuManager* m, bool isMenuKey) {
    bool isOpen = isMenuKey;
    // Counting goes on only while player 0 lives. The counter must exceed 150, so starting from 0
    // the menu opens on the 152nd such run and the counter restarts.
    if (LevelFlow_LevelFailed()) {
        QTask* player = GameState_GetPlayerQTask(0);
        if (player && !Human_IsDead(player)) {
            if (MenuManager_t.nMenuKeyDelay > MENUMANAGER_FAILED_LEVEL_DELAY) {
                isOpen = true;
                MenuManager_t.nMenuKeyDelay = 0;
            } else {
                ++MenuManager_t.nMenuKeyDelay;
            }
        }
    }
    // Opening forgets the active screen, takes the default ID and pauses the game. An idle run
    // that does not open the menu unpauses a paused game.
    if (isOpen) {
        m->ptActiveScreen = nullptr;
        m->isNavigationEnabled = 1;
        m->nActiveScreenID = MenuManager_GetDefaultMenuID(&m->tQTask);
        m->eState = MENUMANAGER_STATE_ACTIVATE_WITH_DATA;
        if (!GameState_IsPaused()) GameState_SetPaused(1);
    } else if (GameState_IsPaused()) {
        GameState_SetPaused(0);
    }
}

bool IsSameInput(const MenuInputContext& a, const MenuInputContext& b) {
    // Compares every field the input record has that the idle test cares about; any difference
    // counts as activity.
    return a.isButtonDown == b.isButtonDown && a.isButtonPressed == b.isButtonPressed &&
           a.isButtonReleased == b.isButtonReleased && a.isActivated == b.isActivated && a.isEscape == b.isEscape &&
           a.nWheel == b.nWheel && a.nMouseX == b.nMouseX && a.nMouseY == b.nMouseY;
}

// The attract demo after a long quiet time; true when it deleted the manager.
bool RunDemoTimer(MenuManager* m) {
    MenuManagerModule& s = MenuManager_t;
    // Input, focus, screen, typed keys, a requested reset or a pushed screen each keep the demo
    // from starting.
    const bool isBusy = !IsSameInput(m->tInputContext, s.tLastInput) ||
                        Selected(m) != s.ptLastSelected || m->ptActiveScreen != s.ptLastActiveScreen ||
                        KeyInterface_IsCharacterInBuffer() || m->isDemoResetRequested || m->nStack != 0;
    if (isBusy) {
        s.nDemoIdle = 0;
    } else if (s.nDemoIdle > MENUMANAGER_DEMO_DELAY && m->zDemoExpression &&
               Script_ParseLineInt32(m->zDemoExpression) != 0) {
        MenuManager_Delete(&m->tQTask);
        FlowClock_RequestEvent(FLOW_EVENT_INTRO_AGAIN);
        s.nDemoIdle = 0;
        return true;
    } else {
        ++s.nDemoIdle;
    }
    // The snapshot is taken after the decision, so the next run compares against this run's input,
    // focus and screen.
    s.tLastInput = m->tInputContext;
    s.ptLastSelected = Selected(m);
    s.ptLastActiveScreen = m->ptActiveScreen;
    // A reset request affects exactly one run.
    m->isDemoResetRequested = 0;
    return false;
}

void FadeIn(MenuManager* m) {
    // The counter stops at full. The state turns interactive only once Draw has carried full into
    // nFadeDrawnBefore, and keys typed during the fade are then thrown away.
    m->nFadeCount += FadeStep(m);
    if (m->nFadeCount > MENUMANAGER_FADE_FULL) m->nFadeCount = MENUMANAGER_FADE_FULL;
    if (m->nFadeDrawnBefore == MENUMANAGER_FADE_FULL) {
        m->eState = MENUMANAGER_STATE_INTERACTIVE;
        KeyInterface_FlushBuffer();
    }
}

void FadeOut(MenuManager* m) {
    // The counter stops at zero. Once Draw has carried zero into nFadeDrawnBefore, the next state
    // is taken and any open popup is closed.
    m->nFadeCount -= FadeStep(m);
    if (m->nFadeCount < 0) m->nFadeCount = 0;
    if (m->nFadeDrawnBefore == 0) {
        m->eState = m->eNextState;
        MenuManager_DeactivatePopupScreen(&m->tQTask);
    }
}

void* Run(QTask* task) {
    MenuManager* m = AsManager(task);
    // An inactive application or a hidden menu stops everything, including the escape tracking, so
    // byLastEscape keeps its earlier value.
    if (!AppContext_IsActive() || m->eState == MENUMANAGER_STATE_HIDDEN) return nullptr;
    // Read on every active run before the state switch, so no key transition is missed by the edge
    // test.
    const uint8_t escape = Keyboard_tKeyboard.abyKey[MENUMANAGER_ESCAPE_KEY];
    const bool isMenuKey = IsEscapePressed(escape, MenuManager_t.byLastEscape);
    MenuManager_t.byLastEscape = escape;
    if (m->ptActiveScreen) RebuildSelectable(m);
    if (m->isMusic && m->isSoundsLoaded) {
        // A zero ID means no music is playing yet, so sample and flags are reset before the
        // request; the request is repeated on every run.
        if (m->tMusicRequest.nID == 0) {
            m->tMusicRequest.ptSample = nullptr;
            m->tMusicRequest.nFlags = MENUMANAGER_MUSIC_FLAGS;
        }
        SoundSys_RequestSoundFn(&m->tMusicRequest);
    }
    if (m->ptBackgroundFXTask) QTask_TriggerQTaskEventNoContext(m->ptBackgroundFXTask, QTASK_EVENT_RUN);
    if (m->ptCursor) QTask_TriggerQTaskEventNoContext(m->ptCursor, QTASK_EVENT_RUN);
    // The demo timer runs before the state switch, and a deleted manager returns at once.
    if (m->isDemoAllowed && RunDemoTimer(m)) return nullptr;
    // The failed-level counter thus only grows over consecutive idle runs.
    if (m->eState != MENUMANAGER_STATE_IDLE) MenuManager_t.nMenuKeyDelay = 0;

    switch (m->eState) {
        case MENUMANAGER_STATE_ACTIVATE_WITH_DATA:
        case MENUMANAGER_STATE_ACTIVATE:
            // Data is written only for ACTIVATE_WITH_DATA; both states fade in from zero.
            MenuManager_ActivateScreen(task, m->nActiveScreenID, m->eState == MENUMANAGER_STATE_ACTIVATE_WITH_DATA);
            SetFadeCounters(m, 0);
            m->eState = MENUMANAGER_STATE_FADE_IN;
            return nullptr;
        // The counters start at full, so FadeIn finds nFadeDrawnBefore full and turns interactive
        // on the next run.
        case MENUMANAGER_STATE_ACTIVATE_AT_ONCE:
            MenuManager_ActivateScreen(task, m->nActiveScreenID, 1);
            SetFadeCounters(m, MENUMANAGER_FADE_FULL);
            m->eState = MENUMANAGER_STATE_FADE_IN;
            return nullptr;
        // Only the interactive and paused states fall through to run the screen below.
        case MENUMANAGER_STATE_INTERACTIVE:
            HandleKeyboard(m);
            if (m->isNavigationEnabled) ReadMouse(m);
            break;
        case MENUMANAGER_STATE_PAUSED:
            // While paused the screen still runs, but sees no buttons.
            ClearButtons(m);
            break;
        case MENUMANAGER_STATE_CHANGE_LANGUAGE:
            // Only the active screen is relabelled here, unlike ChangeLanguageOfAllScreens.
            if (m->ptActiveScreen)
                QTask_TriggerQTaskEventNoContext(m->ptActiveScreen, MenuWindow_GetChangeLanguageEvent());
            FormatScreen(m->ptActiveScreen);
            SetFadeCounters(m, 0);
            m->eState = MENUMANAGER_STATE_FADE_IN;
            return nullptr;
        case MENUMANAGER_STATE_FADE_IN:
        case MENUMANAGER_STATE_POPUP_FADE_IN:
            FadeIn(m);
            return nullptr;
        case MENUMANAGER_STATE_FADE_OUT:
        case MENUMANAGER_STATE_POPUP_FADE_OUT:
            FadeOut(m);
            return nullptr;
        case MENUMANAGER_STATE_IDLE:
            RunIdle(m, isMenuKey);
            return nullptr;
        case MENUMANAGER_STATE_QUIT:
            MenuManager_Delete(task);
            FlowClock_RequestEvent(FLOW_EVENT_QUIT);
            return nullptr;
        case MENUMANAGER_STATE_QUIT_TO_MAIN_MENU:
            // The manager is kept and returns to idle after leaving the network game.
            NetManager_LeaveGame();
            NetManager_Quit();
            m->eState = MENUMANAGER_STATE_IDLE;
            return nullptr;
        case MENUMANAGER_STATE_RESTART_LEVEL:
            // The manager is kept and returns to idle; the restart is left to the flow clock.
            FlowClock_RequestEvent(FLOW_EVENT_RESTART_GAME);
            m->eState = MENUMANAGER_STATE_IDLE;
            return nullptr;
        case MENUMANAGER_STATE_START_GAME:
            // The manager is deleted before the flow event is requested, and nothing touches it
            // afterwards.
            MenuManager_Delete(task);
            FlowClock_RequestEvent(FLOW_EVENT_GAME);
            return nullptr;
        case MENUMANAGER_STATE_JOIN_GAME:
            MenuManager_Delete(task);
            FlowClock_RequestEvent(FLOW_EVENT_CLIENT_JOIN);
            return nullptr;
        case MENUMANAGER_STATE_OPEN_POPUP:
            MenuManager_ActivatePopupScreen(task);
            SetFadeCounters(m, 0);
            m->eState = MENUMANAGER_STATE_POPUP_FADE_IN;
            return nullptr;
        case MENUMANAGER_STATE_POPUP_CLOSED:
            // The counters go to full, so the active screen returns at full fade without a
            // fade-in.
            SetFadeCounters(m, MENUMANAGER_FADE_FULL);
            m->eState = MENUMANAGER_STATE_INTERACTIVE;
            return nullptr;
        case MENUMANAGER_STATE_ENABLE:
            m->eState = MENUMANAGER_STATE_IDLE;
            return nullptr;
        default:  // 18 and anything unknown: nothing at all
            return nullptr;
    }
    // An open popup receives the run event instead of the active screen. The cursor's moved flag
    // is reset afterwards, so widgets see only this run's movement.
    if (QTask* screen = m->ptPopupScreen ? m->ptPopupScreen : m->ptActiveScreen)
        QTask_TriggerQTaskEventNoContext(screen, QTASK_EVENT_RUN);
    if (m->ptCursor) Cursor_ResetMoved(m->ptCursor);
    return nullptr;
}

// A fade completes on the first run after the second draw pass that saw the
// final counter: a server, which draws nothing, stays in its fades.
void* Draw(QTask* task) {
    MenuManager* m = AsManager(task);
    if (m->eState == MENUMANAGER_STATE_HIDDEN) return nullptr;
    // Nothing is drawn while idle or without an active screen, but the fade history below still
    // advances.
    if (m->ptActiveScreen && m->eState != MENUMANAGER_STATE_IDLE) {
        const QTaskEvent draw = Screen_GetDrawQTaskEvent();
        RenderContext_SetActiveRenderContext(&m->tRenderContext, 1);
        if (m->eState == MENUMANAGER_STATE_INTERACTIVE && m->isNavigationEnabled && m->ptCursor)
            QTask_TriggerQTaskEventNoContext(m->ptCursor, draw);
        if (m->ptPopupScreen) {
            // nFadeForWidgets is set before each screen draws, so widgets reading
            // MenuManager_GetFadeCount get the value meant for their screen.
            m->nFadeForWidgets = m->nFadeCount;
            QTask_TriggerQTaskEventNoContext(m->ptPopupScreen, draw);
        }
        const bool isUnderPopup = m->eState == MENUMANAGER_STATE_POPUP_FADE_IN ||
                                  m->eState == MENUMANAGER_STATE_POPUP_FADE_OUT ||
                                  m->eState == MENUMANAGER_STATE_POPUP_CLOSED;
        // While a popup fades or has just closed, the active screen is drawn at full, so only the
        // popup fades.
        m->nFadeForWidgets = isUnderPopup ? MENUMANAGER_FADE_FULL : m->nFadeCount;
        QTask_TriggerQTaskEventNoContext(m->ptActiveScreen, draw);
        RenderContext_InvalidateActiveRenderContext();
    }
    // Two stages of history: a fade counts as drawn only after two draw passes have seen its
    // value.
    m->nFadeDrawnBefore = m->nFadeDrawn;
    m->nFadeDrawn = m->nFadeCount;
    return nullptr;
}

// Not linked to any event: nothing asks it.
[[maybe_unused]] void* CreationQuery(QTask*, void* context) {
    *static_cast<int32_t*>(context) = MenuManager_t.ptCurrent ? 0 : 1;
    return nullptr;
}

void BuildParameterList() {
    // Seven parameters; "Save" and "Task path" are the two without the saved flag.
    ParameterList* l = ParameterList_New(7);
    const uint8_t saved = PARAMETERLIST_FLAG_SAVED;
    l = ParameterList_AddParameter(l, offsetof(MenuManager, isSaveButton), Level_GetParameterTypePushButton(), "Save",
                                   0, nullptr);
    l = ParameterList_AddParameter(l, offsetof(MenuManager, zDefaultScreenExpression),
                                   Level_GetParameterTypeVarString(), "Default menuscreen expression", saved, nullptr);
    l = ParameterList_AddParameter(l, offsetof(MenuManager, nActiveScreenID), Level_GetParameterTypeint32(),
                                   "Current menuscreen", saved, nullptr);
    l = ParameterList_AddParameter(l, offsetof(MenuManager, zResourcePath), Level_GetParameterTypeString256(),
                                   "Resource path", saved, nullptr);
    l = ParameterList_AddParameter(l, offsetof(MenuManager, zTaskPath), Level_GetParameterTypeString256(),
                                   "Task path", 0, nullptr);
    l = ParameterList_AddParameter(l, offsetof(MenuManager, isOwnDisplay), Level_GetParameterTypebool8(),
                                   "isOwnDisplay", saved, nullptr);
    l = ParameterList_AddParameter(l, offsetof(MenuManager, zDemoExpression), Level_GetParameterTypeVarString(),
                                   "Enable demo expression", saved, nullptr);
    MenuManager_t.ptParameterList = l;
}

// Null stays null, so every public function taking a manager tolerates a null one.
MenuManager* Managed(QTask* manager) { return manager ? AsManager(manager) : nullptr; }

}  // namespace

// ---- Module ----

void MenuManager_Open() {
    MenuManagerModule& s = MenuManager_t;
    // Every module field, the live chain included, starts afresh.
    s = MenuManagerModule{};
    s.isAliasRegistered = File_RegisterAlias(MENUMANAGER_ALIAS, MENUMANAGER_ALIAS_PATH) != 0;
    // The type's record size is that of MenuManager, derived from the base task type.
    const QTaskType t = s.eType =
        QTask_NewQTaskType("MenuManager", sizeof(MenuManager), QTask_GetBaseQTaskType(), 0);
    Level_SetQTaskTypeSaved(t);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, Create);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, Delete);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetGetParameterListQTaskEvent(), GetParameterList);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetUpdateInternalDataQTaskEvent(), UpdateInternalData);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_RUN, Run);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Screen_GetDrawQTaskEvent(), Draw);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Level_GetUpdateInternalDataAfterLoadEvent(),
                                           UpdateInternalDataAfterLoad);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Level_GetRegisterLevelScriptSymbolsEvent(),
                                           MenuWindow_MarkSymbolsRegistered<MenuManager>);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Level_GetRemoveLevelScriptSymbolsEvent(),
                                           MenuWindow_MarkSymbolsRemoved<MenuManager>);
    BuildParameterList();
    // Level IDs in this range are reserved for managers.
    Level_AllocQTaskRangeForQTaskType(t, MENUMANAGER_FIRST_ID, MENUMANAGER_END_ID);
    // Registered with no context; the function reads the current manager itself.
    Script_RegisterIntFunction(MENUMANAGER_ACTIVE_SCREEN_FUNCTION, GetActiveMenuScreen, 0, 0);
    MenuManager_SetTable(&MenuManager_tLink);
    SpyBrowserView_Link();
}

void MenuManager_Close() {
    MenuManagerModule& s = MenuManager_t;
    // The spy-browser view is cleared first, undoing what SpyBrowserView_Link set up in Open.
    SpyBrowser_SetView(nullptr);
    MenuManager_SetTable(nullptr);
    if (SymbolExists(MENUMANAGER_ACTIVE_SCREEN_FUNCTION)) Script_RemoveSymbol(MENUMANAGER_ACTIVE_SCREEN_FUNCTION);
    ParameterList_Delete(s.ptParameterList);
    if (s.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(s.eType);
    if (s.isAliasRegistered) File_RemoveAlias(MENUMANAGER_ALIAS);
    // Held packs are flushed last, except those a live manager still holds.
    FlushHeldLanguagePacks();
    s = MenuManagerModule{};
}

const MenuManagerTable* MenuManager_GetLinkTable() { return &MenuManager_tLink; }

// ---- Building ----

QTask* MenuManager_New(QTask* parent, const char* menuScript, int32_t isMainMenu, int32_t isStartOpen,
                       int32_t isDemoAllowed) {
    // A null script is treated as an empty path, both for loading and for the messages.
    const char* path = menuScript ? menuScript : "";
    // A main menu forces a 640x480, 16-bit mode and keeps the current render mode; this matches
    // the 320 and 240 centre used by ReadMouse.
    if (isMainMenu) {
        DisplayMode mode{};
        mode.nWidth = 640;
        mode.nHeight = 480;
        mode.nBitsPerPixel = 16;
        mode.nRenderMode = Display_GetActiveMode() ? Display_GetActiveMode()->nRenderMode : 0;
        Screen_RequestDisplayMode(&mode, 0);
        Display_SetMode(&mode);
        GameState_ApplyPerformanceLevel();
    }
    // Without a parent no script is loaded and the build ends in a fatal error.
    Script* script = parent ? Script_New(path) : nullptr;
    if (!script) LDebug_Fatal("Failed to load menumanager: '%s'", path);
    Level_RunNestedTaskFile(script, parent);
    Script_Delete(script);
    // The first child of the manager type under parent is taken as the manager the script built.
    QTask* task = QTask_GetFirstChildOfType(parent, MenuManager_t.eType);
    if (!task) LDebug_Fatal("Failed to load menumanager: '%s'", path);
    MenuManager* m = AsManager(task);
    String_Copy(m->zTaskPath, sizeof m->zTaskPath, path);

    int32_t isLoading = 1;
    // The loading flag reaches UpdateInternalData of every task under parent, so managers load
    // their resources; the after-load event then picks the default screen.
    QTask_TriggerQTaskEventRecursively(parent, ParameterList_GetUpdateInternalDataQTaskEvent(), &isLoading);
    QTask_TriggerQTaskEventRecursivelyNoContext(task, Level_GetUpdateInternalDataAfterLoadEvent());
    // isStartOpen opens the menu on the first run with data written; otherwise it waits idle for
    // the menu key.
    m->eState = isStartOpen ? MENUMANAGER_STATE_ACTIVATE_WITH_DATA : MENUMANAGER_STATE_IDLE;
    if (isMainMenu) {
        // Restored by Delete when the main menu goes.
        m->nSavedFrequency = FlowClock_GetFrequency();
        FlowClock_SetFrequency(MENUMANAGER_MAIN_MENU_FREQUENCY);
        m->isMusic = 1;
    } else {
        m->nSavedFrequency = -1;
        m->isMusic = 0;
    }
    m->tMusicRequest.nID = 0;
    m->isDemoAllowed = static_cast<uint8_t>(isDemoAllowed != 0);
    int32_t pages = 0;
    // Counts only direct children that are windows.
    for (QTask* c = QTask_GetFirstChild(task); c; c = QTask_GetNextSibling(c)) pages += IsWindow(c) ? 1 : 0;
    char line[MENUMANAGER_PATH_SIZE + 64];
    std::snprintf(line, sizeof line, "MenuManager: '%s' built, %d pages, state %d\n", path, pages, m->eState);
    NetManager_LogMessage(line);
    return task;
}

void MenuManager_Delete(QTask* manager) {
    if (manager) QTask_Delete(manager);
}

QTaskType MenuManager_GetQTaskType() { return MenuManager_t.eType; }

// 0 for a null manager.
int32_t MenuManager_GetActiveGameLanguage(QTask* manager) { return manager ? AsManager(manager)->eLanguage : 0; }

int32_t MenuManager_RunLevelExpressionInt(LevelExpression* expression) {
    // A null or uncompiled expression gives 0; otherwise it is validated, evaluated as a float and
    // truncated to an integer.
    if (!expression || !expression->zCompiled) return 0;
    Level_ValidateLevelExpression(expression);
    return expression->ptTree ? Level_TruncateToInt32(Expression_EvalFloat(expression->ptTree)) : 0;
}

int32_t MenuManager_GetDefaultMenuID(QTask* manager) {
    const MenuManager* m = Managed(manager);
    // -1 without an expression, for an empty one, or when its value names no task: an expression
    // giving 3 with no task 3 yields -1.
    if (!m || !m->zDefaultScreenExpression || !m->zDefaultScreenExpression[0]) return -1;
    const int32_t id = Script_ParseLineInt32(m->zDefaultScreenExpression);
    return Level_GetQTaskFromLevelQTaskID(id) ? id : -1;
}

QSprite* MenuManager_GetSprite(QTask* manager, const char* name) {
    MenuManager* m = Managed(manager);
    if (!m || !name) return nullptr;
    // The first case-insensitive match of the file name wins.
    for (int32_t i = 0; i < m->nSprites; ++i)
        if (stricmp(m->atSprite[i].zName, name) == 0) return &m->atSprite[i].tSprite;
    return nullptr;
}

QSprite* MenuManager_GetFont(QTask* manager, const char* name) {
    MenuManager* m = Managed(manager);
    if (!m || !name) return nullptr;
    for (int32_t i = 0; i < m->nFonts; ++i)
        if (stricmp(m->atFont[i].zName, name) == 0) return m->atFont[i].ptFont;
    return nullptr;
}

Picture* MenuManager_GetPicture(QTask* manager, const char* name) {
    MenuManager* m = Managed(manager);
    if (!m || !name) return nullptr;
    for (int32_t i = 0; i < m->nPictures; ++i)
        if (stricmp(m->atPicture[i].zName, name) == 0) return m->atPicture[i].ptPicture;
    return nullptr;
}

void MenuManager_LoadResources(QTask* manager) {
    MenuManager* m = Managed(manager);
    if (!m) return;
    char directory[MENUMANAGER_PATH_SIZE];
    // The directory is the resource path up to its last "/"; "MENUSYS:main/menu.res" gives
    // "MENUSYS:main", and a path with no "/" is used whole.
    String_Copy(directory, sizeof directory, m->zResourcePath);
    if (char* slash = std::strrchr(directory, '/')) *slash = 0;
    // Freeing first lets a reload replace what an earlier load left.
    MenuManager_FreeResources(manager);
    if (!AppContext_GetServerDedicatedState() && Resource_Exists(MENUMANAGER_SOUND_BANK)) {
        SoundSys_LoadSoundResource(MENUMANAGER_SOUND_BANK);
        m->isSoundsLoaded = 1;
    }
    m->pMenuResource = Resource_Load(m->zResourcePath, nullptr);
    Resource_DirList(directory, AddListedEntry, m);

    KnownFonts known{};
    // The names are copied out first and only then each one is loaded through AddFont.
    FontManager_EnumerateFonts(KeepKnownFont, &known);
    for (int32_t i = 0; i < known.nCount; ++i) AddFont(m, known.azName[i]);

    m->pMissionSpriteResource = Resource_Load(MENUMANAGER_MISSION_SPRITES, nullptr);
    char missionSprites[MENUMANAGER_PATH_SIZE + 16];
    std::snprintf(missionSprites, sizeof missionSprites, "%s/missionsprites", directory);
    Resource_DirList(missionSprites, AddListedEntry, m);

    // In this call a missing pack is not skipped.
    LoadLanguagePacks(m->apLanguageResource, &m->nLanguageResources, false);
}

void MenuManager_HoldLanguageTexts() {
    MenuManagerModule& s = MenuManager_t;
    // Only the first holder loads; nested holds just count.
    if (s.nLanguageHolders++ == 0) LoadLanguagePacks(s.apHeldLanguageResource, &s.nHeldLanguageResources, true);
}

void MenuManager_ReleaseLanguageTexts() {
    MenuManagerModule& s = MenuManager_t;
    // A release without a matching hold is ignored.
    if (s.nLanguageHolders > 0 && --s.nLanguageHolders == 0) FlushHeldLanguagePacks();
}

void MenuManager_FreeResources(QTask* manager) {
    MenuManager* m = Managed(manager);
    if (!m) return;
    for (int32_t i = 0; i < m->nSprites; ++i) QSprite_DeAlloc(&m->atSprite[i].tSprite);
    for (int32_t i = 0; i < m->nPictures; ++i) Picture_Delete(m->atPicture[i].ptPicture);
    for (int32_t i = 0; i < m->nFonts; ++i) Font_Delete(m->atFont[i].ptFont);
    // Counts go to zero after the loops, so the next load starts the tables from the beginning.
    m->nSprites = m->nPictures = m->nFonts = 0;
    if (m->isSoundsLoaded) {
        Mem_PushAllocationState(1);
        SoundSys_UnloadSoundResource(MENUMANAGER_SOUND_BANK);
        Mem_PopAllocationState();
        m->isSoundsLoaded = 0;
    }
    // The pack pointers are cleared whether or not a flush happened.
    FlushUnshared(m, m->pMenuResource);
    FlushUnshared(m, m->pMissionSpriteResource);
    for (int32_t i = 0; i < m->nLanguageResources; ++i) FlushUnshared(m, m->apLanguageResource[i]);
    m->pMenuResource = m->pMissionSpriteResource = nullptr;
    m->nLanguageResources = 0;
}

// ---- Operations on a given manager ----

void MenuManager_Pause(QTask* manager) {
    // Sets the state directly, whatever the manager was doing.
    if (MenuManager* m = Managed(manager)) m->eState = MENUMANAGER_STATE_PAUSED;
}

void MenuManager_Unpause(QTask* manager) {
    // Always returns to interactive, whatever state preceded the pause.
    if (MenuManager* m = Managed(manager)) m->eState = MENUMANAGER_STATE_INTERACTIVE;
}

void MenuManager_SetSelectedWindow(QTask* manager, QTask* window) {
    MenuManager* m = Managed(manager);
    // Ignored when the window is already focused or is not in the selectable list; no sound plays
    // then.
    if (!m || !window || AsWindow(window) == Selected(m)) return;
    for (int32_t i = 0; i < m->nSelectable; ++i) {
        if (m->aptSelectable[i] == AsWindow(window)) {
            Focus(m, i);
            PlayFocusSound();
            return;
        }
    }
}

MenuWindow* MenuManager_GetSelectedWindow(QTask* manager) {
    const MenuManager* m = Managed(manager);
    return m ? Selected(m) : nullptr;
}

int32_t MenuManager_GetFadeCount(QTask* manager) {
    const MenuManager* m = Managed(manager);
    // The value Draw set for the screen being drawn.
    return m ? m->nFadeForWidgets : 0;
}

float MenuManager_GetFadeAlpha(QTask* manager) {
    const int32_t fade = manager ? MenuManager_GetFadeCount(manager) : 0;
    // Stays 0 up to a count of 8 and then rises by one eighth per step: a count of 12 gives 0.5.
    return fade > 8 ? static_cast<float>(fade - 8) / 8.0f : 0.0f;
}

MenuInputContext* MenuManager_GetInputContext(QTask* manager) {
    MenuManager* m = Managed(manager);
    return m ? &m->tInputContext : nullptr;
}

QTask* MenuManager_GetBackgroundFXTask(QTask* manager) {
    const MenuManager* m = Managed(manager);
    return m ? m->ptBackgroundFXTask : nullptr;
}

void MenuManager_FormatActiveScreen(QTask* manager) {
    if (const MenuManager* m = Managed(manager)) FormatScreen(m->ptActiveScreen);
}

QTask* MenuManager_GetCaptureKeyboardQTask(QTask* manager) {
    const MenuManager* m = Managed(manager);
    return m ? QReference_GetQTask(m->ptCaptureKeyboard) : nullptr;
}

void MenuManager_SetCaptureKeyboardQTask(QTask* manager, QTask* task) {
    MenuManager* m = Managed(manager);
    if (!m) return;
    // The old reference is released before the new one is made; InitKeyboard also drops this
    // capture whenever a screen or popup activates.
    ReleaseReference(&m->ptCaptureKeyboard);
    m->ptCaptureKeyboard = QTask_NewQTaskRef(task);
}

QTask* MenuManager_GetCaptureMouseWheelQTask(QTask* manager) {
    const MenuManager* m = Managed(manager);
    return m ? QReference_GetQTask(m->ptCaptureMouseWheel) : nullptr;
}

void MenuManager_SetCaptureMouseWheelQTask(QTask* manager, QTask* task) {
    MenuManager* m = Managed(manager);
    if (!m) return;
    ReleaseReference(&m->ptCaptureMouseWheel);
    m->ptCaptureMouseWheel = QTask_NewQTaskRef(task);
}

void MenuManager_ResetDemoModeTimer(QTask* manager) {
    // The request is consumed on the next demo-timer run.
    if (MenuManager* m = Managed(manager)) m->isDemoResetRequested = 1;
}

int32_t MenuManager_IsCursorMoved(QTask* manager) {
    const MenuManager* m = Managed(manager);
    // 0 for a null manager; otherwise the cursor's own flag, which Run resets after each screen
    // run.
    return m ? Cursor_IsMoved(m->ptCursor) : 0;
}

void MenuManager_ResetCursorMoved(QTask* manager) {
    if (const MenuManager* m = Managed(manager)) Cursor_ResetMoved(m->ptCursor);
}

void MenuManager_GotoNextTAB(QTask* manager) {
    MenuManager* m = Managed(manager);
    if (!m || m->nTabStop == 0) return;
    // The first TAB with a focused window takes focus away and activates tab stop 0.
    if (MenuWindow* selected = Selected(m)) {
        selected->isSelected = 0;
        SetSelected(m, nullptr);
        m->nTabIndex = 0;
        m->aptTabStop[0]->isTabActive = 1;
        return;
    }
    // Later TABs move along the stops, and passing the last one refocuses the window at
    // nSelectedIndex. With two stops the cycle runs focus, stop 0, stop 1, focus.
    if (m->nTabIndex >= 0 && m->nTabIndex < m->nTabStop) m->aptTabStop[m->nTabIndex]->isTabActive = 0;
    ++m->nTabIndex;
    if (m->nTabIndex >= m->nTabStop) {
        Focus(m, m->nSelectedIndex);
        m->nTabIndex = 0;
    } else {
        m->aptTabStop[m->nTabIndex]->isTabActive = 1;
    }
}

void MenuManager_ExitTAB(QTask* manager) {
    MenuManager* m = Managed(manager);
    if (!m || m->nTabStop == 0) return;
    // Deactivates the current stop and refocuses the window at nSelectedIndex.
    if (m->nTabIndex >= 0 && m->nTabIndex < m->nTabStop) m->aptTabStop[m->nTabIndex]->isTabActive = 0;
    Focus(m, m->nSelectedIndex);
    m->nTabIndex = 0;
}

void MenuManager_ActivateScreen(QTask* manager, int32_t screenID, int32_t isWriteData) {
    MenuManager* m = Managed(manager);
    if (!m) return;
    // The ID is recorded even when it names no task, in which case nothing else happens.
    m->nActiveScreenID = screenID;
    m->ptActiveScreen = ResolveScreen(screenID);
    if (!m->ptActiveScreen) return;
    // The screen is formatted before data is written, then focus lists are built and one
    // activation run follows.
    FormatScreen(m->ptActiveScreen);
    if (isWriteData) WriteData(m);
    InitKeyboard(m, m->ptActiveScreen);
    RunActivated(m, m->ptActiveScreen);
}

void MenuManager_ActivatePopupScreen(QTask* manager) {
    MenuManager* m = Managed(manager);
    if (!m) return;
    m->ptPopupScreen = ResolveScreen(m->nPopupScreenID);
    QTask* popup = m->ptPopupScreen;
    if (!popup) return;
    // The popup's data is initialised on every opening, before it is formatted.
    QTask_TriggerQTaskEventNoContext(popup, MenuWindow_GetInitDataEvent());
    FormatScreen(popup);
    InitKeyboard(m, popup);
    // Focus starts on the popup's last selectable window.
    if (m->nSelectable > 0) Focus(m, m->nSelectable - 1);
    RunActivated(m, popup);
}

void MenuManager_DeactivatePopupScreen(QTask* manager) {
    MenuManager* m = Managed(manager);
    if (!m) return;
    // The active screen is reformatted and its focus lists are rebuilt, so focus returns to its
    // entry 0.
    m->ptPopupScreen = nullptr;
    if (!m->ptActiveScreen) return;
    FormatScreen(m->ptActiveScreen);
    InitKeyboard(m, m->ptActiveScreen);
}

// ---- Operations on the current manager ----

void MenuManager_PushScreen(int32_t screenID, int32_t state, int32_t nextState) {
    // Without a current manager the push is dropped silently.
    if (MenuManager* m = MenuManager_t.ptCurrent) PushScreenOn(m, screenID, state, nextState);
}

// -1 without a current manager.
int32_t MenuManager_GetActiveMenu() { return MenuManager_t.ptCurrent ? MenuManager_t.ptCurrent->nActiveScreenID : -1; }

int32_t MenuManager_IsNavigationEnabled() {
    // 0 without a current manager.
    return MenuManager_t.ptCurrent ? MenuManager_t.ptCurrent->isNavigationEnabled : 0;
}
