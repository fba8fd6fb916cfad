/*
 * Registers the MenuScreen task type, a menu window that lays out a framed panel in the 640 x 480
 * menu space, places an optional background picture and logo that it looks up by name through the
 * menu manager, and runs three level scripts. UpdateInternalData turns the saved parameters into
 * window geometry and picture positions, then compiles the scripts. Run consumes the manager's
 * escape flag and counts down the timeout. Draw registers the frame, the logo, the background
 * effect task and the background picture. MenuScreen_Open must run before screens are created,
 * because it fills the module state holding the type and the shared parameter list that
 * MenuScreen_Close frees.
 */
#include "ui/menu/menuscreen.h"

#include <algorithm>
#include <cstddef>

#include "level/level.h"
#include "level/parameterlist.h"
#include "presentation/qsprite.h"
#include "presentation/qvertex.h"
#include "presentation/rendermode.h"
#include "presentation/screen.h"
#include "presentation/statictilemap.h"
#include "ui/menu/menumanager.h"
#include "ui/menu/menuspace.h"

namespace {

constexpr uint32_t MENUSCREEN_RENDER_FLAGS = 0x80000;
constexpr uint32_t MENUSCREEN_PICTURE_FLAGS = 8;
// Height of the title strip in screen pixels, added to the panel's converted top edge.
constexpr float MENUSCREEN_TITLE_HEIGHT = 20.0f;

// Module state shared by every screen: the registered type and the one parameter list handed to
// all of them.
struct MenuScreenModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
};
MenuScreenModule MenuScreen_t;

// Treats the task pointer as the address of the whole MenuScreen, so it only holds for tasks
// created with this type's size.
MenuScreen* AsScreen(QTask* task) { return reinterpret_cast<MenuScreen*>(task); }

// Maps 0, 1 and 2 to the escape, init and change scripts so that init, deinit and compile can loop
// over them; i must stay below MENUSCREEN_SCRIPTS.
LevelExpression* Scripts(MenuScreen* s, int32_t i) {
    LevelExpression* all[] = {&s->tEscapeScript, &s->tInitScript, &s->tChangeScript};
    return all[i];
}
constexpr int32_t MENUSCREEN_SCRIPTS = 3;

// An undefined script is skipped, so an empty parameter leaves the data event to the base handler
// alone.
void RunScript(LevelExpression* script, QTask* owner) {
    if (Level_LevelExpressionDefined(script)) Level_RunLevelExpression(script, owner);
}

// The open factor of a panel: the manager's fade over 8, at most 1.
float OpenFactor(QTask* manager) {
    // Example: a fade count of 4 gives 0.5, and any count of 8 or more gives 1, so a fully
    // faded-in manager draws the panel at full width.
    return std::min(1.0f, static_cast<float>(MenuManager_GetFadeCount(manager)) / 8.0f);
}

// ---- Handlers ----

void* Create(QTask* task, void* context) {
    // The base create runs first so the window fields exist before the screen sets its defaults:
    // no pictures, a frame over the whole 640 x 480 menu space, no timeout and the frame drawn.
    MenuWindow_TriggerBaseHandler(task, QTASK_EVENT_CREATE, context);
    MenuScreen* s = AsScreen(task);
    s->zBackground[0] = '\0';
    s->zLogo[0] = '\0';
    s->ptBackground = s->ptLogo = nullptr;
    s->nLogoCentreX = s->nLogoCentreY = 0;
    s->nFrameX0 = 0;
    s->nFrameX1 = 640;
    s->nFrameY0 = 0;
    s->nFrameY1 = 480;
    for (int32_t i = 0; i < MENUSCREEN_SCRIPTS; ++i) Level_InitLevelExpression(Scripts(s, i));
    // -1 disables the countdown in Run; the timeout screen is only looked up once the count
    // reaches 0.
    s->nTimeoutTicks = -1;
    s->nTimeoutScreen = -1;
    s->nUserData = 0;
    s->isSymbolsRegistered = 0;
    s->isUseFrame = 1;
    s->isRightJustify = 0;
    return nullptr;
}

// Only tasks with a level id get the symbol removal event; RemoveSymbols itself also checks the
// registered flag.
void* Delete(QTask* task) {
    if (Level_GetLevelQTaskIDFromQTask(task) >= 0)
        QTask_TriggerQTaskEventNoContext(task, Level_GetRemoveLevelScriptSymbolsEvent());
    MenuScreen* s = AsScreen(task);
    for (int32_t i = 0; i < MENUSCREEN_SCRIPTS; ++i) Level_DeinitLevelExpression(Scripts(s, i));
    return nullptr;
}

// Every screen hands out the same module list; context must point to a ParameterList pointer.
void* GetParameterList(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = MenuScreen_t.ptParameterList;
    return nullptr;
}

void* UpdateInternalData(QTask* task, void* context) {
    MenuScreen* s = AsScreen(task);
    MenuWindow& w = s->tWindow;
    const int64_t displayWidth = MenuSpace_DisplayWidth();
    // Right justification moves the frame so that its right edge lands on the display's right edge
    // while keeping its width. With an 800-pixel display, right is 800 - 400 + 320 = 720 in menu
    // space, which MenuSpace_ToScreenX maps back to 400 + 720 - 320 = 800. Because the width comes
    // from the current frame, repeating the update leaves the frame where it is.
    if (s->isRightJustify) {
        const int64_t width = int64_t{s->nFrameX1} - s->nFrameX0;
        const int64_t right = displayWidth - (displayWidth >> 1) + MENUSPACE_HALF_WIDTH;
        s->nFrameX0 = static_cast<int32_t>(right - width);
        s->nFrameX1 = static_cast<int32_t>(right);
    }
    w.nXPos = s->nFrameX0;
    w.nYPos = s->nFrameY0;
    // The subtractions are done in 64 bits before narrowing back to the window's 32-bit size.
    w.nWidth = static_cast<int32_t>(int64_t{s->nFrameX1} - s->nFrameX0);
    w.nHeight = static_cast<int32_t>(int64_t{s->nFrameY1} - s->nFrameY0);
    // Without a manager no pictures are looked up and the previous picture pointers stay as they
    // were.
    if (w.ptMenuManager) {
        s->ptBackground = MenuManager_GetPicture(w.ptMenuManager, s->zBackground);
        s->ptLogo = MenuManager_GetPicture(w.ptMenuManager, s->zLogo);
        if (Picture* logo = s->ptLogo) {
            // The logo is placed by its centre. A centre of (320, 240) with a 200 x 100 logo gives
            // a top-left corner of (220, 190) in menu space, which a 640 x 480 display maps
            // unchanged to screen pixels. The integer cast truncates halves from odd sizes toward
            // zero.
            const double cx = s->nLogoCentreX - 0.5 * Picture_GetWidth(logo);
            const double cy = s->nLogoCentreY - 0.5 * Picture_GetHeight(logo);
            StaticTilemap_SetPos(logo, static_cast<float>(MenuSpace_ToScreenX(static_cast<int64_t>(cx))),
                                 static_cast<float>(MenuSpace_ToScreenY(static_cast<int64_t>(cy))));
            StaticTilemap_SetPri(logo, 0);
            logo->nFlags = MENUSCREEN_PICTURE_FLAGS;
        }
        // A background picture is pinned to the menu space origin, and its size replaces the
        // frame-derived window size.
        if (Picture* background = s->ptBackground) {
            StaticTilemap_SetPos(background, static_cast<float>(MenuSpace_ToScreenX(0)),
                                 static_cast<float>(MenuSpace_ToScreenY(0)));
            StaticTilemap_SetPri(background, 0);
            w.nWidth = Picture_GetWidth(background);
            w.nHeight = Picture_GetHeight(background);
        }
    }
    // The scripts are compiled against this task after the geometry update, then the base handler
    // finishes the update with the same context.
    for (int32_t i = 0; i < MENUSCREEN_SCRIPTS; ++i) Level_CompileLevelExpression(Scripts(s, i), task);
    return MenuWindow_TriggerBaseHandler(task, ParameterList_GetUpdateInternalDataQTaskEvent(), context);
}

void* Run(QTask* task) {
    MenuScreen* s = AsScreen(task);
    QTask* manager = s->tWindow.ptMenuManager;
    if (manager) {
        // The escape flag is consumed every tick whether or not an escape script exists, so one
        // press never carries over to a later tick. When a script exists, the manager's navigation
        // is enabled before the script runs.
        if (MenuInputContext* in = MenuManager_GetInputContext(manager)) {
            if (in->isEscape && Level_LevelExpressionDefined(&s->tEscapeScript)) {
                reinterpret_cast<MenuManager*>(manager)->isNavigationEnabled = 1;
                Level_RunLevelExpression(&s->tEscapeScript, task);
            }
            in->isEscape = 0;
        }
    }
    // The base run happens after escape handling and before the countdown.
    MenuWindow_TriggerBaseHandler(task, QTASK_EVENT_RUN, nullptr);
    // A count of n fires on the n-th run: 3 becomes 2, then 1, then 0 on the third tick. A saved 0
    // becomes -1 on the first tick and never fires. The target id must resolve to a level task,
    // otherwise the timeout is spent without switching screens.
    if (s->nTimeoutTicks >= 0) {
        --s->nTimeoutTicks;
        if (s->nTimeoutTicks == 0) {
            // Fires once: a count of 0 never fires again.
            s->nTimeoutTicks = -1;
            if (manager && Level_GetQTaskFromLevelQTaskID(s->nTimeoutScreen))
                MenuManager_ActivateScreen(manager, s->nTimeoutScreen, 0);
        }
    }
    return nullptr;
}

// The init script runs before the base handler's init-data work; ChangeData follows the same order
// with the change script.
void* InitData(QTask* task) {
    RunScript(&AsScreen(task)->tInitScript, task);
    return MenuWindow_TriggerBaseHandler(task, MenuWindow_GetInitDataEvent(), nullptr);
}

void* ChangeData(QTask* task) {
    RunScript(&AsScreen(task)->tChangeScript, task);
    return MenuWindow_TriggerBaseHandler(task, MenuWindow_GetChangeDataEvent(), nullptr);
}

// Registration order: base window content, frame, logo, the manager's background effect task, then
// the background picture.
void* Draw(QTask* task) {
    MenuWindow_TriggerBaseHandler(task, Screen_GetDrawQTaskEvent(), nullptr);
    MenuScreen* s = AsScreen(task);
    if (s->isUseFrame) MenuScreen_DrawFrame(task);
    if (s->ptLogo) Picture_Register(s->ptLogo);
    if (s->tWindow.ptMenuManager) {
        if (QTask* fx = MenuManager_GetBackgroundFXTask(s->tWindow.ptMenuManager))
            QTask_TriggerQTaskEventNoContext(fx, Screen_GetDrawQTaskEvent());
    }
    if (s->ptBackground) Picture_Register(s->ptBackground);
    return nullptr;
}

// The flag stores the result of the registration, so a failed registration is tried again on the
// next event and a successful one is not repeated.
void* RegisterSymbols(QTask* task) {
    MenuScreen* s = AsScreen(task);
    if (!s->isSymbolsRegistered)
        s->isSymbolsRegistered = Level_RegisterLevelScriptVariable(task, "nUserData", LEVEL_VARIABLE_INT32, &s->nUserData);
    return nullptr;
}

// The flag is cleared before removal, so a second call does nothing.
void* RemoveSymbols(QTask* task) {
    MenuScreen* s = AsScreen(task);
    if (!s->isSymbolsRegistered) return nullptr;
    s->isSymbolsRegistered = 0;
    Level_RemoveLevelScriptVariable(task, "nUserData", &s->nUserData);
    return nullptr;
}

// Each entry maps a saved, named parameter onto a MenuScreen field by offset. The list is sized
// for its 15 entries, and each add returns the list to keep using. The logo centre is bounded by
// the 640 x 480 menu space, and both timeout fields accept -1 for none.
void BuildParameterList() {
    const uint8_t saved = PARAMETERLIST_FLAG_SAVED;
    const int32_t i32 = Level_GetParameterTypeint32(), text = Level_GetParameterTypeVarString();
    ParameterList* l = ParameterList_New(15);
    l = ParameterList_AddParameter(l, offsetof(MenuScreen, zBackground), Level_GetParameterTypeString32(), "Background",
                                   saved, nullptr);
    l = ParameterList_AddParameter(l, offsetof(MenuScreen, zLogo), Level_GetParameterTypeString32(), "Logo", saved,
                                   nullptr);
    l = ParameterList_AddParameterMinMax(l, offsetof(MenuScreen, nLogoCentreX), i32, "Center Logo X", saved, 0, 640);
    l = ParameterList_AddParameterMinMax(l, offsetof(MenuScreen, nLogoCentreY), i32, "Center Logo Y", saved, 0, 480);
    l = ParameterList_AddParameter(l, offsetof(MenuScreen, isUseFrame), Level_GetParameterTypebool8(), "Use Frame?",
                                   saved, nullptr);
    l = ParameterList_AddParameter(l, offsetof(MenuScreen, nFrameX0), i32, "Frame x0", saved, nullptr);
    l = ParameterList_AddParameter(l, offsetof(MenuScreen, nFrameY0), i32, "Frame y0", saved, nullptr);
    l = ParameterList_AddParameter(l, offsetof(MenuScreen, nFrameX1), i32, "Frame x1", saved, nullptr);
    l = ParameterList_AddParameter(l, offsetof(MenuScreen, nFrameY1), i32, "Frame y1", saved, nullptr);
    l = ParameterList_AddParameter(l, offsetof(MenuScreen, tEscapeScript), text, "On Press Escape", saved, nullptr);
    l = ParameterList_AddParameter(l, offsetof(MenuScreen, tInitScript), text, "On Init Data", saved, nullptr);
    l = ParameterList_AddParameter(l, offsetof(MenuScreen, tChangeScript), text, "On Change Data", saved, nullptr);
    l = ParameterList_AddParameterMinMax(l, offsetof(MenuScreen, nTimeoutTicks), i32, "Ticks to Timeout", saved, -1,
                                         108000);
    l = ParameterList_AddParameterMinMax(l, offsetof(MenuScreen, nTimeoutScreen), i32, "Timeout Screen", saved, -1,
                                         10000);
    l = ParameterList_AddParameter(l, offsetof(MenuScreen, isRightJustify), Level_GetParameterTypebool8(),
                                   "Right Justify?", saved, nullptr);
    MenuScreen_t.ptParameterList = l;
}

// Colours on 0..1 for the strips.
struct Rgb {
    float r, g, b;
};

// The horizontal extent of a panel opened by t.
void Narrow(float x0, float x1, float t, float* xa, float* xb) {
    const float s = std::clamp(1.0f - t, 0.0f, 1.0f);
    const float inset = s * (x1 - x0) / 2.0f;
    *xa = x0 + inset;
    *xb = x1 - inset;
}

// Registers a four-vertex strip with no active texture or palette, ordered top-left, top-right,
// bottom-left, bottom-right. The top pair takes the top colour and alpha and the bottom pair the
// bottom ones, so colour and alpha blend vertically.
void RegisterQuad(float xa, float xb, float ya, float yb, Rgb top, float topAlpha, Rgb bottom, float bottomAlpha) {
    const QVertex v[4] = {{xa, ya, 1.0f, 0.0f, 0.0f, topAlpha, top.r, top.g, top.b},
                          {xb, ya, 1.0f, 0.0f, 0.0f, topAlpha, top.r, top.g, top.b},
                          {xa, yb, 1.0f, 0.0f, 0.0f, bottomAlpha, bottom.r, bottom.g, bottom.b},
                          {xb, yb, 1.0f, 0.0f, 0.0f, bottomAlpha, bottom.r, bottom.g, bottom.b}};
    QVertex_ptActiveTexture = nullptr;
    QVertex_ptActivePalette = nullptr;
    QVertexStrip strip{0, static_cast<int32_t>(MENUSCREEN_RENDER_FLAGS), 0, 4, v};
    RenderMode_CallActive(QVertex_GetRegisterStripMethod(), &strip);
}

}  // namespace

// Outlines the panel with four lines and an optional title divider. White wins over highlighted
// when both are set. Line alpha is alpha times t, so a half-open panel draws its lines at half
// strength.
void MenuScreen_DrawBorder(float x0, float y0, float x1, float y1, float titleY, float t, float alpha,
                           int32_t isHighlighted, int32_t isWhite) {
    float xa = 0.0f, xb = 0.0f;
    Narrow(x0, x1, t, &xa, &xb);
    Rgb c{65.28f, 80.64f, 125.44f};
    if (isWhite)
        c = Rgb{128.0f, 128.0f, 128.0f};
    else if (isHighlighted)
        c = Rgb{115.2f, 115.2f, 115.2f};
    const float a = t * alpha;
    auto line = [&](float ax, float ay, float bx, float by) {
        QSprite_RegisterLine(ax, ay, 1.0f, bx, by, 1.0f, c.r, c.g, c.b, c.r, c.g, c.b, a, 1.0f, MENUSCREEN_RENDER_FLAGS, 0);
    };
    line(xa, y0, xb, y0);
    line(xa, y0, xa, y1);
    line(xb, y0, xb, y1);
    // The bottom line runs one pixel past the right edge.
    line(xa, y1, xb + 1.0f, y1);
    // The divider is drawn only when the title line lies below the top edge.
    if (titleY > y0) line(xa, titleY, xb, titleY);
}

// The fill colours are a blue basis, or white when isWhite is set, scaled by topColour and
// bottomColour; topColour 1 with bottomColour 0 fades from the full basis to black. A title strip
// above titleY takes the flat top colour and alpha. The body below it blends from top to bottom,
// starting at y0 when titleY does not exceed y0.
void MenuScreen_DrawBackground(float x0, float y0, float x1, float y1, float titleY, float t, float topAlpha,
                               float bottomAlpha, float topColour, float bottomColour, int32_t isWhite) {
    float xa = 0.0f, xb = 0.0f;
    Narrow(x0, x1, t, &xa, &xb);
    const Rgb basis = isWhite ? Rgb{1.0f, 1.0f, 1.0f} : Rgb{0.2f, 0.5f, 1.0f};
    const Rgb top{basis.r * topColour, basis.g * topColour, basis.b * topColour};
    const Rgb bottom{basis.r * bottomColour, basis.g * bottomColour, basis.b * bottomColour};
    float bodyTop = y0;
    if (titleY > y0) {
        RegisterQuad(xa, xb, y0, titleY, top, topAlpha, top, topAlpha);
        bodyTop = titleY;
    }
    RegisterQuad(xa, xb, bodyTop, y1, top, topAlpha, bottom, bottomAlpha);
}

// A null screen draws nothing.
void MenuScreen_DrawFrame(QTask* screen) {
    if (!screen) return;
    const MenuScreen* s = AsScreen(screen);
    // Each frame edge is shifted one unit in menu space before conversion to screen pixels.
    const float x0 = static_cast<float>(MenuSpace_ToScreenX(int64_t{s->nFrameX0} + 1));
    const float y0 = static_cast<float>(MenuSpace_ToScreenY(int64_t{s->nFrameY0} + 1));
    const float x1 = static_cast<float>(MenuSpace_ToScreenX(int64_t{s->nFrameX1} + 1));
    const float y1 = static_cast<float>(MenuSpace_ToScreenY(int64_t{s->nFrameY1} + 1));
    const float titleY = y0 + MENUSCREEN_TITLE_HEIGHT;
    // One open factor drives both border and fill, so they widen together as the manager fades in.
    const float t = OpenFactor(s->tWindow.ptMenuManager);
    MenuScreen_DrawBorder(x0, y0, x1, y1, titleY, t, 0.2f, 0, 0);
    MenuScreen_DrawBackground(x0, y0, x1, y1, titleY, t, 0.2f, 0.05f, 1.0f, 0.0f, 0);
    // A translucent black backing where no picture lies behind the panel.
    if (!s->ptBackground) MenuScreen_DrawBackground(x0, y0, x1, y1, titleY, t, 0.66f * t, 0.66f * t, 0.0f, 0.0f, 1);
}

// The type is registered before the parameter list is built, and both are stored in the module
// state.
void MenuScreen_Open() {
    MenuScreen_t.eType = MenuWindow_NewType("MenuScreen", sizeof(MenuScreen),
        {.pfCreate = Create, .pfRun = Run, .pfDraw = Draw, .pfDelete = Delete,
         .pfGetParameterList = GetParameterList, .pfUpdateInternalData = UpdateInternalData, .pfInitData = InitData,
         .pfChangeData = ChangeData, .pfRegisterSymbols = RegisterSymbols, .pfRemoveSymbols = RemoveSymbols});
    BuildParameterList();
}

// After freeing, the module is reset, so the type reads as undefined and the list as null;
// GetQTaskType then reports undefined, and a later Open starts fresh.
void MenuScreen_Close() {
    ParameterList_Delete(MenuScreen_t.ptParameterList);
    if (MenuScreen_t.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(MenuScreen_t.eType);
    MenuScreen_t = MenuScreenModule{};
}

QTaskType MenuScreen_GetQTaskType() { return MenuScreen_t.eType; }
