// The display layer (inert on the server: no device, no mode, nothing shown).
#pragma once
#include <cstdint>

#include "presentation/primitive.h"

constexpr int32_t DISPLAY_MAX_DEVICES = 5;
constexpr int32_t DISPLAY_DEVICE_TEXT_SIZE = 128;

// Fields of a display mode matched by Display_EnumerateModes.
constexpr uint32_t DISPLAY_MATCH_WIDTH = 1;
constexpr uint32_t DISPLAY_MATCH_HEIGHT = 2;
constexpr uint32_t DISPLAY_MATCH_BITS = 4;
constexpr uint32_t DISPLAY_MATCH_RENDER_MODE = 8;

struct DisplayDevice {
    char zName[DISPLAY_DEVICE_TEXT_SIZE];
    char zDescription[DISPLAY_DEVICE_TEXT_SIZE];
};

struct DisplayMode {
    int32_t nWidth;
    int32_t nHeight;
    int32_t nBitsPerPixel;
    int32_t nRenderMode;
    char zDeviceName[DISPLAY_DEVICE_TEXT_SIZE];
};

using Display_EnumerateModesFn = void (*)(const DisplayMode* mode);
using Display_CallbackFn = void (*)();

constexpr int32_t DISPLAY_MAX_MODES = 1000;
constexpr int32_t DISPLAY_MAX_CALLBACKS = 32;

// The request of the "Enum" method: devices are written to ptDevices, at most
// nMax, counted in *pnCount.
struct DisplayEnumDevicesRequest {
    DisplayDevice* ptDevices;
    int32_t* pnCount;
    int32_t nMax;
};

// Fatal when called twice in one process: the display is a process-wide
// singleton. Creates the display's method ids and primitive types and the
// software render mode, and installs the display's own warning and message
// hooks unless the option "quiet" is given.
void Display_Open();
void Display_Close();
// Test programs only: lets a closed display open again in the same process, so
// one test program can run the start-up chain once per test. Fatal while the
// display is open.
void Display_ResetForTest();

// Method ids ("DisplayOpen" ... "GetGFXCaps") and primitive types; -1 before open.
int32_t Display_GetOpenMethod();
int32_t Display_GetCloseMethod();
int32_t Display_GetSetModeMethod();
int32_t Display_GetUnsetModeMethod();
int32_t Display_GetRestoreMethod();
int32_t Display_GetWaitVBMethod();
int32_t Display_GetSwapBuffersMethod();
int32_t Display_GetClearMethod();
int32_t Display_GetEnumDevicesMethod();
int32_t Display_GetGetGFXCapsMethod();
int32_t Display_GetSetClippingWindowPrimitiveType();
int32_t Display_GetBlitPrimitiveType();
int32_t Display_GetSnapshotPrimitiveType();

// Mode-dependent calls reach the back end only while a mode is set, which
// never happens here; the swap still counts the frame.
void Display_Clear();
void Display_WaitForVBlank();
void Display_SwapBuffers();
int32_t Display_GetFrameCount();
bool Display_IsModeSet();
// Swap, clear, a fresh primitive buffer, then the start-of-frame chain.
void Display_StartFrame();
// Draws the queued render contexts, runs the end-of-frame chain and empties the
// frame-information console.
void Display_EndFrame();

// Callbacks: each takes one of DISPLAY_MAX_CALLBACKS slots for good (fatal when
// none is left) and runs before those registered earlier. Register returns the
// slot; Remove unlinks the first entry holding fn and answers 1 (0: absent).
int32_t Display_RegisterSetModeCallback(Display_CallbackFn fn);
int32_t Display_RegisterStartFrameCallback(Display_CallbackFn fn);
int32_t Display_RegisterEndFrameCallback(Display_CallbackFn fn);
int32_t Display_RemoveSetModeCallback(Display_CallbackFn fn);
int32_t Display_RemoveStartFrameCallback(Display_CallbackFn fn);
int32_t Display_RemoveEndFrameCallback(Display_CallbackFn fn);

// Devices written into the buffer (at most max): none without a render mode
// that enumerates them.
int32_t Display_EnumerateDevices(DisplayDevice* devices, int32_t max);
// Calls fn with every mode matching the template in the fields of mask; returns
// the count. The server has no modes.
int32_t Display_EnumerateModes(const DisplayMode* templ, uint32_t mask, Display_EnumerateModesFn fn);
// The active mode; all zero while no mode is set.
const DisplayMode* Display_GetActiveMode();
// Height x 4 / (width x 3): 1 for every 4:3 mode, and 1 while no mode is set.
float Display_GetAspectRatio();
// Writes into the request the size of the table's mode of its depth whose pixel
// count is nearest (the first entry's when none has that depth).
void Display_CheckMode(DisplayMode* request);
// The primitive drawn at once.
void Display_Blit(Primitive* primitive);
void Display_SetClippingWindow(Primitive* primitive);
void Display_Snapshot(void* buffer);
// Test programs only: makes the mode the active one (null: all zero), as a
// display that accepted it would.
void Display_SetActiveModeForTest(const DisplayMode* mode);
// The software back end's attached pixel buffer as the active mode, marked set
// (a drawing client or a test program; never the server). Null: the zeroed
// mode, not set, as after open.
void Display_SetBufferMode(const DisplayMode* mode);
// No effect in this system.
void Display_SetMode(const DisplayMode* request);
void Display_SetBackgroundColourFn(int32_t red, int32_t green, int32_t blue);
// Red, green, blue, each 0..255.
void Display_GetBackgroundColour(int32_t rgb[3]);
// Refresh rate in Hz; 0 when unknown, as it always is on a dedicated server.
int32_t Display_GetCurrentRefreshRate();
// Leaves the display mode at shut-down.
void Display_UnsetMode(int32_t argument);

// A fatal error's text for the message box (none on a server).
void Display_MsgWinFatal(const char* text);
