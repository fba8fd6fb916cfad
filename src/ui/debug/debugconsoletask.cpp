/*
 * A debug console task owning a console buffer from the debug console module, a font, a grid of
 * text rows sized to the display mode and a tree of DebugConsoleWindow children. Each Run, while
 * visible or active, it runs its children, takes the keyboard buffer when active, keeps the active
 * window on a leaf and sends each key to that window through the keystroke event. At end of frame
 * the root window fills the row buffers through the draw event; the rows, a highlight over the
 * focused window and the cursor are then rendered in the console's own render context. The public
 * API acts on the console created last, held by a module reference. Settings and a command history
 * are saved parameters written to the console file.
 */
#include "ui/debug/debugconsoletask.h"

#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "foundation/debugconsole.h"
#include "foundation/keyboardbuffer.h"
#include "foundation/memory.h"
#include "foundation/pc_appcontext.h"
#include "foundation/resource.h"
#include "foundation/timer.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "multiplayer/query/queryutil.h"
#include "presentation/debugtext.h"
#include "presentation/display.h"
#include "presentation/fontmanager.h"
#include "presentation/qsprite.h"
#include "presentation/statictilemap.h"
#include "presentation/uilink.h"
#include "script/script.h"
#include "script/scriptdebugger.h"
#include "ui/debug/debugconsolewindow.h"

namespace {

// Unassigned on this platform: no key code matches them.
constexpr int32_t DEBUGCONSOLETASK_KEY_NEXT_WINDOW = -1;
constexpr int32_t DEBUGCONSOLETASK_KEY_PREVIOUS_WINDOW = -1;
constexpr int32_t DEBUGCONSOLETASK_CLOSE_KEY = 30;
constexpr uint32_t DEBUGCONSOLETASK_HIGHLIGHT_FLAGS = 0x80000;
constexpr int32_t DEBUGCONSOLETASK_DRAW_AT_ONCE = -1;
constexpr float DEBUGCONSOLETASK_FULL_INTENSITY = 128.0f;

struct DebugConsoleTaskModule {
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
    QTaskEvent eDrawConsole = QTASK_EVENT_NULL;
    QTaskEvent eHandleKeystroke = QTASK_EVENT_NULL;
    // One reference, re-aimed at each new console, so Current() gives the console created last.
    QReference* ptQTaskRef = nullptr;  // the console created last
    QSprite* ptFont = nullptr;
    int32_t nID = 0;  // console names count from 0
    // Set by DUVCreate or LoadQTask and cleared by the next Create, which then makes a root
    // window.
    int32_t isCreateRootWindow = 0;
    ParameterList* ptParameterList = nullptr;
    int32_t isCallbackRegistered = 0;
};
DebugConsoleTaskModule DebugConsoleTask_t;

DebugConsoleTask* AsConsole(QTask* task) { return reinterpret_cast<DebugConsoleTask*>(task); }

// Callers treat a null result as no console.
DebugConsoleTask* Current() { return AsConsole(QReference_GetQTask(DebugConsoleTask_t.ptQTaskRef)); }

QTask* ActiveWindow(const DebugConsoleTask* c) { return QReference_GetQTask(c->ptActiveWindowRef); }

// Releasing and zeroing lets a second call do nothing.
void ReleaseActiveWindow(DebugConsoleTask* c) {
    if (c->ptActiveWindowRef) QTask_DeleteQTaskRef(c->ptActiveWindowRef);
    c->ptActiveWindowRef = nullptr;
}

void ReleaseKeyboard(DebugConsoleTask* c) {
    if (c->nKeyboardHandle) KeyboardBuffer_Release(c->nKeyboardHandle);
    c->nKeyboardHandle = 0;
}

float Intensity(float component) {
    // Scales a 0..1 colour component to 0..128 and clamps above it: 0.5 gives 64, 1.0 and 2.0 both
    // give 128.
    const float v = component * DEBUGCONSOLETASK_FULL_INTENSITY;
    return v < DEBUGCONSOLETASK_FULL_INTENSITY ? v : DEBUGCONSOLETASK_FULL_INTENSITY;
}

void SetHistoryText(char** slot, const char* text) {
    // Any old text is freed first. A null or empty text leaves the slot null, so an empty entry is
    // never stored as a string.
    if (*slot) Mem_DeAlloc(*slot);
    *slot = nullptr;
    if (!text || !*text) return;
    const size_t n = std::strlen(text);
    *slot = static_cast<char*>(Mem_Alloc(n + 1));
    std::memcpy(*slot, text, n + 1);
}

// What the history keeps of a line: a secret-taking call's arguments masked,
// then cut to what a command line holds.
void HistoryForm(const char* text, char* out, size_t size) {
    Query_MaskSecrets(text, out, size);
    // A form longer than DEBUGCONSOLETASK_LINE_LENGTH characters keeps only its first
    // DEBUGCONSOLETASK_LINE_LENGTH.
    if (std::strlen(out) > static_cast<size_t>(DEBUGCONSOLETASK_LINE_LENGTH)) out[DEBUGCONSOLETASK_LINE_LENGTH] = 0;
}
constexpr size_t DEBUGCONSOLETASK_HISTORY_FORM_SIZE = 1024;

bool IsBlank(const char* text) {
    for (const char* p = text; *p; ++p)
        if (!std::isspace(static_cast<unsigned char>(*p))) return false;
    return true;
}

// A count or an entry read from a task file is brought back to what the
// history may hold.
void NormaliseHistory(DebugConsoleTask* c) {
    // Example: a loaded count of -3 becomes 0, and a count above DEBUGCONSOLETASK_MAX_HISTORY
    // becomes that maximum.
    if (c->nHistoryItems < 0) c->nHistoryItems = 0;
    if (c->nHistoryItems > DEBUGCONSOLETASK_MAX_HISTORY) c->nHistoryItems = DEBUGCONSOLETASK_MAX_HISTORY;
    char form[DEBUGCONSOLETASK_HISTORY_FORM_SIZE];
    for (char*& entry : c->apzHistory) {
        if (!entry) continue;
        HistoryForm(entry, form, sizeof form);
        // An entry is rewritten only when masking or cutting changed it, so an unchanged entry
        // keeps its allocation.
        if (std::strcmp(form, entry) != 0) SetHistoryText(&entry, form);
    }
}

void DeAllocateResources(DebugConsoleTask* c) {
    // The flag guards against freeing twice, since UpdateInternalData frees before each rebuild.
    if (!c->isResourcesAllocated) return;
    for (int32_t r = 0; r < c->nRows; ++r) Text_Delete(c->aptRowText[r]);
    Mem_DeAlloc(c->aptRowText);
    Mem_DeAlloc(c->apzRowBuffer[0]);  // one block holds every row
    Mem_DeAlloc(c->apzRowBuffer);
    RenderContext_DeAlloc(&c->tRenderContext);
    c->aptRowText = nullptr;
    c->apzRowBuffer = nullptr;
    c->nRows = c->nColumns = 0;
    c->isResourcesAllocated = 0;
}

void AllocateResources(DebugConsoleTask* c) {
    QSprite* font = c->ptFont;
    // With no font or no drawing the grid stays empty and nRows 0, which makes EndFrame return
    // before drawing.
    if (!font || !AppContext_IsDraw()) return;
    const DisplayMode* mode = Display_GetActiveMode();
    const int32_t cw = Font_GetStringWidth(font, " ");
    const int32_t ch = Font_GetStringHeight(font, " ");
    if (cw <= 0 || ch <= 0 || mode->nWidth <= 0 || mode->nHeight <= 0) return;
    // Example: a 640x480 mode with an 8x16 space character gives 30 rows and 80 columns, and one
    // block of 30 rows of 81 bytes.
    const int32_t rows = mode->nHeight / ch;
    const int32_t columns = mode->nWidth / cw;
    if (rows <= 0 || columns <= 0) return;
    c->nRows = rows;
    c->nColumns = columns;
    c->aptRowText = static_cast<Text**>(Mem_Alloc(sizeof(Text*) * static_cast<size_t>(rows)));
    c->apzRowBuffer = static_cast<char**>(Mem_Alloc(sizeof(char*) * static_cast<size_t>(rows)));
    const size_t stride = static_cast<size_t>(columns) + 1;
    char* block = static_cast<char*>(Mem_Alloc(stride * static_cast<size_t>(rows)));
    const int32_t frameHeight = QSprite_GetHeight(font);
    for (int32_t r = 0; r < rows; ++r) {
        // Rows are placed at multiples of the font sprite's frame height, which is not the
        // measured character height.
        c->aptRowText[r] = Text_New(font, 0.0f, static_cast<float>(r * frameHeight), "");
        char* row = block + stride * static_cast<size_t>(r);
        // Each row starts as spaces with a terminator after the last column.
        std::memset(row, ' ', static_cast<size_t>(columns));
        row[columns] = 0;
        c->apzRowBuffer[r] = row;
    }
    RenderContext_Alloc(&c->tRenderContext, 1);
    const float w = static_cast<float>(mode->nWidth), h = static_cast<float>(mode->nHeight);
    RenderContext_SetDisplayArea(&c->tRenderContext, 0.0f, 0.0f, w, h);
    const RenderRect clip{0.0f, 0.0f, w, h};
    RenderContext_SetClippingRect(&c->tRenderContext, &clip);
    c->isResourcesAllocated = 1;
}

void SetActiveWindowOf(DebugConsoleTask* c, QTask* window) {
    ReleaseActiveWindow(c);
    if (!window) return;
    // Any change of window turns the highlight on and zoom off.
    c->ptActiveWindowRef = QTask_NewQTaskRef(window);
    c->isHighlight = 1;
    c->isZoom = 0;
}

QTask* RootWindowOf(DebugConsoleTask* c) {
    // The root is the console's first child of the window type.
    return QTask_GetFirstChildOfType(&c->tQTask, DebugConsoleWindow_GetQTaskType());
}

void CloseConsole(DebugConsoleTask* c) {
    // Clearing isActive makes the next Run release the keyboard.
    c->isActive = 0;
    c->isVisible = 0;
    DebugConsoleWindow_EnableDebugCommands(nullptr);
}

}  // namespace

// ---- Handlers ----

void* DebugConsoleTask_GetParameterListHandler(QTask* /*task*/, void* context) {
    *static_cast<ParameterList**>(context) = DebugConsoleTask_t.ptParameterList;
    return nullptr;
}

void* DebugConsoleTask_CreateHandler(QTask* task, void* /*context*/) {
    DebugConsoleTaskModule& m = DebugConsoleTask_t;
    DebugConsoleTask* c = AsConsole(task);
    if (m.ptQTaskRef)
        QTask_SetQTaskRef(m.ptQTaskRef, task);
    else
        m.ptQTaskRef = QTask_NewQTaskRef(task);
    char name[DEBUGCONSOLE_NAME_SIZE];
    // Each console takes the next number; only Open resets the count.
    std::snprintf(name, sizeof name, "Debug console %d", m.nID++);
    std::snprintf(c->zFontName, sizeof c->zFontName, "%s", DEBUGCONSOLETASK_FONT);
    // The font is loaded only when its resource exists, and a loaded font also becomes the
    // module's shared one.
    c->ptFont = Resource_Exists(c->zFontName) ? Font_Load(c->zFontName) : nullptr;
    if (c->ptFont) m.ptFont = c->ptFont;
    c->isHideTitle = c->isZoom = c->isResourcesAllocated = 0;
    c->isAutoSave = c->isSave = c->isVisible = c->isActive = 0;
    c->tRenderContext = RenderContext{};
    c->isHighlight = 0;
    c->nColumns = c->nRows = 0;
    c->aptRowText = nullptr;
    c->apzRowBuffer = nullptr;
    c->tBackgroundColour = Real32x3{1.0f, 1.0f, 1.0f};
    c->tCursorColour = Real32x3{0.0f, 0.0f, 0.0f};
    c->tFontColour = Real32x3{0.5f, 0.75f, 0.88f};
    c->fBackgroundAlpha = 0.5f;
    c->ptActiveWindowRef = nullptr;
    c->nKeyboardHandle = 0;
    c->nConsoleID = DebugConsole_Alloc(name, DEBUGCONSOLETASK_CONSOLE_LINES);
    c->nLastActiveTime = Timer_Read();
    c->fTitleLifetime = 3.0f;
    for (char*& entry : c->apzHistory) entry = nullptr;
    c->nHistoryItems = 0;
    c->nExitKey = DEBUGCONSOLETASK_DEFAULT_EXIT_KEY;
    // A root window is made only on request, showing the active debug console; clearing the flag
    // makes one per request.
    if (m.isCreateRootWindow) {
        DebugConsoleWindow_New(task, DebugConsole_GetActiveConsole());
        m.isCreateRootWindow = 0;
    }
    return nullptr;
}

void* DebugConsoleTask_DeleteHandler(QTask* task) {
    DebugConsoleTaskModule& m = DebugConsoleTask_t;
    DebugConsoleTask* c = AsConsole(task);
    DeAllocateResources(c);
    // Every console holds its own reference to the shared font.
    if (c->ptFont && Font_Delete(c->ptFont) == 0 && m.ptFont == c->ptFont) m.ptFont = nullptr;
    c->ptFont = nullptr;
    if (DebugConsole_IsConsoleIDValid(c->nConsoleID)) DebugConsole_DeAlloc(c->nConsoleID);
    c->nConsoleID = 0;
    ReleaseActiveWindow(c);
    // The module reference is dropped only when it names this console, so deleting an older
    // console keeps the current one reachable.
    if (QReference_GetQTask(m.ptQTaskRef) == task) {
        QTask_DeleteQTaskRef(m.ptQTaskRef);
        m.ptQTaskRef = nullptr;
    }
    ReleaseKeyboard(c);
    // Frees every history string; the slots end null.
    for (char*& entry : c->apzHistory) SetHistoryText(&entry, nullptr);
    c->nHistoryItems = 0;
    return nullptr;
}

void* DebugConsoleTask_PrepareDeleteHandler(QTask* task) {
    // Not forced: the console is saved on deletion only with AutoSave on.
    DebugConsoleTask_SaveQTask(task, 0);
    return nullptr;
}

void* DebugConsoleTask_UpdateInternalDataHandler(QTask* task, void* /*context*/) {
    DebugConsoleTask* c = AsConsole(task);
    // Loaded history is normalised first, then the row grid is rebuilt for the current font and
    // mode, and a pushed Save is acted on.
    NormaliseHistory(c);
    DeAllocateResources(c);
    AllocateResources(c);
    if (c->isSave) {
        // Cleared before saving, so one push saves once.
        c->isSave = 0;
        DebugConsoleTask_SaveQTask(task, 1);
    }
    // Debug text is shown only while the console is visible.
    DebugText_Enable(c->isVisible);
    return nullptr;
}

void* DebugConsoleTask_RunHandler(QTask* task) {
    DebugConsoleTask* c = AsConsole(task);
    // A hidden and inactive console runs no children and does not move its active window.
    if (c->isVisible || c->isActive) {
        QTask_TriggerQTaskEventChildrenNoContext(task, QTASK_EVENT_RUN);
        if (c->isActive && !c->nKeyboardHandle) {
            const int32_t handle = KeyboardBuffer_Acquire();
            // The no-handle value is stored as 0, so the next Run tries to acquire again.
            c->nKeyboardHandle = handle == KEYBOARDBUFFER_NO_HANDLE ? 0 : handle;
        }
        QTask* window = ActiveWindow(c);
        // Keeps the active window on a leaf: a window that was split is replaced by its first
        // leaf, and with no active window the root's first leaf is used.
        QTask* leaf = window ? DebugConsoleTask_FindFirstWindow(window, 0)
                             : DebugConsoleTask_FindFirstWindow(RootWindowOf(c), 0);
        // Set only on change, since setting turns the highlight on and zoom off.
        if (leaf != window) SetActiveWindowOf(c, leaf);
    }
    if (!c->isActive && c->nKeyboardHandle) ReleaseKeyboard(c);
    // A command run from a key may take the console away: a reference, taken
    // when a key comes, tells.
    QReference* self = nullptr;
    while (c->nKeyboardHandle && ActiveWindow(c)) {
        int32_t key = KeyboardBuffer_GetChar(c->nKeyboardHandle);
        if (key == 0) break;
        // The reference is taken only when a key arrives, so a tick without keys makes none.
        if (!self) self = QTask_NewQTaskRef(task);
        const int32_t code = DebugConsoleTask_KeyCode(key);
        // The fixed close key or this console's exit key closes it.
        if (code == DEBUGCONSOLETASK_CLOSE_KEY || code == c->nExitKey) {
            CloseConsole(c);
        } else if (key & DEBUGCONSOLETASK_KEY_WINDOW_SWITCH) {
            if (code == DEBUGCONSOLETASK_KEY_NEXT_WINDOW)
                SetActiveWindowOf(c, DebugConsoleTask_FindNextWindow(ActiveWindow(c), 0));
            else if (code == DEBUGCONSOLETASK_KEY_PREVIOUS_WINDOW)
                SetActiveWindowOf(c, DebugConsoleTask_FindNextWindow(ActiveWindow(c), 1));
        } else {
            QTask_TriggerQTaskEvent(ActiveWindow(c), DebugConsoleTask_t.eHandleKeystroke, &key);
        }
        // A command that deleted the console ends the loop before c is touched again.
        if (!QReference_GetQTask(self)) break;
    }
    if (self) QTask_DeleteQTaskRef(self);
    return nullptr;
}

// Editor handlers: nothing links them in this program.
void* DebugConsoleTask_DUVCreateHandler(QTask* /*task*/, void* context) {
    // Creation is allowed only when no console exists, and an allowed creation asks the next
    // Create for a root window.
    const int32_t isAllowed = Current() ? 0 : 1;
    if (context) *static_cast<int32_t*>(context) = isAllowed;
    if (isAllowed) DebugConsoleTask_t.isCreateRootWindow = 1;
    return nullptr;
}

void* DebugConsoleTask_DUVDeleteHandler(QTask* task, void* context) {
    // AutoSave is turned off and the file removed, so the unforced save in PrepareDelete writes
    // nothing and no file holds the deleted console.
    AsConsole(task)->isAutoSave = 0;
    if (context) *static_cast<int32_t*>(context) = 1;
    Script_Remove(DEBUGCONSOLETASK_FILE);
    return nullptr;
}

// ---- Module ----

namespace {

// Shows the given console: a window already showing it becomes active, or else the active window
// is split with isVertical 0 to show it; the console is then made visible, active and zoomed with
// the given exit key.
void OpenOnConsole(int32_t consoleID, int32_t exitKey) {
    if (!Current()) return;
    if (QTask* window = DebugConsoleTask_FindWindow(consoleID))
        DebugConsoleTask_SetActiveWindow(window);
    else
        DebugConsoleTask_SplitWindow(0, consoleID);
    DebugConsoleTask_SetVisible(1);
    DebugConsoleTask_SetActive(1);
    DebugConsoleTask_Zoom(1);
    DebugConsoleTask_SetExitKey(exitKey);
}

// Passed to the debug console link module, so other modules can ask whether the console is active
// and open it on a console.
constexpr DebugConsoleLinkTable kDebugConsoleLink = {DebugConsoleTask_IsActive, OpenOnConsole};

}  // namespace

void DebugConsoleTask_Open() {
    DebugConsoleTaskModule& m = DebugConsoleTask_t;
    m = DebugConsoleTaskModule{};
    const QTaskType base = QTask_GetBaseQTaskType();
    m.eQTaskType = QTask_NewQTaskType("DebugConsoleTask", sizeof(DebugConsoleTask), base, 0);
    m.eDrawConsole = QTask_NewQTaskEventFn(m.eQTaskType, "DrawConsoleWindow");
    m.eHandleKeystroke = QTask_NewQTaskEventFn(m.eQTaskType, "HandleConsoleKeystroke");
    const QTaskType t = m.eQTaskType;
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, DebugConsoleTask_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, DebugConsoleTask_DeleteHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_RUN, DebugConsoleTask_RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_PREPARE_DELETE, DebugConsoleTask_PrepareDeleteHandler);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetUpdateInternalDataQTaskEvent(),
                                  DebugConsoleTask_UpdateInternalDataHandler);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetGetParameterListQTaskEvent(),
                                  DebugConsoleTask_GetParameterListHandler);
    Level_SetQTaskTypeSaved(t);

    const uint8_t saved = PARAMETERLIST_FLAG_SAVED;
    const int32_t flag = Level_GetParameterTypebool8();
    const int32_t rgb = Level_GetParameterTypeRGB();
    const int32_t real32 = Level_GetParameterTypeReal32();
    // Room for the twelve parameters added below plus the history slots.
    ParameterList* p = ParameterList_New(12 + DEBUGCONSOLETASK_HISTORY_SLOTS);
    p = ParameterList_AddParameter(p, offsetof(DebugConsoleTask, isVisible), flag, "Visible", saved, nullptr);
    p = ParameterList_AddParameter(p, offsetof(DebugConsoleTask, isActive), flag, "Console active", saved, nullptr);
    p = ParameterList_AddParameter(p, offsetof(DebugConsoleTask, isAutoSave), flag, "AutoSave", saved, nullptr);
    // The Save push button has no saved flag, so it is not written out.
    p = ParameterList_AddParameter(p, offsetof(DebugConsoleTask, isSave), Level_GetParameterTypePushButton(), "Save",
                                   0, nullptr);
    p = ParameterList_AddParameter(p, offsetof(DebugConsoleTask, zFontName), Level_GetParameterTypeString256(),
                                   "Font name", saved, nullptr);
    p = ParameterList_AddParameter(p, offsetof(DebugConsoleTask, tFontColour), rgb, "Font colour", saved, nullptr);
    p = ParameterList_AddParameter(p, offsetof(DebugConsoleTask, tBackgroundColour), rgb, "Background colour", saved,
                                   nullptr);
    p = ParameterList_AddParameter(p, offsetof(DebugConsoleTask, tCursorColour), rgb, "Cursor colour", saved, nullptr);
    p = ParameterList_AddParameterMinMax(p, offsetof(DebugConsoleTask, fBackgroundAlpha), real32, "Background alpha",
                                         saved, 0.0, 1.0);
    // Lifetime is in seconds as far as IsTitleShown goes: it multiplies by 1000 before comparing
    // with Timer_Read.
    p = ParameterList_AddParameterMinMax(p, offsetof(DebugConsoleTask, fTitleLifetime), real32, "Titlebar lifetime",
                                         saved, 0.0, 10.0);
    p = ParameterList_AddParameter(p, offsetof(DebugConsoleTask, nHistoryItems), Level_GetParameterTypeint32(),
                                   "Command History Items", saved, nullptr);
    p = ParameterList_AddParameterArray(p, offsetof(DebugConsoleTask, apzHistory), Level_GetParameterTypeVarString(),
                                        "Command History", saved, nullptr, sizeof(char*),
                                        DEBUGCONSOLETASK_HISTORY_SLOTS);
    m.ptParameterList = p;
    // Console drawing happens in this end-of-frame callback, not in Run.
    Display_RegisterEndFrameCallback(DebugConsoleTask_EndFrameCallback);
    m.isCallbackRegistered = 1;
    DebugConsoleLink_SetTable(&kDebugConsoleLink);
}

void DebugConsoleTask_Close() {
    DebugConsoleTaskModule& m = DebugConsoleTask_t;
    // Unlinked first, so nothing reaches the console through the link table during teardown.
    DebugConsoleLink_SetTable(nullptr);
    if (m.isCallbackRegistered) Display_RemoveEndFrameCallback(DebugConsoleTask_EndFrameCallback);
    if (m.ptQTaskRef) QTask_DeleteQTaskRef(m.ptQTaskRef);
    if (m.ptParameterList) ParameterList_Delete(m.ptParameterList);
    if (m.eHandleKeystroke != QTASK_EVENT_NULL) QTask_DeleteQTaskEvent(m.eHandleKeystroke);
    if (m.eDrawConsole != QTASK_EVENT_NULL) QTask_DeleteQTaskEvent(m.eDrawConsole);
    if (m.eQTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eQTaskType);
    m = DebugConsoleTaskModule{};
}

QTaskType DebugConsoleTask_GetQTaskType() { return DebugConsoleTask_t.eQTaskType; }
QTaskEvent DebugConsoleTask_GetDrawConsoleQTaskEvent() { return DebugConsoleTask_t.eDrawConsole; }
QTaskEvent DebugConsoleTask_GetHandleConsoleKeystrokeQTaskEvent() { return DebugConsoleTask_t.eHandleKeystroke; }

QTask* DebugConsoleTask_LoadQTask(QTask* parent) {
    DebugConsoleTaskModule& m = DebugConsoleTask_t;
    if (m.eQTaskType == QTASK_TYPE_UNDEFINED) return nullptr;
    // Snapshot before loading: a load that creates a console re-aims the reference, so an
    // unchanged or null result means nothing loaded and a new console with a root window is made.
    const DebugConsoleTask* before = Current();
    if (Resource_Exists(DEBUGCONSOLETASK_FILE)) Level_LoadQTask(parent, DEBUGCONSOLETASK_FILE, 0);
    DebugConsoleTask* c = Current();
    if (!c || c == before) {
        m.isCreateRootWindow = 1;
        c = AsConsole(QTask_NewFn(parent, m.eQTaskType, nullptr));
    }
    // The recursive update builds the row grid and window state for the console and its children.
    QTask_TriggerQTaskEventRecursively(&c->tQTask, ParameterList_GetUpdateInternalDataQTaskEvent(), nullptr);
    return Current() ? &Current()->tQTask : nullptr;
}

void DebugConsoleTask_Unload() {
    if (DebugConsoleTask* c = Current()) QTask_Delete(&c->tQTask);
    DebugConsoleTaskModule& m = DebugConsoleTask_t;
    if (m.ptQTaskRef) QTask_DeleteQTaskRef(m.ptQTaskRef);
    m.ptQTaskRef = nullptr;
}

DebugConsoleTask* DebugConsoleTask_Get() { return Current(); }

int32_t DebugConsoleTask_SaveQTask(QTask* task, int32_t isForced) {
    if (!task) return 0;
    // Writes only with AutoSave or when forced, and returns Level_SaveQTask's result.
    if (!AsConsole(task)->isAutoSave && !isForced) return 0;
    return Level_SaveQTask(DEBUGCONSOLETASK_FILE, task, 1, 0);
}

// ---- The API on the console created last ----

void DebugConsoleTask_SetActiveWindow(QTask* window) {
    if (DebugConsoleTask* c = Current()) SetActiveWindowOf(c, window);
}

QTask* DebugConsoleTask_GetActiveWindow() {
    const DebugConsoleTask* c = Current();
    return c ? ActiveWindow(c) : nullptr;
}

QTask* DebugConsoleTask_GetRootWindow() {
    DebugConsoleTask* c = Current();
    return c ? RootWindowOf(c) : nullptr;
}

void DebugConsoleTask_SplitWindow(int32_t isVertical, int32_t consoleID) {
    DebugConsoleTask* c = Current();
    if (!c) return;
    QTask* window = ActiveWindow(c);
    // With no active window the root's first leaf is split.
    if (!window) window = DebugConsoleTask_FindFirstWindow(DebugConsoleTask_GetRootWindow(), 0);
    if (window) {
        QTask* first = nullptr;
        // After a successful split the first child shows the console; a failed split leaves the
        // window itself in use.
        if (DebugConsoleWindow_Split(window, isVertical)) DebugConsoleWindow_GetChildWindows(window, &first, nullptr);
        // Nested as deep as splits go: the window itself shows the console.
        if (first) window = first;
    } else {
        // With no root at all a new root window is made under the console.
        window = DebugConsoleWindow_New(&c->tQTask, consoleID);
    }
    DebugConsoleTask_SetActiveWindow(window);
    DebugConsoleWindow_SetID(window, consoleID);
}

QTask* DebugConsoleTask_FindWindow(int32_t consoleID) {
    QTask* root = DebugConsoleTask_GetRootWindow();
    if (!root) return nullptr;
    // A root with fewer than two child windows is itself the only leaf, so only its own shown
    // console is compared.
    if (DebugConsoleWindow_GetChildWindows(root, nullptr, nullptr) < 2)
        return DebugConsoleWindow_Get(root)->nShownConsole == consoleID ? root : nullptr;
    return DebugConsoleWindow_FindWindow(root, consoleID);
}

void DebugConsoleTask_Zoom(int32_t flag) {
    if (DebugConsoleTask* c = Current()) c->isZoom = flag;
}
int32_t DebugConsoleTask_IsZoom() {
    const DebugConsoleTask* c = Current();
    return c ? c->isZoom : 0;
}
void DebugConsoleTask_SetVisible(int32_t flag) {
    DebugConsoleTask* c = Current();
    if (!c) return;
    c->isVisible = flag ? 1 : 0;
    DebugText_Enable(flag);
}
int32_t DebugConsoleTask_IsVisible() {
    const DebugConsoleTask* c = Current();
    return c ? c->isVisible : 0;
}
void DebugConsoleTask_SetActive(int32_t flag) {
    if (DebugConsoleTask* c = Current()) c->isActive = flag ? 1 : 0;
}
int32_t DebugConsoleTask_IsActive() {
    const DebugConsoleTask* c = Current();
    return c ? c->isActive : 0;
}
void DebugConsoleTask_HideTitle(int32_t flag) {
    if (DebugConsoleTask* c = Current()) c->isHideTitle = flag;
}
void DebugConsoleTask_SetExitKey(int32_t key) {
    if (DebugConsoleTask* c = Current()) c->nExitKey = key;
}

// ---- History ----

void DebugConsoleTask_AddHistoryItem(const char* text) {
    DebugConsoleTask* c = Current();
    if (!c || !text || IsBlank(text)) return;
    char form[DEBUGCONSOLETASK_HISTORY_FORM_SIZE];
    HistoryForm(text, form, sizeof form);
    const int32_t n = c->nHistoryItems;
    // Example: history a, b, c with b added gives a, c, b: a duplicate moves to the end with no
    // new allocation.
    for (int32_t i = 0; i < n; ++i) {
        if (!c->apzHistory[i] || std::strcmp(c->apzHistory[i], form) != 0) continue;
        char* found = c->apzHistory[i];
        for (int32_t k = i; k < n - 1; ++k) c->apzHistory[k] = c->apzHistory[k + 1];
        c->apzHistory[n - 1] = found;
        return;
    }
    // Example with a maximum of 3: a, b, c with d added frees a and gives b, c, d.
    if (n == DEBUGCONSOLETASK_MAX_HISTORY) {
        SetHistoryText(&c->apzHistory[0], nullptr);
        for (int32_t k = 0; k < n - 1; ++k) c->apzHistory[k] = c->apzHistory[k + 1];
        c->apzHistory[n - 1] = nullptr;
    } else {
        ++c->nHistoryItems;
    }
    // The last used slot receives the new form, whichever branch ran.
    SetHistoryText(&c->apzHistory[c->nHistoryItems - 1], form);
}

int32_t DebugConsoleTask_GetNumberOfHistoryItems() {
    const DebugConsoleTask* c = Current();
    return c ? c->nHistoryItems : 0;
}

const char* DebugConsoleTask_GetHistoryItem(int32_t index) {
    const DebugConsoleTask* c = Current();
    // Out-of-range indexes and empty slots give an empty string, never null.
    if (!c || index < 0 || index >= c->nHistoryItems || !c->apzHistory[index]) return "";
    return c->apzHistory[index];
}

// ---- Window walks ----

QTask* DebugConsoleTask_FindFirstWindow(QTask* window, int32_t isSecond) {
    while (window) {
        QTask* first = nullptr;
        QTask* second = nullptr;
        // Descends through first or second children until a window with fewer than two children.
        if (DebugConsoleWindow_GetChildWindows(window, &first, &second) < 2) return window;
        window = isSecond ? second : first;
    }
    return nullptr;
}

QTask* DebugConsoleTask_FindNextWindow(QTask* window, int32_t isBackwards) {
    if (!window) return nullptr;
    // Climbs while DebugConsoleWindow_Get finds a window for the parent. Forward returns the first
    // leaf of the nearest second sibling above, backward the last leaf of the nearest first
    // sibling. With none, the walk reaches the top and returns the start window, with no
    // wraparound.
    for (QTask* at = window; DebugConsoleWindow_Get(at->ptParent);) {
        QTask* parent = at->ptParent;
        QTask* first = nullptr;
        QTask* second = nullptr;
        DebugConsoleWindow_GetChildWindows(parent, &first, &second);
        if (!isBackwards && at == first && second) return DebugConsoleTask_FindFirstWindow(second, 0);
        if (isBackwards && at == second && first) return DebugConsoleTask_FindFirstWindow(first, 1);
        at = parent;
    }
    return window;
}

void DebugConsoleTask_Clear(QTask* task) {
    DebugConsoleTask* c = AsConsole(task);
    if (!c) return;
    for (int32_t r = 0; r < c->nRows; ++r) {
        // Blanks every row and pushes the spaces to its text.
        std::memset(c->apzRowBuffer[r], ' ', static_cast<size_t>(c->nColumns));
        Text_SetString(c->aptRowText[r], c->apzRowBuffer[r]);
    }
}

QSprite* DebugConsoleTask_GetFont() { return DebugConsoleTask_t.ptFont; }

// ---- Drawing ----

int32_t DebugConsoleTask_IsTitleShown(const DebugConsoleTask* c, int32_t now) {
    if (!c || c->isHideTitle) return 0;
    // In reals: a lifetime read from a file may be anything.
    return static_cast<double>(c->nLastActiveTime) + static_cast<double>(c->fTitleLifetime) * 1000.0 >
                   static_cast<double>(now)
               ? 1
               : 0;
}

void DebugConsoleTask_EndFrameCallback() {
    DebugConsoleTask* c = Current();
    if (!c) return;
    const int32_t now = Timer_Read();
    if (!c->isVisible && !c->isActive) {
        // The time is kept current while hidden, so a reopened console shows its title for a full
        // lifetime.
        c->nLastActiveTime = now;
        return;
    }
    ScriptDebugger_UpdateWatchConsole();
    QTask* root = DebugConsoleTask_GetRootWindow();
    // No grid or no root window means nothing is drawn this frame.
    if (c->nRows <= 0 || !root) return;
    if (c->isActive) c->nLastActiveTime = now;
    DebugConsoleFocus focus{};
    // The windows fill the row buffers from column 0, row 0 across the whole grid and report the
    // focused area and cursor in focus.
    DebugConsoleDrawRequest request{c->apzRowBuffer, 0, 0, c->nColumns, c->nRows, DebugConsoleTask_IsTitleShown(c, now),
                                    c->isActive, c->isZoom, ActiveWindow(c), &focus};
    QTask_TriggerQTaskEvent(root, DebugConsoleTask_t.eDrawConsole, &request);

    for (int32_t r = 0; r < c->nRows; ++r) Text_SetString(c->aptRowText[r], c->apzRowBuffer[r]);
    QSprite* font = c->ptFont;
    const float cw = static_cast<float>(Font_GetStringWidth(font, " "));
    const float ch = static_cast<float>(Font_GetStringHeight(font, " "));
    RenderContext_SetActiveRenderContext(&c->tRenderContext, 0);
    // Cells are scaled to pixels: focus 10,2 20x5 with 8x16 characters gives a box at 80,32 of
    // 160x80.
    if (focus.nWidth && focus.nHeight && c->isHighlight && c->isActive) {
        const Real32x3& b = c->tBackgroundColour;
        QSprite_RegisterBlankA(static_cast<float>(focus.nX) * cw, static_cast<float>(focus.nY) * ch,
                               static_cast<float>(focus.nWidth) * cw, static_cast<float>(focus.nHeight) * ch,
                               Intensity(b.x), Intensity(b.y), Intensity(b.z), c->fBackgroundAlpha,
                               DEBUGCONSOLETASK_HIGHLIGHT_FLAGS, DEBUGCONSOLETASK_DRAW_AT_ONCE);
    }
    const Real32x3& f = c->tFontColour;
    for (int32_t r = 0; r < c->nRows; ++r) {
        Text* text = c->aptRowText[r];
        StaticTilemap_SetRGB(text, Intensity(f.x), Intensity(f.y), Intensity(f.z));
        StaticTilemap_SetPri(text, DEBUGCONSOLETASK_DRAW_AT_ONCE);
        Text_Register(text);
    }
    if (focus.isCursor) {
        const Real32x3& k = c->tCursorColour;
        // The cursor is a bar 2 pixels wide and one pixel taller than a character, placed at its
        // cell.
        QSprite_RegisterBlank(static_cast<float>(focus.nCursorX) * cw, static_cast<float>(focus.nCursorY) * ch, 2.0f,
                              ch + 1.0f, Intensity(k.x), Intensity(k.y), Intensity(k.z), 0,
                              DEBUGCONSOLETASK_DRAW_AT_ONCE);
    }
    RenderContext_InvalidateActiveRenderContext();
    RenderContext_RenderAll();
}
