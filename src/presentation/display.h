// The display layer (inert on the server: no device, no mode, nothing shown).
#pragma once
#include <cstdint>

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

// Fatal when called twice in one process: the display is a process-wide
// singleton. Installs the display's own warning and message hooks unless the
// option "quiet" is given.
void Display_Open();
void Display_Close();
// Test programs only: lets a closed display open again in the same process, so
// one test program can run the start-up chain once per test. Fatal while the
// display is open.
void Display_ResetForTest();

// Devices written into the buffer (at most max): none without a render mode
// that enumerates them.
int32_t Display_EnumerateDevices(DisplayDevice* devices, int32_t max);
// Calls fn with every mode matching the template in the fields of mask; returns
// the count. The server has no modes.
int32_t Display_EnumerateModes(const DisplayMode* templ, uint32_t mask, Display_EnumerateModesFn fn);
// The active mode; all zero while no mode is set.
const DisplayMode* Display_GetActiveMode();
// Test programs only: makes the mode the active one (null: all zero), as a
// display that accepted it would.
void Display_SetActiveModeForTest(const DisplayMode* mode);
// No effect in this system.
void Display_SetMode(const DisplayMode* request);
void Display_SetBackgroundColourFn(int32_t red, int32_t green, int32_t blue);
// Refresh rate in Hz; 0 when unknown, as it always is on a dedicated server.
int32_t Display_GetCurrentRefreshRate();
// Leaves the display mode at shut-down.
void Display_UnsetMode(int32_t argument);
