#include "presentation/display.h"

#include "foundation/app.h"
#include "foundation/ldebug.h"

namespace {

struct DisplayState {
    bool isOpened;  // cleared only by Display_ResetForTest: a second open is a fault
    bool isOpen;    // between Display_Open and Display_Close
    bool isQuiet;
    DisplayMode tActiveMode;
    int32_t anBackground[3];
};

DisplayState Display_t;

// Warnings and messages have nowhere to go on a server.
void Display_SinkHook(const char*) {}

void Display_QuietOption(const char*) { Display_t.isQuiet = true; }

}  // namespace

// The print hook stays the one the debug module installed, which shows fatal
// errors on standard error: a server operator must see why the process ended.
// STAND-IN: the display layer's render-mode set-up replaces the rest.
void Display_Open() {
    if (Display_t.isOpened) LDebug_Fatal("Display can only be opened once!");
    Display_t.isOpened = true;
    Display_t.isOpen = true;
    Display_t.isQuiet = false;
    AppMain_ParseCmdLineArgs("quiet", Display_QuietOption);
    if (!Display_t.isQuiet) {
        LDebug_SetWarning(Display_SinkHook);
        LDebug_SetMessage(Display_SinkHook);
    }
}

void Display_Close() { Display_t.isOpen = false; }

void Display_ResetForTest() {
    if (Display_t.isOpen) LDebug_Fatal("Display_ResetForTest: the display is still open.");
    Display_t = DisplayState{};
}

// STAND-IN: the display layer replaces these; the server has no device and no
// mode, so every query answers "none".
int32_t Display_EnumerateDevices(DisplayDevice* /*devices*/, int32_t /*max*/) { return 0; }
int32_t Display_EnumerateModes(const DisplayMode* /*templ*/, uint32_t /*mask*/, Display_EnumerateModesFn /*fn*/) {
    return 0;
}
const DisplayMode* Display_GetActiveMode() { return &Display_t.tActiveMode; }
void Display_SetActiveModeForTest(const DisplayMode* mode) { Display_t.tActiveMode = mode ? *mode : DisplayMode{}; }
void Display_SetMode(const DisplayMode* /*request*/) {}
void Display_SetBackgroundColourFn(int32_t red, int32_t green, int32_t blue) {
    Display_t.anBackground[0] = red & 0xFF;
    Display_t.anBackground[1] = green & 0xFF;
    Display_t.anBackground[2] = blue & 0xFF;
}
int32_t Display_GetCurrentRefreshRate() { return 0; }
void Display_UnsetMode(int32_t) {}
