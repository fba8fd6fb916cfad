// The profiles' graphics settings: the display-device table, the graphics
// reset, the check after a load, pushing the active profile's choice into
// the renderer, and the graphics script functions of the profile module.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "environment/terrain.h"
#include "foundation/ldebug.h"
#include "foundation/lstring.h"
#include "foundation/pc_appcontext.h"
#include "game/config.h"
#include "models/modelobj.h"
#include "presentation/display.h"
#include "presentation/lighting/lensflareqtask.h"
#include "presentation/rendermode.h"
#include "presentation/texture.h"
#include "script/symbol.h"
#include "ui/widgets/listbox.h"
#include "ui/widgets/picturebox.h"
#include "weapons/gunshot.h"

// Only the first Config_nNumDisplayDevices entries hold devices. Config_EnumerateDisplayDevices
// zeroes the whole table before refilling it, so modes from an earlier enumeration never survive.
DisplayDeviceEntry Config_atDisplayDevice[CONFIG_MAX_DISPLAY_DEVICES];
// Kept between 0 and CONFIG_MAX_DISPLAY_DEVICES by the clamp in Config_EnumerateDisplayDevices. It
// bounds every device loop and IsDevice.
int32_t Config_nNumDisplayDevices = 0;

namespace {

ScriptValue Zero() { return ScriptValue_Int(0); }
// Every script getter and setter below goes through this, so it reads and writes the graphics of
// whichever profile is active at call time.
ConfigGraphicOptions& G() { return *Config_GetActiveGraphicOptions(); }
// Both helpers evaluate only the first script argument.
double ArgReal(ScriptArgs* args) { return Script_EvalArgFloat(args, 0); }
int32_t ArgInt(ScriptArgs* args) { return Script_EvalArgInt(args, 0); }

bool IsDevice(int32_t index) { return index >= 0 && index < Config_nNumDisplayDevices; }

// Callback for Display_EnumerateModes. It drops modes below 640x480 or under 16 bits. It adds the
// mode to each device whose name matches, skipping a device whose table is full or that already
// holds the same width, height and depth. For example, 800x600x32 reported twice is stored once.
void AddMode(const DisplayMode* mode) {
    if (!mode || mode->nWidth < 640 || mode->nHeight < 480 || mode->nBitsPerPixel < 16) return;
    for (int32_t d = 0; d < Config_nNumDisplayDevices; ++d) {
        DisplayDeviceEntry& device = Config_atDisplayDevice[d];
        // The comparison is bounded by the name buffer size, so names are matched on at most 128
        // characters.
        if (std::strncmp(device.zName, mode->zDeviceName, sizeof device.zName) != 0) continue;
        if (device.nModes >= CONFIG_MAX_DISPLAY_MODES) continue;
        bool isKnown = false;
        for (int32_t m = 0; m < device.nModes && !isKnown; ++m)
            isKnown = device.atMode[m].nWidth == mode->nWidth && device.atMode[m].nHeight == mode->nHeight &&
                      device.atMode[m].nDepth == mode->nBitsPerPixel;
        if (!isKnown) device.atMode[device.nModes++] = {mode->nWidth, mode->nHeight, mode->nBitsPerPixel};
    }
}

// The index of the device the profile names; -1 when none does.
int32_t FindDevice(const char* name) {
    for (int32_t d = 0; d < Config_nNumDisplayDevices; ++d)
        if (std::strncmp(Config_atDisplayDevice[d].zName, name, CONFIG_DISPLAY_DEVICE_TEXT_SIZE) == 0) return d;
    return -1;
}

// The depth gap is taken modulo 256 and shifted left 24 bits, so a depth mismatch outweighs any
// area or size gap below 1<<24. For example, 32 against 16 bits gives 16<<24 = 268435456.
int64_t DepthDistance(int32_t a, int32_t b) { return (std::llabs(static_cast<int64_t>(a) - b) % 256) << 24; }

// The item value is the device index, which is what SetDevice and FillScreenResolutionListBox take
// back.
ScriptValue FillRenderDeviceListBox(ScriptContext, ScriptArgs*) {
    for (int32_t d = 0; d < Config_nNumDisplayDevices; ++d) ListBox_AddItem(Config_atDisplayDevice[d].zDescription, d);
    return Zero();
}
ScriptValue GetDevice(ScriptContext, ScriptArgs*) {
    // An unknown or empty device name reports device 0, so the list falls back to the first entry.
    const int32_t d = FindDevice(G().zDisplayDeviceName);
    return ScriptValue_Int(d < 0 ? 0 : d);
}
ScriptValue SetDevice(ScriptContext, ScriptArgs* args) {
    const int32_t d = ArgInt(args);
    // An index outside the table is ignored, leaving the profile's device unchanged.
    if (!IsDevice(d)) return Zero();
    std::snprintf(G().zDisplayDeviceName, sizeof G().zDisplayDeviceName, "%s", Config_atDisplayDevice[d].zName);
    std::snprintf(G().zDisplayDeviceDescription, sizeof G().zDisplayDeviceDescription, "%s",
                  Config_atDisplayDevice[d].zDescription);
    return Zero();
}
ScriptValue FillScreenResolutionListBox(ScriptContext, ScriptArgs* args) {
    const int32_t d = ArgInt(args);
    if (!IsDevice(d)) return Zero();
    const DisplayDeviceEntry& device = Config_atDisplayDevice[d];
    char text[48];
    for (int32_t m = 0; m < device.nModes; ++m) {
        const ConfigDisplayMode& mode = device.atMode[m];
        // Skips zeroed mode slots.
        if (!mode.nWidth || !mode.nHeight || !mode.nDepth) continue;
        std::snprintf(text, sizeof text, "%dx%dx%d", mode.nWidth, mode.nHeight, mode.nDepth);
        // The key is cast to int32_t for the list box, and a depth of 32 sets the top bit. For
        // example, 1024x768x32 gives 0x80800300, a negative item value. SetResolution casts it
        // back to uint32_t, so the round trip keeps every bit.
        ListBox_AddItem(text, static_cast<int32_t>(Config_MakeResolutionKey(mode.nWidth, mode.nHeight, mode.nDepth)));
    }
    return Zero();
}
ScriptValue SetResolution(ScriptContext, ScriptArgs* args) {
    // Writes the decoded width, height and depth straight into the active profile.
    Config_GetResolutionFromKey(static_cast<uint32_t>(ArgInt(args)), &G().nDisplayWidth, &G().nDisplayHeight,
                                &G().nDisplayDepth);
    return Zero();
}
// Registered with argument count -1. Among the device's modes it picks the one whose area is
// nearest the profile's, plus the depth penalty, and on ties it keeps the earlier mode. For
// example, with a profile at 1024x768x32, 1280x720x32 scores 135168 and 1024x768x16 scores 16<<24,
// so 1280x720 wins.
ScriptValue GetResolution(ScriptContext, ScriptArgs* args) {
    const int32_t d = ArgInt(args);
    // A device with no modes (or none at all) gives the profile's own mode.
    uint32_t key = Config_MakeResolutionKey(G().nDisplayWidth, G().nDisplayHeight, G().nDisplayDepth);
    if (IsDevice(d)) {
        const DisplayDeviceEntry& device = Config_atDisplayDevice[d];
        int64_t best = -1;
        const int64_t area = static_cast<int64_t>(G().nDisplayWidth) * G().nDisplayHeight;
        for (int32_t m = 0; m < device.nModes; ++m) {
            const ConfigDisplayMode& mode = device.atMode[m];
            const int64_t distance = std::llabs(static_cast<int64_t>(mode.nWidth) * mode.nHeight - area) +
                                     DepthDistance(mode.nDepth, G().nDisplayDepth);
            if (best < 0 || distance < best) {
                best = distance;
                key = Config_MakeResolutionKey(mode.nWidth, mode.nHeight, mode.nDepth);
            }
        }
    }
    return ScriptValue_Int(static_cast<int32_t>(key));
}
ScriptValue GetGamma(ScriptContext, ScriptArgs*) { return ScriptValue_Real(G().fGamma); }
ScriptValue SetGamma(ScriptContext, ScriptArgs* args) {
    // The value is stored first, then passed through Config_SetGamma, which clamps it.
    G().fGamma = static_cast<float>(ArgReal(args));
    Config_SetGamma(G().fGamma);
    return ScriptValue_Real(0.0);
}
ScriptValue GetTransparency(ScriptContext, ScriptArgs*) { return ScriptValue_Int(G().isTransparency); }
ScriptValue SetTransparency(ScriptContext, ScriptArgs* args) {
    G().isTransparency = static_cast<uint8_t>(ArgInt(args));
    return Zero();
}
ScriptValue GetCrossHairAlpha(ScriptContext, ScriptArgs*) { return ScriptValue_Real(G().fCrossHairAlpha); }
ScriptValue SetCrossHairAlpha(ScriptContext, ScriptArgs* args) {
    G().fCrossHairAlpha = static_cast<float>(ArgReal(args));
    return Zero();
}
template <int Component>
ScriptValue GetColour(ScriptContext, ScriptArgs*) {
    return ScriptValue_Real(G().afCrossHairColour[Component]);
}
template <int Component>
ScriptValue SetColour(ScriptContext, ScriptArgs* args) {
    G().afCrossHairColour[Component] = static_cast<float>(ArgReal(args));
    return Zero();
}
ScriptValue SetThickCrosshair(ScriptContext, ScriptArgs* args) {
    // Any nonzero argument gives thickness 2.0 and zero gives 1.0. Only these two values map back
    // to 1 and 0 in the getters below.
    G().fCrossHairThickness = ArgReal(args) != 0.0 ? 2.0f : 1.0f;
    return Zero();
}
ScriptValue GetThickCrosshair(ScriptContext, ScriptArgs*) { return ScriptValue_Int(G().fCrossHairThickness == 2.0f ? 1 : 0); }
ScriptValue GetForceSoftwareVP(ScriptContext, ScriptArgs*) { return ScriptValue_Int(G().isForceSoftwareVP); }
ScriptValue SetForceSoftwareVP(ScriptContext, ScriptArgs* args) {
    G().isForceSoftwareVP = static_cast<uint8_t>(ArgInt(args));
    return Zero();
}
ScriptValue ResetGraphicOptions(ScriptContext, ScriptArgs*) {
    Config_ResetGraphicOptions();
    return Zero();
}
ScriptValue GetCrossHairs(ScriptContext, ScriptArgs*) {
    // Items 0 and 1 line up with GetActiveCrossHair, which reports 1 only when the thickness is
    // exactly 2.0.
    PictureBox_AddItem("crosshair.spr", 0);
    PictureBox_AddItem("crosshair-t.spr", 1);
    return Zero();
}
ScriptValue GetActiveCrossHair(ScriptContext, ScriptArgs*) { return ScriptValue_Int(G().fCrossHairThickness == 2.0f ? 1 : 0); }
ScriptValue GetRGBA(ScriptContext, ScriptArgs*) {
    // Pushes the three colour components and the alpha to the picture box in that order.
    PictureBox_SetRGBA(G().afCrossHairColour[0], G().afCrossHairColour[1], G().afCrossHairColour[2], G().fCrossHairAlpha);
    return Zero();
}

// Each entry holds the script name, the function, the argument count and, for SetGamma, a
// real-argument flag. Registration and removal both walk this one table, so an entry added here is
// registered and removed together.
const ScriptExport kFunctions[] = {
    {"Config_FillRenderDeviceListBox", FillRenderDeviceListBox, 0},
    {"Config_GraphicOptionsGetDevice", GetDevice, 0},
    {"Config_GraphicOptionsSetDevice", SetDevice, 1},
    {"Config_FillScreenResolutionListBox", FillScreenResolutionListBox, 1},
    {"Config_GraphicOptionsSetResolution", SetResolution, 1},
    {"Config_GraphicOptionsGetResolution", GetResolution, -1},
    {"Config_GraphicOptionsGetGamma", GetGamma, 0},
    {"Config_GraphicOptionsSetGamma", SetGamma, 1, SCRIPT_EXPORT_REAL},
    {"Config_GraphicOptionsGetTransparency", GetTransparency, 0},
    {"Config_GraphicOptionsSetTransparency", SetTransparency, 1},
    {"Config_GraphicOptionsGetCrossHairAlpha", GetCrossHairAlpha, 0},
    {"Config_GraphicOptionsSetCrossHairAlpha", SetCrossHairAlpha, 1},
    {"Config_GraphicOptionsGetCrossHairColourR", GetColour<0>, 0},
    {"Config_GraphicOptionsGetCrossHairColourG", GetColour<1>, 0},
    {"Config_GraphicOptionsGetCrossHairColourB", GetColour<2>, 0},
    {"Config_GraphicOptionsSetCrossHairColourR", SetColour<0>, 1},
    {"Config_GraphicOptionsSetCrossHairColourG", SetColour<1>, 1},
    {"Config_GraphicOptionsSetCrossHairColourB", SetColour<2>, 1},
    {"Config_GameOptionsGraphicsSetThickCrosshair", SetThickCrosshair, 1},
    {"Config_GameOptionsGraphicsGetThickCrosshair", GetThickCrosshair, 0},
    {"Config_GameOptionsGfxGetForceSoftwareVertexProcessing", GetForceSoftwareVP, 0},
    {"Config_GameOptionsGfxSetForceSoftwareVertexProcessing", SetForceSoftwareVP, 1},
    {"Config_ResetGraphicOptions", ResetGraphicOptions, 0},
    {"Config_GetCrossHairs", GetCrossHairs, 0},
    {"Config_GetActiveCrossHair", GetActiveCrossHair, 0},
    {"Config_GetRGBA", GetRGBA, 0},
};

}  // namespace

// Width and height are masked to 13 bits (0 to 8191). Depth is not masked, so only its low 6 bits
// survive the shift. For example, 1024x768x32 gives 0x80000000 | 0x800000 | 0x300.
uint32_t Config_MakeResolutionKey(int32_t width, int32_t height, int32_t depth) {
    return static_cast<uint32_t>(depth) << 26 | (static_cast<uint32_t>(width) & 0x1FFFu) << 13 |
           (static_cast<uint32_t>(height) & 0x1FFFu);
}

// Each output pointer may be null and is then skipped. Depth comes back from the top 6 bits.
void Config_GetResolutionFromKey(uint32_t key, int32_t* width, int32_t* height, int32_t* depth) {
    if (depth) *depth = static_cast<int32_t>(key >> 26);
    if (width) *width = static_cast<int32_t>(key >> 13 & 0x1FFFu);
    if (height) *height = static_cast<int32_t>(key & 0x1FFFu);
}

// Assumes an active profile exists. The default size is 1024x768 when drawing and 640x480
// otherwise.
void Config_ResetGraphicOptions() {
    PlayerProfile* p = Config_GetActivePlayerProfile();
    ConfigGraphicOptions& g = p->tGraphics;
    g.aisFlag[0] = 1;
    g.aisFlag[1] = 1;
    g.isTransparency = 1;
    g.nDisplayDepth = 32;
    g.nDisplayWidth = AppContext_IsDraw() ? 1024 : 640;
    g.nDisplayHeight = AppContext_IsDraw() ? 768 : 480;
    g.zDisplayDeviceDescription[0] = 0;
    g.zDisplayDeviceName[0] = 0;
    g.eAntialiasingMode = 0;
    g.fGamma = 0.0f;
    g.fCrossHairAlpha = 1.0f;
    g.fCrossHairThickness = 1.0f;
    g.afCrossHairColour[0] = 1.0f;
    g.afCrossHairColour[1] = 0.25f;
    g.afCrossHairColour[2] = 0.0f;
    g.eTextureFilteringMode = 1;
    // Runs after the fields above are set. Config_SetGamma then applies gamma 0, which gives a
    // factor of 1.0.
    GfxOptions_SetDefaultOptionsForPlayerProfile(p);
    Config_SetGamma(g.fGamma);
    // Forcing software vertex processing follows whatever the Direct3D layer reports as its
    // default.
    g.isForceSoftwareVP = static_cast<uint8_t>(Direct3D_IsSoftwareVertexShadersByDefault());
}

void Config_SetGamma(float gamma) {
    float factor = 1.0f - gamma;
    // The factor is kept in [0.1, 1]. For example, gamma 0 gives 1.0 and gamma 0.95 gives 0.05,
    // raised to 0.1.
    factor = factor < 0.1f ? 0.1f : factor > 1.0f ? 1.0f : factor;
    // This build's display has no gamma control: the factor goes nowhere.
    (void)factor;
}

void Config_SetGameToCurrentPerformanceLevel() {
    PlayerProfile* p = Config_GetActivePlayerProfile();
    ConfigGraphicOptions& g = p->tGraphics;
    // The profile's detail level and options become the active set. Everything below reads the
    // resolved active options, except the terrain step at the end.
    GfxOptions_SetActiveGfxOptions(g.eDetailLevel, &g.tGfxOptions);
    const GfxOptions* current = GfxOptions_GetActiveGfxOptions();
    // Texture detail 1 and 2 pass through unchanged, and any other value becomes LOD 0.
    int32_t textureLOD = current->eTextureDetail == 1 ? 1 : current->eTextureDetail == 2 ? 2 : 0;
    const int32_t method = Texture_GetSetLODMethod();
    // The LOD callback runs only when the texture layer's method index is in range and the slot is
    // filled.
    if (method >= 0 && method < RENDERMODE_MAX_METHODS && RenderMode_tActiveRenderMode[method])
        RenderMode_tActiveRenderMode[method](&textureLOD);
    // Higher model detail lowers the bias. For example, 0.75 gives 0.25.
    ModelObj_SetLODBias(1.0f - current->fModelDetail);
    Config_SetGamma(g.fGamma);
    Texture_EnableTextureCompression(current->isTextureCompression);
    GunShot_EnableGunShotEffects(current->isBulletHitEffects);
    LensflareQTask_EnableLensflares(current->isLensFlares);
    // These two writes change the profile itself after the options were pushed, so the next save
    // stores filtering mode 0 and water quality 0.
    if (g.eTextureFilteringMode > 0) g.eTextureFilteringMode = 0;
    g.tGfxOptions.eWaterQuality = 0;
    // Reads the profile's own terrain detail, not the resolved active options.
    Terrain_SetDetailLevel(g.tGfxOptions.fTerrainDetail);
}

void Config_VerifyGraphicConfig() {
    // Does nothing when not drawing. When drawing with no devices, it stops with a fatal error, so
    // later lines can index device 0.
    if (!AppContext_IsDraw()) return;
    if (Config_nNumDisplayDevices == 0) LDebug_Fatal("No D3D drivers with hardware acceleration found.");
    ConfigGraphicOptions& g = *Config_GetActiveGraphicOptions();
    int32_t d = FindDevice(g.zDisplayDeviceName);
    // A device name that matches no entry is replaced by device 0's name and description.
    if (d < 0) {
        d = 0;
        std::snprintf(g.zDisplayDeviceDescription, sizeof g.zDisplayDeviceDescription, "%s",
                      Config_atDisplayDevice[0].zDescription);
        std::snprintf(g.zDisplayDeviceName, sizeof g.zDisplayDeviceName, "%s", Config_atDisplayDevice[0].zName);
    }
    const DisplayDeviceEntry& device = Config_atDisplayDevice[d];
    // A device without modes gets 1024x768x32 unchecked.
    if (device.nModes == 0) {
        g.nDisplayWidth = 1024;
        g.nDisplayHeight = 768;
        g.nDisplayDepth = 32;
        return;
    }
    int64_t best = -1;
    // Starts from the first mode, which the loop keeps on ties. Distance is the width gap plus the
    // height gap plus the depth penalty. For example, a profile at 1000x700x32 picks 1024x768x32
    // (92) over 800x600x32 (300).
    ConfigDisplayMode chosen = device.atMode[0];
    for (int32_t m = 0; m < device.nModes; ++m) {
        const ConfigDisplayMode& mode = device.atMode[m];
        const int64_t distance = std::llabs(static_cast<int64_t>(mode.nWidth) - g.nDisplayWidth) +
                                 std::llabs(static_cast<int64_t>(mode.nHeight) - g.nDisplayHeight) +
                                 DepthDistance(mode.nDepth, g.nDisplayDepth);
        if (best < 0 || distance < best) {
            best = distance;
            chosen = mode;
        }
    }
    g.nDisplayWidth = chosen.nWidth;
    g.nDisplayHeight = chosen.nHeight;
    g.nDisplayDepth = chosen.nDepth;
}

void Config_EnumerateDisplayDevices() {
    std::memset(Config_atDisplayDevice, 0, sizeof Config_atDisplayDevice);
    // Display queries run under the Direct3D render mode, which is popped only after the mode
    // enumeration.
    RenderMode_PushRenderMode(Direct3D_GetRenderMode());
    DisplayDevice devices[CONFIG_MAX_DISPLAY_DEVICES];
    int32_t n = Display_EnumerateDevices(devices, CONFIG_MAX_DISPLAY_DEVICES);
    // A negative count becomes 0, and a count above the table size is cut to it.
    n = n < 0 ? 0 : n > CONFIG_MAX_DISPLAY_DEVICES ? CONFIG_MAX_DISPLAY_DEVICES : n;
    for (int32_t d = 0; d < n; ++d) {
        String_Copy(Config_atDisplayDevice[d].zName, sizeof Config_atDisplayDevice[d].zName, devices[d].zName);
        String_Copy(Config_atDisplayDevice[d].zDescription, sizeof Config_atDisplayDevice[d].zDescription,
                    devices[d].zDescription);
    }
    // Must be set, with the names copied, before modes are enumerated, because AddMode matches
    // modes to devices by name within this count.
    Config_nNumDisplayDevices = n;
    DisplayMode any{};
    Display_EnumerateModes(&any, 0, AddMode);
    RenderMode_PopRenderMode();
}

void Config_RegisterGraphicsScriptFunctions() {
    // Each export is registered from the static table, so the pointers stay valid for as long as
    // the program runs.
    for (const ScriptExport& f : kFunctions) Script_RegisterExport(&f);
}

void Config_RemoveGraphicsScriptFunctions() {
    // Removal is by name, matching the names registered above.
    for (const ScriptExport& f : kFunctions) Script_RemoveSymbol(f.zName);
}
