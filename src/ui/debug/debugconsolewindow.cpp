/*
 * Implements the console's split windows as a saved task type. Each window is either a leaf that
 * shows one console channel with its own command line, or a split that holds two child windows
 * sharing its area. A draw event reaching a window recurses: each split cuts its rectangle at half
 * plus its split position, and each leaf prints its channel's newest lines and its command line
 * into the shared row buffers. Keystrokes edit the receiving window's line, and return runs it as
 * a console command. While the command runs, the module records that window as running, which is
 * how the split, kill, resize, setid and zoom commands find their target.
 */
#include "ui/debug/debugconsolewindow.h"

#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "foundation/app.h"
#include "foundation/debugconsole.h"
#include "foundation/debugconsolecommand.h"
#include "foundation/memory.h"
#include "foundation/qreference.h"
#include "foundation/timer.h"
#include "level/level.h"
#include "level/parameterlist.h"

namespace {

// Unassigned on this platform: no key code matches them.
constexpr int32_t DEBUGCONSOLEWINDOW_KEY_CURSOR_LEFT = -1;
constexpr int32_t DEBUGCONSOLEWINDOW_KEY_CURSOR_RIGHT = -1;
constexpr int32_t DEBUGCONSOLEWINDOW_KEY_DELETE = -1;
constexpr int32_t DEBUGCONSOLEWINDOW_KEY_HISTORY_BACK = -1;
constexpr int32_t DEBUGCONSOLEWINDOW_KEY_HISTORY_FORWARD = -1;
// A title is cut to 127 characters before it is cut to the window's width.
constexpr int32_t DEBUGCONSOLEWINDOW_TITLE_SIZE = 128;

// State shared by every window; a single instance, reset by Open and by Close.
struct DebugConsoleWindowModule {
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
    QTask* ptActiveQTask = nullptr;  // the window running its command line
    void* pEnableDebugCommands = nullptr;
    // Whether the optional command table is registered now, so enabling or disabling twice
    // registers or removes it only once.
    int32_t isCommandsRegistered = 0;
};
DebugConsoleWindowModule DebugConsoleWindow_t;

// No type check, unlike DebugConsoleWindow_Get; used only on tasks already known to be windows,
// such as those that received a window event or came from GetChildWindows.
DebugConsoleWindow* AsWindow(QTask* task) { return reinterpret_cast<DebugConsoleWindow*>(task); }

// The channel a window shows; the window counts as its reader so that a log
// channel keeps its lines while shown.
void SetShown(DebugConsoleWindow* w, int32_t id) {
    // The old reader is released first, so a window holds at most one reader at a time; an invalid
    // id is still shown, but no reader is held for it.
    if (w->nReadConsole) DebugConsole_RemoveReader(w->nReadConsole);
    w->nShownConsole = id;
    w->nReadConsole = DebugConsole_IsConsoleIDValid(id) ? id : 0;
    if (w->nReadConsole) DebugConsole_AddReader(w->nReadConsole);
}

// Counts the ancestors that are windows: a root window is at depth 0 and its children at depth 1.
int32_t Depth(QTask* window) {
    int32_t depth = 0;
    for (QTask* p = window->ptParent; DebugConsoleWindow_Get(p); p = p->ptParent) ++depth;
    return depth;
}

// Keeps repeated grow or shrink from wrapping; for example, INT32_MAX - 1 plus 5 stays INT32_MAX.
int32_t SaturatedAdd(int32_t a, int64_t b) {
    const int64_t sum = static_cast<int64_t>(a) + b;
    if (sum > INT32_MAX) return INT32_MAX;
    if (sum < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(sum);
}

// Blanks columns from `from` up to but not including `to`, and does nothing when the range is
// empty or reversed.
void Fill(char* row, int32_t from, int32_t to) {
    if (to > from) std::memset(row + from, ' ', static_cast<size_t>(to - from));
}

// Copies at most the line length, so a longer text is cut. An index past the count yields "" and
// clears the line. The cursor goes to the end.
void LoadHistoryItem(DebugConsoleWindow* w) {
    const char* text = DebugConsoleTask_GetHistoryItem(w->nHistoryIndex);
    const size_t n = strnlen(text, DEBUGCONSOLETASK_LINE_LENGTH);
    std::memcpy(w->acLine, text, n);
    w->acLine[n] = 0;
    w->nLength = w->nCursor = static_cast<int32_t>(n);
}

// Whether the window is still there after the command.
bool RunLine(QTask* task) {
    DebugConsoleWindow* w = AsWindow(task);
    // Works on a copy because the command may delete the window, and its line buffer with it,
    // while the parser still reads the text.
    char line[DEBUGCONSOLEWINDOW_LINE_SIZE];
    std::memcpy(line, w->acLine, static_cast<size_t>(w->nLength));
    line[w->nLength] = 0;
    // Command output goes to the channel this window shows.
    DebugConsole_PushActiveConsole(w->nShownConsole);
    // The command may take the window away.
    QReference* self = QTask_NewQTaskRef(task);
    // Set only for the parse, so command parsers reach this window through Running and ignore
    // commands that come from elsewhere.
    DebugConsoleWindow_t.ptActiveQTask = task;
    // Added before parsing, so a command that fails or removes the window still goes into the
    // history.
    DebugConsoleTask_AddHistoryItem(line);
    DebugConsoleCommand_Parse(line);
    DebugConsoleWindow_t.ptActiveQTask = nullptr;
    const bool isAlive = QReference_GetQTask(self) != nullptr;
    // The line is cleared only on a live window; w must not be used once the task is gone.
    if (isAlive) {
        w->nLength = 0;
        w->acLine[0] = 0;
        w->nCursor = 0;
        w->nHistoryIndex = -1;
    }
    // The reference and the pushed channel are released on both paths, in reverse order of taking.
    QTask_DeleteQTaskRef(self);
    DebugConsole_PopActiveConsole();
    return isAlive;
}

void InsertCharacter(DebugConsoleWindow* w, char c) {
    // Characters typed past the line length are dropped.
    if (w->nLength >= DEBUGCONSOLETASK_LINE_LENGTH) return;
    // Moves the tail after the cursor one place right; for example, "ab" with the cursor at 1 and
    // 'x' typed gives "axb", cursor 2, length 3.
    std::memmove(w->acLine + w->nCursor + 1, w->acLine + w->nCursor, static_cast<size_t>(w->nLength - w->nCursor));
    w->acLine[w->nCursor++] = c;
    w->acLine[++w->nLength] = 0;
}

void DeleteCharacter(DebugConsoleWindow* w, int32_t at) {
    // Needs `at` below nLength; shifts the tail left over the removed character and rewrites the
    // terminator.
    std::memmove(w->acLine + at, w->acLine + at + 1, static_cast<size_t>(w->nLength - at - 1));
    w->acLine[--w->nLength] = 0;
}

// Null outside RunLine, so the parsers that use it ignore commands not typed into a window.
QTask* Running() { return DebugConsoleWindow_t.ptActiveQTask; }

// ---- Commands ----

struct DebugConsoleWindowCommand {
    const char* zName;
    const char* zUsage;
    const char* zHelp;
    DebugConsoleCommand_HandlerFn pfParser;
};

}  // namespace

int32_t DebugConsoleWindow_ParseCls(int32_t /*argc*/, char** /*argv*/, intptr_t /*context*/) {
    DebugConsole_Clear(1);
    return 0;
}

int32_t DebugConsoleWindow_ListCommandParser(int32_t /*argc*/, char** /*argv*/, intptr_t /*context*/) {
    int32_t id = DebugConsole_FindFirst();
    // With no channels nothing is printed, not even the header.
    if (id == -1) return 0;
    QTask* running = Running();
    // When the command comes from a window, the listing goes to that window's channel.
    if (running) DebugConsole_PushActiveConsole(AsWindow(running)->nShownConsole);
    DebugConsole_printf("\nID   Channel\n");
    for (; id != -1; id = DebugConsole_FindNext(id)) {
        char name[DEBUGCONSOLE_NAME_SIZE];
        // The name is read while its own channel is active and copied out. It is printed after
        // popping back, so the line lands in the listing's channel and not in the channel named.
        DebugConsole_PushActiveConsole(id);
        std::snprintf(name, sizeof name, "%s", DebugConsole_GetName());
        DebugConsole_PopActiveConsole();
        DebugConsole_printf("%-4d %s\n", id, name);
    }
    if (running) DebugConsole_PopActiveConsole();
    return 0;
}

int32_t DebugConsoleWindow_SetConsoleParser(int32_t argc, char** argv, intptr_t /*context*/) {
    QTask* running = Running();
    // Works only from a window's command line.
    if (!running) return 0;
    if (argc < 2) {
        DebugConsole_printf("Syntax error\n");
        return 0;
    }
    // The argument is read as a decimal number; an invalid id leaves the window unchanged and
    // prints a message.
    const int32_t id = AppMain_ReadDecimal(argv[1]);
    if (DebugConsole_IsConsoleIDValid(id))
        DebugConsoleWindow_SetID(running, id);
    else
        DebugConsole_printf("Invalid console ID\n");
    return 0;
}

int32_t DebugConsoleWindow_SplitConsoleParser(int32_t /*argc*/, char** argv, intptr_t /*context*/) {
    QTask* running = Running();
    if (!running) return 0;
    // "splitv" splits vertically and "split" horizontally; this fails at the depth limit.
    if (!DebugConsoleWindow_Split(running, std::strcmp(argv[0], "splitv") == 0))
        DebugConsole_printf("Can't split window further.\n");
    return 0;
}

int32_t DebugConsoleWindow_KillParser(int32_t /*argc*/, char** /*argv*/, intptr_t /*context*/) {
    QTask* running = Running();
    if (!running) return 0;
    // Killing a window removes it and its sibling, and the parent becomes a leaf again, showing
    // its own channel.
    QTask* parent = running->ptParent;
    DebugConsoleWindow* p = DebugConsoleWindow_Get(parent);
    // A window whose parent is not a window is the root, and it is refused.
    if (!p) {
        DebugConsole_printf("Can't kill root window.\n");
        return 0;
    }
    // Reset so that a later split of the parent starts at the halfway point.
    p->nSplitPosition = 0;
    // The focus moves to the parent before its children go.
    DebugConsoleTask_SetActiveWindow(parent);
    // Children are only flagged here; each one is deleted later by its own run handler, not while
    // this command runs.
    for (QTask* child = QTask_GetFirstChild(parent); child; child = QTask_GetNextSibling(child))
        if (DebugConsoleWindow* w = DebugConsoleWindow_Get(child)) w->isKill = 1;
    return 0;
}

int32_t DebugConsoleWindow_ChangeSizeParser(int32_t argc, char** argv, intptr_t /*context*/) {
    QTask* running = Running();
    if (!running) return 0;
    // Grow is +1 and shrink is -1 per unit, and an argument multiplies it, so "shrink 3" gives -3.
    // The value is kept in 64 bits so the product and the later negation cannot overflow.
    int64_t step = std::strcmp(argv[0], "shrink") == 0 ? -1 : 1;
    if (argc > 1) step *= AppMain_ReadDecimal(argv[1]);
    QTask* parent = running->ptParent;
    DebugConsoleWindow* p = DebugConsoleWindow_Get(parent);
    if (!p) {
        DebugConsole_printf("Can't resize root window.\n");
        return 0;
    }
    QTask* first = nullptr;
    DebugConsoleWindow_GetChildWindows(parent, &first, nullptr);
    // The split position measures the first child's share, so growing the second child moves it
    // back; for example, "grow 2" from the second child gives -2.
    if (running != first) step = -step;
    // Saturated here; drawing then clamps it to the split's area.
    p->nSplitPosition = SaturatedAdd(p->nSplitPosition, step);
    return 0;
}

int32_t DebugConsoleWindow_ZoomCommandParser(int32_t /*argc*/, char** /*argv*/, intptr_t /*context*/) {
    if (!Running()) return 0;
    // Zoom applies to the whole console and can be toggled from any window.
    DebugConsoleTask_Zoom(DebugConsoleTask_IsZoom() ? 0 : 1);
    return 0;
}

namespace {

// EnableDebugCommands registers and removes these entries together.
const DebugConsoleWindowCommand kOptionalCommands[] = {
    {"list", "", "Display a list of all available channels.", DebugConsoleWindow_ListCommandParser},
    {"setid", "<console ID>", "Set console ID for current window.", DebugConsoleWindow_SetConsoleParser},
    {"splitv", "", "Split window vertically.", DebugConsoleWindow_SplitConsoleParser},
    {"split", "", "Split window horizontally.", DebugConsoleWindow_SplitConsoleParser},
    {"kill", "", "Kill current window.", DebugConsoleWindow_KillParser},
    {"shrink", "[number of rows/columns]", "Shrink current window.", DebugConsoleWindow_ChangeSizeParser},
    {"grow", "[number of rows/columns]", "Grow current window.", DebugConsoleWindow_ChangeSizeParser},
    {"z", "", "Maximise/restore current window size.", DebugConsoleWindow_ZoomCommandParser},
};

}  // namespace

// ---- Handlers ----

void* DebugConsoleWindow_GetParameterListHandler(QTask* /*task*/, void* context) {
    *static_cast<ParameterList**>(context) = DebugConsoleWindow_t.ptParameterList;
    return nullptr;
}

void* DebugConsoleWindow_CreateHandler(QTask* task, void* /*context*/) {
    DebugConsoleWindow* w = AsWindow(task);
    w->isVerticalSplit = 0;
    w->isSplitWindow = 0;
    w->isCommandLine = 1;
    // Zeroed first so that SetShown has no stale reader to release.
    w->nReadConsole = 0;
    // A new window shows the channel that is active when it is created; DebugConsoleWindow_New
    // changes the shown channel afterwards.
    SetShown(w, DebugConsole_GetActiveConsole());
    // Mirrors the shown channel, so UpdateInternalData sees no change.
    w->nConsoleID = w->nShownConsole;
    w->isKill = 0;
    w->nSplitPosition = 0;
    w->isFocus = 0;
    // Starts a blink period, so the cursor shows at once.
    w->nBlinkTime = Timer_Read();
    w->nCursor = 0;
    w->nLength = 0;
    w->acLine[0] = 0;
    // -1 means the window is not browsing the history.
    w->nHistoryIndex = -1;
    return nullptr;
}

void* DebugConsoleWindow_DeleteHandler(QTask* task) {
    DebugConsoleWindow* w = AsWindow(task);
    if (w->nReadConsole) DebugConsole_RemoveReader(w->nReadConsole);
    w->nReadConsole = 0;
    // Keeps Running from returning a deleted window.
    if (DebugConsoleWindow_t.ptActiveQTask == task) DebugConsoleWindow_t.ptActiveQTask = nullptr;
    return nullptr;
}

void* DebugConsoleWindow_RunHandler(QTask* task) {
    DebugConsoleWindow* w = AsWindow(task);
    // The kill command's deletion is carried out here; nothing of the window is touched after it.
    if (w->isKill) {
        QTask_Delete(task);
        return nullptr;
    }
    const int32_t now = Timer_Read();
    // Restarts the blink period once it has run out; drawing shows the cursor for the first part
    // of each period.
    if (now - w->nBlinkTime > DEBUGCONSOLEWINDOW_BLINK_PERIOD) w->nBlinkTime = now;
    QTask_TriggerQTaskEventChildrenNoContext(task, QTASK_EVENT_RUN);
    return nullptr;
}

void* DebugConsoleWindow_UpdateInternalDataHandler(QTask* task, void* /*context*/) {
    DebugConsoleWindow* w = AsWindow(task);
    // nConsoleID is the saved and editable value: a valid edit is shown, and an invalid one is
    // reverted to the shown channel.
    if (w->nConsoleID != w->nShownConsole) {
        if (DebugConsole_IsConsoleIDValid(w->nConsoleID))
            SetShown(w, w->nConsoleID);
        else
            w->nConsoleID = w->nShownConsole;
    }
    if (w->isSplitWindow) {
        // A push button: it is cleared at once, and only a window without window children is
        // split.
        w->isSplitWindow = 0;
        if (DebugConsoleWindow_GetChildWindows(task, nullptr, nullptr) == 0)
            DebugConsoleWindow_Split(task, w->isVerticalSplit);
    }
    return nullptr;
}

void* DebugConsoleWindow_DrawConsoleHandler(QTask* task, void* context) {
    DebugConsoleWindow* w = AsWindow(task);
    const auto* request = static_cast<const DebugConsoleDrawRequest*>(context);
    QTask* first = nullptr;
    QTask* second = nullptr;
    const QTaskEvent draw = DebugConsoleTask_GetDrawConsoleQTaskEvent();
    // Only a window with two window children acts as a split; one with fewer draws as a leaf.
    if (DebugConsoleWindow_GetChildWindows(task, &first, &second) == 2) {
        // When zoomed, both children get the whole area, and only the active leaf draws in it.
        if (request->isZoom) {
            QTask_TriggerQTaskEvent(first, draw, context);
            QTask_TriggerQTaskEvent(second, draw, context);
            return nullptr;
        }
        // A split that is drawn drops the focus; its leaves decide where the focus is.
        w->isFocus = 0;
        DebugConsoleDrawRequest a = *request;
        DebugConsoleDrawRequest b = *request;
        const int32_t size = w->isVerticalSplit ? request->nWidth : request->nHeight;
        // Example: a height of 40 and a split position of 5 give 25 rows to the first child at y
        // and 15 to the second at y + 25. A position of -30 clamps to 0 and leaves the first child
        // nothing. For odd sizes the half rounds down.
        int64_t s = static_cast<int64_t>(size / 2) + w->nSplitPosition;
        if (s < 0) s = 0;
        if (s > size) s = size;
        const auto at = static_cast<int32_t>(s);
        if (w->isVerticalSplit) {
            a.nWidth = at;
            b.nX = request->nX + at;
            b.nWidth = request->nWidth - at;
        } else {
            a.nHeight = at;
            b.nY = request->nY + at;
            b.nHeight = request->nHeight - at;
        }
        QTask_TriggerQTaskEvent(first, draw, &a);
        QTask_TriggerQTaskEvent(second, draw, &b);
        return nullptr;
    }
    // The focus needs both the active window and an active console.
    w->isFocus = task == request->ptActiveWindow && request->isActive ? 1 : 0;
    // When zoomed, only the active leaf draws; the others leave the area untouched.
    if (request->isZoom && task != request->ptActiveWindow) return nullptr;
    const int32_t x = request->nX, y = request->nY, width = request->nWidth, height = request->nHeight;
    const int32_t n = DebugConsoleWindow_PrintWindow(task, request->isTitle, w->isFocus, request->isZoom, x, y, width,
                                                     height, request->apzRows);
    // The command line goes on row y + n and never above y + 1; for example, a height of 10 with a
    // title and a long channel gives n = 9, which is the area's last row.
    const int32_t lineRow = y + (n > 1 ? n : 1);
    if (w->isFocus && request->ptFocus) {
        DebugConsoleFocus* f = request->ptFocus;
        f->nX = x;
        f->nY = y;
        f->nWidth = width;
        f->nHeight = height;
        if (w->isCommandLine) {
            f->isCursor = Timer_Read() - w->nBlinkTime < DEBUGCONSOLEWINDOW_CURSOR_SHOWN ? 1 : 0;
            // The cursor column counts the cursor's position in the line from the area's left
            // edge.
            f->nCursorX = x + w->nCursor;
            f->nCursorY = lineRow;
        }
    }
    // Only inside the area: a one-row area holds the title alone.
    if (height > 0 && w->isCommandLine && request->isTitle && lineRow < y + height) {
        // Text wider than the window is cut; the rest of the row keeps what PrintWindow wrote.
        const int32_t count = w->nLength < width ? w->nLength : width;
        if (count > 0) std::memcpy(request->apzRows[lineRow] + x, w->acLine, static_cast<size_t>(count));
    }
    return nullptr;
}

void* DebugConsoleWindow_HandleConsoleKeystrokeHandler(QTask* task, void* context) {
    DebugConsoleWindow* w = AsWindow(task);
    // Windows without a command line ignore keys, and a null key is ignored too.
    if (!w->isCommandLine || !context) return nullptr;
    const int32_t key = *static_cast<const int32_t*>(context);
    const int32_t code = DebugConsoleTask_KeyCode(key);
    // Paired with a pop on every return below, including the early one when the window is gone.
    Mem_PushAllocationState(1);
    if (code == DEBUGCONSOLEWINDOW_KEY_CURSOR_LEFT) {
        if (w->nCursor > 0) --w->nCursor;
    } else if (code == DEBUGCONSOLEWINDOW_KEY_CURSOR_RIGHT) {
        if (w->nCursor < w->nLength) ++w->nCursor;
    } else if (code == DEBUGCONSOLEWINDOW_KEY_DELETE) {
        if (w->nCursor < w->nLength) DeleteCharacter(w, w->nCursor);
    } else if (code == DEBUGCONSOLEWINDOW_KEY_HISTORY_BACK) {
        if (w->nHistoryIndex < 0) w->nHistoryIndex = DebugConsoleTask_GetNumberOfHistoryItems();
        if (w->nHistoryIndex > 0) {
            --w->nHistoryIndex;
            LoadHistoryItem(w);
        }
    } else if (code == DEBUGCONSOLEWINDOW_KEY_HISTORY_FORWARD) {
        if (w->nHistoryIndex >= 0 && w->nHistoryIndex < DebugConsoleTask_GetNumberOfHistoryItems() - 1) {
            ++w->nHistoryIndex;
            LoadHistoryItem(w);
        }
    } else if (key >= 0 && key <= 0xFF) {
        const auto c = static_cast<unsigned char>(key);
        if (key == DEBUGCONSOLETASK_KEY_BACKSPACE) {
            // The cursor moves back first, so the character before it is removed.
            if (w->nCursor > 0) DeleteCharacter(w, --w->nCursor);
        } else if (key == DEBUGCONSOLETASK_KEY_RETURN) {
            // After a command that deleted the window, w must not be touched, so the blink reset
            // is skipped.
            if (!RunLine(task)) {
                Mem_PopAllocationState();
                return nullptr;
            }
        } else if (std::isgraph(c) || std::isspace(c)) {
            InsertCharacter(w, static_cast<char>(c));
        }
    }
    // Restarting the blink shows the cursor right after each key.
    w->nBlinkTime = Timer_Read();
    Mem_PopAllocationState();
    return nullptr;
}

// ---- Module ----

void DebugConsoleWindow_Open() {
    DebugConsoleWindowModule& m = DebugConsoleWindow_t;
    // Reset first, so a second Open starts from default values.
    m = DebugConsoleWindowModule{};
    const QTaskType t = m.eQTaskType =
        QTask_NewQTaskType("DebugConsoleWindow", sizeof(DebugConsoleWindow), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, DebugConsoleWindow_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, DebugConsoleWindow_DeleteHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_RUN, DebugConsoleWindow_RunHandler);
    QTask_LinkQTaskEventHandlerFn(t, DebugConsoleTask_GetDrawConsoleQTaskEvent(),
                                  DebugConsoleWindow_DrawConsoleHandler);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetUpdateInternalDataQTaskEvent(),
                                  DebugConsoleWindow_UpdateInternalDataHandler);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetGetParameterListQTaskEvent(),
                                  DebugConsoleWindow_GetParameterListHandler);
    QTask_LinkQTaskEventHandlerFn(t, DebugConsoleTask_GetHandleConsoleKeystrokeQTaskEvent(),
                                  DebugConsoleWindow_HandleConsoleKeystrokeHandler);
    // Windows are written to and read back from level files.
    Level_SetQTaskTypeSaved(t);

    // The four layout fields are saved; the split push button is not.
    const uint8_t saved = PARAMETERLIST_FLAG_SAVED;
    const int32_t int32 = Level_GetParameterTypeint32();
    const int32_t flag = Level_GetParameterTypebool8();
    ParameterList* p = ParameterList_New(5);
    p = ParameterList_AddParameter(p, offsetof(DebugConsoleWindow, nConsoleID), int32, "Console ID", saved, nullptr);
    p = ParameterList_AddParameter(p, offsetof(DebugConsoleWindow, isCommandLine), flag, "isCommandLine", saved,
                                   nullptr);
    p = ParameterList_AddParameter(p, offsetof(DebugConsoleWindow, nSplitPosition), int32, "Split position", saved,
                                   nullptr);
    p = ParameterList_AddParameter(p, offsetof(DebugConsoleWindow, isVerticalSplit), flag, "isVerticalSplit", saved,
                                   nullptr);
    p = ParameterList_AddParameter(p, offsetof(DebugConsoleWindow, isSplitWindow), Level_GetParameterTypePushButton(),
                                   "Split window", 0, nullptr);
    m.ptParameterList = p;
    // Only "cls" is always available; the other commands wait for EnableDebugCommands.
    DebugConsoleCommand_RegisterGlobal("cls", "", "Clear window.", DebugConsoleWindow_ParseCls, 0);
}

void DebugConsoleWindow_Close() {
    DebugConsoleWindowModule& m = DebugConsoleWindow_t;
    // The optional commands are removed first, while their registration flag is still set.
    DebugConsoleWindow_EnableDebugCommands(nullptr);
    DebugConsoleCommand_RemoveGlobal("cls");
    if (m.ptParameterList) ParameterList_Delete(m.ptParameterList);
    // Each release is guarded, so fields that were never set are skipped.
    if (m.eQTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eQTaskType);
    m = DebugConsoleWindowModule{};
}

QTaskType DebugConsoleWindow_GetQTaskType() { return DebugConsoleWindow_t.eQTaskType; }

// Returns null for a null task, before Open, or for a task whose type does not derive from the
// window type; derived types count as windows.
DebugConsoleWindow* DebugConsoleWindow_Get(QTask* task) {
    const QTaskType t = DebugConsoleWindow_t.eQTaskType;
    if (!task || t == QTASK_TYPE_UNDEFINED || !QTask_IsQTaskTypeDerived(task->nType, t)) return nullptr;
    return AsWindow(task);
}

// Returns null before Open. The create handler has already picked the active channel; this then
// shows consoleID instead.
QTask* DebugConsoleWindow_New(QTask* parent, int32_t consoleID) {
    if (DebugConsoleWindow_t.eQTaskType == QTASK_TYPE_UNDEFINED) return nullptr;
    QTask* task = QTask_NewFn(parent, DebugConsoleWindow_t.eQTaskType, nullptr);
    SetShown(AsWindow(task), consoleID);
    return task;
}

// Both children start out showing this window's channel, and the window keeps its own channel and
// reader.
int32_t DebugConsoleWindow_Split(QTask* window, int32_t isVertical) {
    DebugConsoleWindow* w = DebugConsoleWindow_Get(window);
    // The new children land at this window's depth plus one, which must stay below the limit.
    if (!w || Depth(window) + 1 >= DEBUGCONSOLEWINDOW_MAX_DEPTH) return 0;
    // Split itself does not check for existing children; UpdateInternalData checks before calling
    // it.
    DebugConsoleWindow_New(window, w->nShownConsole);
    DebugConsoleWindow_New(window, w->nShownConsole);
    w->isVerticalSplit = isVertical ? 1 : 0;
    return 1;
}

// Sets both fields, so UpdateInternalData keeps the new channel; an invalid id is shown without a
// reader.
void DebugConsoleWindow_SetID(QTask* window, int32_t consoleID) {
    DebugConsoleWindow* w = DebugConsoleWindow_Get(window);
    if (!w) return;
    SetShown(w, consoleID);
    w->nConsoleID = consoleID;
}

// The outputs are cleared first, so missing windows read as null; non-window children are skipped,
// and the search stops at two.
int32_t DebugConsoleWindow_GetChildWindows(QTask* window, QTask** first, QTask** second) {
    if (first) *first = nullptr;
    if (second) *second = nullptr;
    if (!window) return 0;
    int32_t found = 0;
    for (QTask* child = QTask_GetFirstChild(window); child && found < 2; child = QTask_GetNextSibling(child)) {
        if (!DebugConsoleWindow_Get(child)) continue;
        QTask** out = found == 0 ? first : second;
        if (out) *out = child;
        ++found;
    }
    return found;
}

// Searches only below the window, depth first and first child before second. A child with two
// window children is searched in turn; any other child is compared as a leaf on its shown channel.
QTask* DebugConsoleWindow_FindWindow(QTask* window, int32_t consoleID) {
    QTask* children[2] = {nullptr, nullptr};
    DebugConsoleWindow_GetChildWindows(window, &children[0], &children[1]);
    for (QTask* child : children) {
        if (!child) continue;
        if (DebugConsoleWindow_GetChildWindows(child, nullptr, nullptr) == 2) {
            if (QTask* found = DebugConsoleWindow_FindWindow(child, consoleID)) return found;
        } else if (AsWindow(child)->nShownConsole == consoleID) {
            return child;
        }
    }
    return nullptr;
}

// Any non-null value registers the table and null removes it; a call that changes nothing only
// stores the value.
void DebugConsoleWindow_EnableDebugCommands(void* enable) {
    DebugConsoleWindowModule& m = DebugConsoleWindow_t;
    if (enable && !m.isCommandsRegistered) {
        for (const DebugConsoleWindowCommand& c : kOptionalCommands)
            DebugConsoleCommand_RegisterGlobal(c.zName, c.zUsage, c.zHelp, c.pfParser, 0);
        m.isCommandsRegistered = 1;
    } else if (!enable && m.isCommandsRegistered) {
        for (const DebugConsoleWindowCommand& c : kOptionalCommands) DebugConsoleCommand_RemoveGlobal(c.zName);
        m.isCommandsRegistered = 0;
    }
    m.pEnableDebugCommands = enable;
}

// `rows` must cover rows y to y + height - 1 and columns x to x + width.
int32_t DebugConsoleWindow_PrintWindow(QTask* window, int32_t isTitle, int32_t isFocus, int32_t isZoom, int32_t x,
                                       int32_t y, int32_t width, int32_t height, char** rows) {
    DebugConsoleWindow* w = DebugConsoleWindow_Get(window);
    // Nothing is drawn for a height below 1, and 0 is returned.
    if (!w || height < 1 || !rows) return 0;
    if (width < 0) width = 0;
    // The shown channel is active while printing, so the name and the lines come from it.
    DebugConsole_PushActiveConsole(w->nShownConsole);
    if (isTitle) {
        char title[DEBUGCONSOLEWINDOW_TITLE_SIZE];
        // The title reads "- name [Active] [Maximised] -", each tag present only with its flag; it
        // is cut to the width and padded with dashes.
        const int32_t length = std::snprintf(title, sizeof title, "- %s%s%s -", DebugConsole_GetName(),
                                             isFocus ? " [Active]" : "", isZoom ? " [Maximised]" : "");
        int32_t n = length < 0 ? 0 : length;
        if (n > static_cast<int32_t>(sizeof title) - 1) n = static_cast<int32_t>(sizeof title) - 1;
        if (n > width) n = width;
        std::memcpy(rows[y] + x, title, static_cast<size_t>(n));
        if (width > n) std::memset(rows[y] + x + n, '-', static_cast<size_t>(width - n));
        // The title takes the first row, and the channel gets the rest.
        ++y;
        --height;
    }
    const int32_t lines = DebugConsole_GetLines();
    const int32_t n = height < lines ? height : lines;
    const int32_t first = lines - height > 0 ? lines - height : 0;
    for (int32_t i = 0; i < n; ++i) {
        char* row = rows[y + i];
        // Writes at most `width` characters, and the rest of the slice is blanked.
        const int32_t got = DebugConsole_GetLineCString(row + x, width, first + i);
        Fill(row, x + got, x + width);
    }
    for (int32_t i = n; i < height; ++i) Fill(rows[y + i], x, x + width);
    DebugConsole_PopActiveConsole();
    // Returns the number of channel lines printed, not counting the title.
    return n;
}

// Same as Running, for use by other modules.
QTask* DebugConsoleWindow_GetRunningWindow() { return DebugConsoleWindow_t.ptActiveQTask; }
