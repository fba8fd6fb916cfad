/*
 * Runs the display's lifecycle from one static DisplayState: render-mode method ids, primitive
 * types, three callback chains, the mode list, the active mode, the background colour and the
 * frame counter. Display_Open must run only once, since a second open is fatal until
 * Display_ResetForTest. It registers the method ids, creates the offscreen buffer and calls every
 * render mode's open method, and Display_Close reverses these steps. Each frame,
 * Display_StartFrame swaps, clears, resets the primitive free pointer and runs the start chain.
 * Display_EndFrame then renders all contexts, runs the end chain and empties the frame-info
 * console.
 */
#include "presentation/display.h"

#include "foundation/app.h"
#include "foundation/debug.h"
#include "foundation/debugconsole.h"
#include "foundation/ldebug.h"
#include "foundation/renderinfo.h"
#include "presentation/pc_offscreenbuffer.h"
#include "presentation/rendercontext.h"
#include "presentation/rendermode.h"

namespace {

// The order matters. Entries DISPLAY_OPEN to DISPLAY_GET_GFX_CAPS get render-mode method ids and
// the last three get primitive types, following the ranges Display_Open loops over. The names must
// follow the same order.
enum DisplayMethod : int32_t {
    DISPLAY_OPEN,
    DISPLAY_CLOSE,
    DISPLAY_SET_MODE,
    DISPLAY_UNSET_MODE,
    DISPLAY_RESTORE,
    DISPLAY_VSYNC,
    DISPLAY_SWAP_BUFFERS,
    DISPLAY_CLEAR,
    DISPLAY_ENUM,
    DISPLAY_GET_GFX_CAPS,
    DISPLAY_CLIP_WINDOW_PRIMITIVE,
    DISPLAY_BLIT_PRIMITIVE,
    DISPLAY_SNAPSHOT_PRIMITIVE,
    DISPLAY_METHODS
};

constexpr const char* Display_azMethodName[DISPLAY_METHODS] = {
    "DisplayOpen", "DisplayClose", "DisplaySetMode", "DisplayUnsetMode", "DisplayRestore", "DisplayVSync",
    "DisplaySwapBuffers", "DisplayClear", "Enum", "GetGFXCaps", "ClipWindowPrimitive", "BlitPrimitive",
    "SnapshotPrimitive"};

// Pool slots linked into the chains; each chain is singly linked, newest first.
struct DisplayCallback {
    DisplayCallback* ptNext;
    Display_CallbackFn fn;  // null: free
};

enum DisplayChain : int32_t { DISPLAY_CHAIN_SET_MODE, DISPLAY_CHAIN_START_FRAME, DISPLAY_CHAIN_END_FRAME, DISPLAY_CHAINS };

struct DisplayState {
    bool isOpened;  // cleared only by Display_ResetForTest: a second open is a fault
    bool isOpen;    // between Display_Open and Display_Close
    bool isQuiet;
    bool isModeSet;
    DisplayMode tActiveMode;
    int32_t anBackground[3];
    // Advances on every swap, with or without a mode set, and wraps as unsigned.
    uint32_t nFrame;
    int32_t nCurrentRefreshRate;
    char zDriver[128];
    int32_t aeMethod[DISPLAY_METHODS];
    DisplayCallback atCallback[DISPLAY_MAX_CALLBACKS];
    DisplayCallback* aptChain[DISPLAY_CHAINS];
    int32_t nModes;
    DisplayMode atMode[DISPLAY_MAX_MODES];
};

DisplayState Display_t;

// Before open every method id reads -1.
struct DisplayMethodsUnset {
    DisplayMethodsUnset() {
        for (int32_t& id : Display_t.aeMethod) id = -1;
    }
} Display_tMethodsUnset;

// Warnings and messages go to the message box, which a server does not have.
void Display_MsgWinRestore(const char* text) { Debug_MsgBoxFunc(text); }

// Warnings are also kept in the warning log, which a server does have.
void Display_WarningWinRestore(const char* text) {
    Debug_RecordWarning(text);
    Display_MsgWinRestore(text);
}

void Display_ParseQuietCmd(const char*) { Display_t.isQuiet = true; }

// method points at one method id, and each render mode has that method called with no argument.
void CallEveryMode(const RenderModeEntry* entry, void* method) {
    RenderMode_RenderModeCall(entry->eMode, *static_cast<const int32_t*>(method), nullptr);
}

// The mode-dependent slots of the active table, reached only with a mode set.
void CallIfModeSet(DisplayMethod method) {
    if (Display_t.isModeSet) RenderMode_CallActive(Display_t.aeMethod[method], nullptr);
}

// Takes the first free slot and pushes it onto the head of the chain, so the latest registration
// runs first. Registering one function twice takes two slots and runs it twice, and a full pool is
// fatal.
int32_t RegisterCallback(DisplayChain chain, Display_CallbackFn fn) {
    for (int32_t slot = 0; slot < DISPLAY_MAX_CALLBACKS; ++slot) {
        DisplayCallback& c = Display_t.atCallback[slot];
        if (c.fn) continue;
        c.fn = fn;
        c.ptNext = Display_t.aptChain[chain];
        Display_t.aptChain[chain] = &c;
        return slot;
    }
    LDebug_Fatal("No more Display callbacks available.");
}

// The slot stays taken: a removed callback's slot is not handed out again.
int32_t RemoveCallback(DisplayChain chain, Display_CallbackFn fn) {
    // Only the first node holding that function is unlinked. Returns 1 in that case, or 0 when no
    // node matches.
    for (DisplayCallback** link = &Display_t.aptChain[chain]; *link; link = &(*link)->ptNext) {
        if ((*link)->fn != fn) continue;
        *link = (*link)->ptNext;
        return 1;
    }
    return 0;
}

void RunChain(DisplayChain chain) {
    for (DisplayCallback* c = Display_t.aptChain[chain]; c; c = c->ptNext) c->fn();
}

// Each flag turns on the comparison of one field, and flags of 0 match every mode.
bool Matches(const DisplayMode& mode, const DisplayMode& filter, uint32_t flags) {
    return (!(flags & DISPLAY_MATCH_WIDTH) || mode.nWidth == filter.nWidth) &&
           (!(flags & DISPLAY_MATCH_HEIGHT) || mode.nHeight == filter.nHeight) &&
           (!(flags & DISPLAY_MATCH_BITS) || mode.nBitsPerPixel == filter.nBitsPerPixel) &&
           (!(flags & DISPLAY_MATCH_RENDER_MODE) || mode.nRenderMode == filter.nRenderMode);
}

}  // namespace

// The print hook stays the one the debug module installed, which shows fatal
// errors on standard error: a server operator must see why the process ended.
void Display_Open() {
    // isOpened stays set after Display_Close, so opening again without Display_ResetForTest is
    // fatal.
    if (Display_t.isOpened) LDebug_Fatal("Display can only be opened once!");
    Display_t.zDriver[0] = 0;
    for (int32_t m = DISPLAY_OPEN; m <= DISPLAY_GET_GFX_CAPS; ++m)
        Display_t.aeMethod[m] = RenderMode_NewMethod(Display_azMethodName[m]);
    Display_t.isModeSet = false;
    Display_t.nModes = 0;
    // Callbacks registered before Display_Open are dropped here.
    for (DisplayCallback& c : Display_t.atCallback) c = DisplayCallback{};
    for (DisplayCallback*& chain : Display_t.aptChain) chain = nullptr;
    for (int32_t m = DISPLAY_CLIP_WINDOW_PRIMITIVE; m < DISPLAY_METHODS; ++m)
        Display_t.aeMethod[m] = Primitive_NewPrimType(Display_azMethodName[m]);
    OffscreenBuffer_New();
    // Runs every render mode's open method once the ids exist.
    RenderMode_EnumerateRenderModes(CallEveryMode, &Display_t.aeMethod[DISPLAY_OPEN]);
    Display_t.isQuiet = false;
    AppMain_ParseCmdLineArgs("quiet", Display_ParseQuietCmd);
    // When quiet is given, the debug warning and message hooks stay as they were.
    if (!Display_t.isQuiet) {
        LDebug_SetWarning(Display_WarningWinRestore);
        LDebug_SetMessage(Display_MsgWinRestore);
    }
    Display_t.isOpened = true;
    Display_t.isOpen = true;
}

// The ids go with the display, so a chain that opens again gets the same ones.
void Display_Close() {
    RenderMode_EnumerateRenderModes(CallEveryMode, &Display_t.aeMethod[DISPLAY_CLOSE]);
    OffscreenBuffer_Delete();
    // Ids are released in reverse order and set to -1, so the getters read -1 after close, as they
    // do before open.
    for (int32_t m = DISPLAY_METHODS; m-- > 0;) {
        RenderMode_DeleteMethod(Display_t.aeMethod[m]);
        Display_t.aeMethod[m] = -1;
    }
    Display_t.isOpen = false;
}

void Display_ResetForTest() {
    if (Display_t.isOpen) LDebug_Fatal("Display_ResetForTest: the display is still open.");
    // Value-initialising zeroes the ids, so they are set back to -1 to match the state before the
    // first open.
    Display_t = DisplayState{};
    for (int32_t& id : Display_t.aeMethod) id = -1;
}

int32_t Display_GetOpenMethod() { return Display_t.aeMethod[DISPLAY_OPEN]; }
int32_t Display_GetCloseMethod() { return Display_t.aeMethod[DISPLAY_CLOSE]; }
int32_t Display_GetSetModeMethod() { return Display_t.aeMethod[DISPLAY_SET_MODE]; }
int32_t Display_GetUnsetModeMethod() { return Display_t.aeMethod[DISPLAY_UNSET_MODE]; }
int32_t Display_GetRestoreMethod() { return Display_t.aeMethod[DISPLAY_RESTORE]; }
int32_t Display_GetWaitVBMethod() { return Display_t.aeMethod[DISPLAY_VSYNC]; }
int32_t Display_GetSwapBuffersMethod() { return Display_t.aeMethod[DISPLAY_SWAP_BUFFERS]; }
int32_t Display_GetClearMethod() { return Display_t.aeMethod[DISPLAY_CLEAR]; }
int32_t Display_GetEnumDevicesMethod() { return Display_t.aeMethod[DISPLAY_ENUM]; }
int32_t Display_GetGetGFXCapsMethod() { return Display_t.aeMethod[DISPLAY_GET_GFX_CAPS]; }
int32_t Display_GetSetClippingWindowPrimitiveType() { return Display_t.aeMethod[DISPLAY_CLIP_WINDOW_PRIMITIVE]; }
int32_t Display_GetBlitPrimitiveType() { return Display_t.aeMethod[DISPLAY_BLIT_PRIMITIVE]; }
int32_t Display_GetSnapshotPrimitiveType() { return Display_t.aeMethod[DISPLAY_SNAPSHOT_PRIMITIVE]; }

// Both reach the active render mode only while a mode is set; otherwise nothing happens.
void Display_Clear() { CallIfModeSet(DISPLAY_CLEAR); }
void Display_WaitForVBlank() { CallIfModeSet(DISPLAY_VSYNC); }

void Display_SwapBuffers() {
    CallIfModeSet(DISPLAY_SWAP_BUFFERS);
    ++Display_t.nFrame;
}

int32_t Display_GetFrameCount() { return static_cast<int32_t>(Display_t.nFrame); }
bool Display_IsModeSet() { return Display_t.isModeSet; }

void Display_StartFrame() {
    // The finished frame is swapped out and the buffer cleared before the primitive free pointer
    // is reset and the start-frame callbacks run.
    Display_SwapBuffers();
    Display_Clear();
    Primitive_InitFreePointer();
    RunChain(DISPLAY_CHAIN_START_FRAME);
}

void Display_EndFrame() {
    // All render contexts are rendered before the end-frame callbacks run, and the frame-info
    // console is emptied last.
    RenderContext_RenderAll();
    RunChain(DISPLAY_CHAIN_END_FRAME);
    DebugConsole_EmptyConsole(RenderInfo_GetFrameInfoConsoleID());
}

int32_t Display_RegisterSetModeCallback(Display_CallbackFn fn) { return RegisterCallback(DISPLAY_CHAIN_SET_MODE, fn); }
int32_t Display_RegisterStartFrameCallback(Display_CallbackFn fn) {
    return RegisterCallback(DISPLAY_CHAIN_START_FRAME, fn);
}
int32_t Display_RegisterEndFrameCallback(Display_CallbackFn fn) { return RegisterCallback(DISPLAY_CHAIN_END_FRAME, fn); }
int32_t Display_RemoveSetModeCallback(Display_CallbackFn fn) { return RemoveCallback(DISPLAY_CHAIN_SET_MODE, fn); }
int32_t Display_RemoveStartFrameCallback(Display_CallbackFn fn) { return RemoveCallback(DISPLAY_CHAIN_START_FRAME, fn); }
int32_t Display_RemoveEndFrameCallback(Display_CallbackFn fn) { return RemoveCallback(DISPLAY_CHAIN_END_FRAME, fn); }

int32_t Display_EnumerateDevices(DisplayDevice* devices, int32_t max) {
    int32_t count = 0;
    DisplayEnumDevicesRequest request{devices, &count, max};
    // Unlike the mode-dependent calls, this reaches the active render mode even with no mode set.
    // The count stays 0 unless the back end writes it.
    RenderMode_CallActive(Display_t.aeMethod[DISPLAY_ENUM], &request);
    return count;
}

int32_t Display_EnumerateModes(const DisplayMode* templ, uint32_t mask, Display_EnumerateModesFn fn) {
    int32_t matches = 0;
    for (int32_t m = 0; m < Display_t.nModes; ++m) {
        const DisplayMode& mode = Display_t.atMode[m];
        // A null template matches every mode, and the mask is then ignored; a null fn only counts.
        // Example: mask DISPLAY_MATCH_WIDTH with a template width of 640 counts the 640-wide
        // modes.
        if (templ && !Matches(mode, *templ, mask)) continue;
        ++matches;
        if (fn) fn(&mode);
    }
    return matches;
}

void Display_CheckMode(DisplayMode* request) {
    const DisplayMode* best = &Display_t.atMode[0];
    int64_t bestDistance = -1;
    const int64_t wanted = int64_t{request->nWidth} * request->nHeight;
    for (int32_t m = 0; m < Display_t.nModes; ++m) {
        const DisplayMode& mode = Display_t.atMode[m];
        if (mode.nBitsPerPixel != request->nBitsPerPixel) continue;
        int64_t distance = int64_t{mode.nWidth} * mode.nHeight - wanted;
        if (distance < 0) distance = -distance;
        // Areas are compared in 64 bits, and ties keep the earlier mode. Example: a request for
        // 800 by 600 (480000) picks 640 by 480 (distance 172800) over 1024 by 768 (distance
        // 306432). With no mode of the same depth, the first entry is used, and only width and
        // height are written back.
        if (bestDistance >= 0 && distance >= bestDistance) continue;
        bestDistance = distance;
        best = &mode;
    }
    request->nWidth = best->nWidth;
    request->nHeight = best->nHeight;
}

const DisplayMode* Display_GetActiveMode() { return &Display_t.tActiveMode; }
void Display_SetActiveModeForTest(const DisplayMode* mode) { Display_t.tActiveMode = mode ? *mode : DisplayMode{}; }

float Display_GetAspectRatio() {
    const DisplayMode& mode = Display_t.tActiveMode;
    if (mode.nWidth == 0) return 1.0f;
    // Example: 640 by 480 gives 1920 / 1920 = 1.0 and 1280 by 720 gives 2880 / 3840 = 0.75, while
    // a zero width gives 1.
    return static_cast<float>(mode.nHeight * 4) / static_cast<float>(mode.nWidth * 3);
}

void Display_Blit(Primitive* primitive) { Primitive_Draw(primitive); }
void Display_SetClippingWindow(Primitive* primitive) { Primitive_Draw(primitive); }

// The software back end fills no snapshot slot, so this draws nothing there.
void Display_Snapshot(void* buffer) {
    // The snapshot primitive lives on the stack and is drawn within this call, carrying the
    // snapshot type and the caller's buffer.
    SnapshotPrimitive snapshot{{nullptr, Display_t.aeMethod[DISPLAY_SNAPSHOT_PRIMITIVE], 0}, buffer};
    Primitive_Draw(&snapshot.tHeader);
}

void Display_SetBufferMode(const DisplayMode* mode) {
    // Only records the mode: a null mode clears it and marks none set, and no back end is called.
    Display_t.tActiveMode = mode ? *mode : DisplayMode{};
    Display_t.isModeSet = mode != nullptr;
}

// No back end here sets a mode.
void Display_SetMode(const DisplayMode* /*request*/) {}

void Display_SetBackgroundColourFn(int32_t red, int32_t green, int32_t blue) {
    // Only the low 8 bits are kept, so 256 becomes 0 and -1 becomes 255.
    Display_t.anBackground[0] = red & 0xFF;
    Display_t.anBackground[1] = green & 0xFF;
    Display_t.anBackground[2] = blue & 0xFF;
}

void Display_GetBackgroundColour(int32_t rgb[3]) {
    for (int32_t i = 0; i < 3; ++i) rgb[i] = Display_t.anBackground[i];
}

int32_t Display_GetCurrentRefreshRate() { return Display_t.nCurrentRefreshRate; }

void Display_UnsetMode(int32_t argument) {
    if (!Display_t.isModeSet) return;
    // Without a mode set nothing happens. The back end is called while its render mode is still
    // active, and only after that is the mode's render mode set to -1 and the active render mode
    // invalidated.
    RenderMode_CallActive(Display_t.aeMethod[DISPLAY_UNSET_MODE], &argument);
    Display_t.tActiveMode.nRenderMode = -1;
    RenderMode_InvalidateActiveRenderMode();
    Display_t.isModeSet = false;
}

// Not installed as the fatal print hook: on a server it would swallow the
// reason of every fatal error, which must reach standard error.
void Display_MsgWinFatal(const char* text) { Debug_MsgBoxFunc(text); }
