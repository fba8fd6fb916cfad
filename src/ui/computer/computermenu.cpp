/*
 * Runs the map computer's frame task: a single task under the computer viewport that holds one
 * page (satellite map or plan menu, objectives, log or HQ save) as its child and turns the
 * player's input into a pointer and button bits for that page. ComputerMenu_Open registers the
 * task type, the "COMPUTER:" file alias and the link table, and ComputerMenu_Close undoes them.
 * Each tick the run handler first applies any page switch requested during the previous tick, then
 * moves the pointer, computes the button bits and their press and release edges, passes the input
 * to the page's menu-item container and runs the children. The draw handler draws the panel, the
 * children, the pointer, the overlay and a flickering glow. Pages call
 * ComputerMenu_CreateScreenMenuItems to build the ring of page links, and the sprite and font
 * record is loaded and freed apart from the task.
 */
#include "ui/computer/computermenu.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/file.h"
#include "foundation/inputdevice.h"
#include "foundation/ldebug.h"
#include "foundation/random.h"
#include "foundation/resource.h"
#include "humans/human.h"
#include "level/configprofile.h"
#include "level/configtext.h"
#include "level/gamestate.h"
#include "presentation/display.h"
#include "presentation/filter.h"
#include "presentation/fontmanager.h"
#include "presentation/qsprite.h"
#include "presentation/rendermode.h"
#include "presentation/screen.h"
#include "presentation/soundsys.h"
#include "ui/computer/computer.h"
#include "ui/computer/computerlog.h"
#include "ui/computer/computermap.h"
#include "ui/computer/computerobjectives.h"
#include "ui/computer/computerplan.h"
#include "ui/computer/computerplanmenu.h"
#include "ui/computer/computersavemenu.h"
#include "ui/computer/computertextitem.h"
#include "ui/computer/menuitemqtask.h"
#include "ui/menu/gamescreen.h"
#include "ui/menu/menumanager.h"

// Indexed by colour number; the entry count must stay equal to COMPUTERMENU_COLORS.
const ComputerMenuColor ComputerMenu_atColor[COMPUTERMENU_COLORS] = {
    {128.0f, 16.0f, 16.0f},
    {51.2f, 76.8f, 128.0f},
    {115.2f, 115.2f, 128.0f},
    {128.0f, 128.0f, 128.0f},
    {89.6f, 89.6f, 89.6f},
};

// The order must match the COMPUTERMENU_HILIGHT_* indices used at load. The loader stores these
// same static pointers in apzHilightName, so GetBombTargetSprite hands out one of these strings.
const char* const ComputerMenu_azSpriteHilight[COMPUTERMENU_HILIGHTS] = {
    "COMPUTER:h_player.spr",    "COMPUTER:h_guard.spr",    "COMPUTER:h_camera.spr",   "COMPUTER:h_computer.spr",
    "COMPUTER:h_cabinet.spr",   "COMPUTER:h_mine.spr",     "COMPUTER:h_0.spr",        "COMPUTER:h_1.spr",
    "COMPUTER:h_2.spr",         "COMPUTER:h_3.spr",        "COMPUTER:h_4.spr",        "COMPUTER:h_5.spr",
    "COMPUTER:h_6.spr",         "COMPUTER:h_7.spr",        "COMPUTER:h_8.spr",        "COMPUTER:h_9.spr",
    "COMPUTER:h_sentrygun.spr", "COMPUTER:h_scamera1.spr", "COMPUTER:h_scamera2.spr", "COMPUTER:h_b.spr",
};

// Written every unpaused run tick as twice the player's channel value, and reset to zero on create
// and on close.
float ComputerMenu_vMouseSpeedX = 0.0f;
float ComputerMenu_vMouseSpeedY = 0.0f;

namespace {

// Registered in Open; Close removes the alias only if registering succeeded.
constexpr char COMPUTERMENU_ALIAS[] = "COMPUTER:";
constexpr char COMPUTERMENU_ALIAS_PATH[] = "LOCAL:computer/";
constexpr char COMPUTERMENU_COMPUTER_RESOURCE[] = "COMPUTER:computer.res";
constexpr char COMPUTERMENU_LANGUAGE_RESOURCE[] = "LANGUAGE:computer.res";
constexpr char COMPUTERMENU_OBJECTIVES_RESOURCE[] = "LANGUAGE:objectives.res";
// The fonts are loaded by these paths, and FreeFont releases them by the same paths.
constexpr char COMPUTERMENU_FONT1[] = "LOCAL:common/fonts/font1.fnt";
constexpr char COMPUTERMENU_FONT2[] = "LOCAL:common/fonts/font2.fnt";
constexpr char COMPUTERMENU_FONT3[] = "LOCAL:common/fonts/font3.fnt";
constexpr char COMPUTERMENU_FONT4[] = "LOCAL:common/fonts/font4.fnt";
// The in-game menu's font the page links are written in.
constexpr char COMPUTERMENU_LINK_FONT[] = "font3.fnt";

// Keyboard entries: the select key, and the one entry the direction keys and
// both pan modifiers read.
constexpr int32_t COMPUTERMENU_SELECT_KEY = 15;
constexpr int32_t COMPUTERMENU_DIRECTION_KEY = 1;
// Bits of Mouse_tMouse.uiButtons.
constexpr uint32_t COMPUTERMENU_MOUSE_SELECT = 0x1;
constexpr uint32_t COMPUTERMENU_MOUSE_ALTERNATE = 0x2;

// Screen layout, fractions of the display.
constexpr float COMPUTERMENU_POINTER_LEFT = 0.125f;
// Margins from each edge that bound the pointer. At 640x480 it stays within x 80..570 and y
// 40..380.
constexpr float COMPUTERMENU_POINTER_RIGHT = 0.109375f;
constexpr float COMPUTERMENU_POINTER_TOP = 0.083333336f;
constexpr float COMPUTERMENU_POINTER_BOTTOM = 0.20833333f;
// The first shown link is drawn at 0.758 of the height and each later one 1/30 higher. At 640x480
// that is x 100, then y 364, 348, 332, 316.
constexpr float COMPUTERMENU_LINK_X = 0.15625f;
constexpr float COMPUTERMENU_LINK_Y = 0.7583333f;
constexpr float COMPUTERMENU_LINK_STEP = 1.0f / 30.0f;

constexpr float COMPUTERMENU_PANEL_DEPTH = 542.48f;
constexpr float COMPUTERMENU_FRAME_DEPTH = 512.48f;
constexpr float COMPUTERMENU_GLOW_DEPTH = 1.0f;
// Draw-mode words of the 2D layer: depth tested, and depth with alpha.
constexpr uint32_t COMPUTERMENU_PANEL_MODE = 0x40000u;
constexpr uint32_t COMPUTERMENU_SPRITE_MODE = 0xC0000u;

// Module state. Close resets all of it by assigning a default instance.
struct ComputerMenuModule {
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
    // The page last built by ComputerMenu_New; 0 when there is none (it is reset by the delete
    // handler).
    int32_t eActiveMenu = 0;
    // Set from the mission when the resource loads. It picks the overlay and is passed to the draw
    // filter.
    int32_t isBroken = 0;
    int32_t isAliasRegistered = 0;
    int32_t isResourceLoaded = 0;
    int32_t isSecondBrokenSound = 0;  // the next broken-screen sound is the second one
    // The keys' states of the previous tick, so that a key counts once when it goes down.
    uint8_t isSelectKeyDown = 0;
    uint8_t isDirectionKeyDown = 0;
    ComputerMenuResource tResource{};
};
// The module's single state instance.
ComputerMenuModule ComputerMenu_t;
// Set by the create handler, so it is already valid when QTask_NewFn returns inside
// ComputerMenu_New.
QTask* ComputerMenu_ptComputerMenuQTask = nullptr;  // the menu task while the computer is open

// Relies on the task type being created with sizeof(ComputerMenu) and on QTask being the struct's
// first member.
ComputerMenu* AsMenu(QTask* task) { return reinterpret_cast<ComputerMenu*>(task); }
// Null when no frame task exists, so every caller of Menu() must handle null.
ComputerMenu* Menu() { return ComputerMenu_ptComputerMenuQTask ? AsMenu(ComputerMenu_ptComputerMenuQTask) : nullptr; }

// Read on each call, so the layout follows the active display mode.
void DisplaySize(float* w, float* h) {
    const DisplayMode* mode = Display_GetActiveMode();
    *w = static_cast<float>(mode->nWidth);
    *h = static_cast<float>(mode->nHeight);
}

bool IsKeyDown(int32_t entry) { return (Keyboard_tKeyboard.abyKey[entry] & KEYBOARD_KEY_DOWN) != 0; }

// Down now and not in the previous tick; the tick's state is kept for the next.
bool WentDown(int32_t entry, uint8_t* wasDown) {
    const bool isDown = IsKeyDown(entry);
    const bool went = isDown && !*wasDown;
    *wasDown = isDown ? 1 : 0;
    return went;
}

void PlaySound(const char* name) { SoundSys_PlaySimpleSoundDefFn(name, 0, nullptr); }

// The player the open computer belongs to, when it is a human.
const Human* Player() {
    QTask* computer = Computer_GetComputerQTask();
    QTask* parent = computer ? computer->ptParent : nullptr;
    if (!parent || !QTask_IsQTaskTypeDerived(parent->nType, Human_GetQTaskType())) return nullptr;
    return Human_Get(parent);
}

// A channel that is not a number moves nothing.
float Channel(const Human* human, int32_t channel) {
    if (!human) return 0.0f;
    const float v = human->avChannel[channel];
    return std::isfinite(v) ? v : 0.0f;
}

// The map page becomes the plan menu whenever any plan tasks exist, and the satellite map
// otherwise.
QTask* NewPage(QTask* menu, int32_t page) {
    switch (page) {
        case COMPUTERMENU_MAP:
            return ComputerPlan_GetNumberOfQTasks() > 0 ? ComputerPlanMenu_New(menu) : ComputerMap_New(menu);
        case COMPUTERMENU_OBJECTIVES: return ComputerObjectives_New(menu);
        case COMPUTERMENU_LOG: return ComputerLog_New(menu);
        case COMPUTERMENU_HQ: return ComputerSaveMenu_New(menu);
        default: LDebug_Fatal("No New function for menu!!");
    }
}

// ---- Resource record ----

void LoadSprite(QSprite* sprite, const char* name) {
    *sprite = QSprite{};
    if (!QSprite_Load(sprite, name)) *sprite = QSprite{};
}

// The sets "<prefix>1.spr" onwards.
template <int32_t N>
void LoadSprites(QSprite (&sprites)[N], const char* prefix) {
    char name[64];
    for (int32_t i = 0; i < N; ++i) {
        std::snprintf(name, sizeof(name), "%s%d.spr", prefix, i + 1);
        LoadSprite(&sprites[i], name);
    }
}

// A font that did not load is released by name, as its load still counted.
void FreeFont(QSprite** font, const char* name) {
    if (*font)
        Font_Delete(*font);
    else
        FontManager_DeleteFontByName(name);
    *font = nullptr;
}

// Clears the pointer whether or not it held data, so freeing twice does nothing.
void FreeResource(void** data) {
    if (*data) Resource_Flush(*data);
    *data = nullptr;
}

template <int32_t N>
void FreeSprites(QSprite (&sprites)[N]) {
    for (QSprite& s : sprites) QSprite_DeAlloc(&s);
}

// ---- The link's entries ----

const char* GetBombTargetSprite() {
    return ComputerMenu_t.isResourceLoaded ? ComputerMenu_t.tResource.apzHilightName[COMPUTERMENU_HILIGHT_BOMB] : "";
}

const ComputerMenuResource* GetComputerMenuResource() {
    return ComputerMenu_t.isResourceLoaded ? &ComputerMenu_t.tResource : nullptr;
}

// Returns 1 when the page is already shown, or when the map is asked for while the computer is
// disabled and objectives are shown. A disabled map asked for from any other page returns 0 and
// requests nothing. Every other request is deferred to the next run tick and also returns 0.
int32_t GotoMenu(int32_t page) {
    if (page == ComputerMenu_t.eActiveMenu) return 1;
    if (page == COMPUTERMENU_MAP && !Computer_GetEnabled())
        return ComputerMenu_t.eActiveMenu == COMPUTERMENU_OBJECTIVES ? 1 : 0;
    ComputerMenu_RequestMenu(page);
    return 0;
}

constexpr ComputerMenuTable ComputerMenu_tTable = {GetBombTargetSprite, GetComputerMenuResource, GotoMenu};

}  // namespace

// ---- Handlers ----

void* ComputerMenu_CreateHandler(QTask* task, void*) {
    // Registers itself as the frame first, so that ComputerMenu_New can give the new page this
    // task as its parent.
    ComputerMenu* m = AsMenu(task);
    ComputerMenu_ptComputerMenuQTask = task;
    m->ptMenuItemQTaskRef = nullptr;
    m->isDrag = 0;
    m->nButtons = 0;
    m->nPressedButtons = 0;
    m->nReleasedButtons = 0;
    m->eRequestedMenu = 0;
    m->nLastMenuItemID = 0;
    float w = 0.0f;
    float h = 0.0f;
    DisplaySize(&w, &h);
    // The pointer starts at the screen centre.
    m->vPointerX = w * 0.5f;
    m->vPointerY = h * 0.5f;
    ComputerMenu_vMouseSpeedX = 0.0f;
    ComputerMenu_vMouseSpeedY = 0.0f;
    // Clearing the stored key states means a key already held when the computer opens counts as a
    // fresh press.
    ComputerMenu_t.isSelectKeyDown = 0;
    ComputerMenu_t.isDirectionKeyDown = 0;
    return nullptr;
}

void* ComputerMenu_RunHandler(QTask* task) {
    ComputerMenu* m = AsMenu(task);
    // While paused only the map page runs, so its camera keeps being set. Input, edges and page
    // switches wait until the game resumes.
    if (GameState_IsPaused()) {
        // Only the map keeps the camera set.
        const QTaskType map = ComputerMap_GetQTaskType();
        QTask* page = map != QTASK_TYPE_UNDEFINED ? QTask_GetFirstChildOfType(task, map) : nullptr;
        if (page) QTask_TriggerQTaskEventNoContext(page, QTASK_EVENT_RUN);
        return nullptr;
    }
    // Pages request switches during the children's run. The switch happens here, at the start of
    // the next tick: the old page is deleted, then the new one is made.
    if (m->eRequestedMenu != 0) {
        const int32_t page = m->eRequestedMenu;
        QTask_DeleteChildren(task);
        ComputerMenu_New(page);
        m->eRequestedMenu = 0;
    }

    float w = 0.0f;
    float h = 0.0f;
    DisplaySize(&w, &h);
    const Human* player = Player();
    // The pointer moves dx * w / 2 = channel * w pixels. Example: a channel value of 0.05 on a
    // 640-wide screen moves it 32 pixels.
    const float dx = 2.0f * Channel(player, 0);
    float dy = 2.0f * Channel(player, 1);
    const PlayerProfile* profile = Config_GetActivePlayerProfile();
    // The profile's setting flips the vertical direction.
    if (profile && profile->iMouseLookNormal) dy = -dy;
    ComputerMenu_vMouseSpeedX = dx;
    ComputerMenu_vMouseSpeedY = dy;
    QTask* container = ComputerMenu_GetMenuItemQTask();
    // While the map is dragged the pointer stays put, but the speeds above are still published.
    if (!m->isDrag) {
        m->vPointerX = std::clamp(m->vPointerX + dx * w * 0.5f, COMPUTERMENU_POINTER_LEFT * w,
                                  w - COMPUTERMENU_POINTER_RIGHT * w);
        m->vPointerY = std::clamp(m->vPointerY + dy * h * 0.5f, COMPUTERMENU_POINTER_TOP * h,
                                  h - COMPUTERMENU_POINTER_BOTTOM * h);
        // Remembers the item under the pointer whenever the pointer moves, so a later direction
        // key can bring it back.
        if (dx != 0.0f || dy != 0.0f) {
            if (const MenuItem* active = MenuItem_GetActiveMenuItem(container)) m->nLastMenuItemID = active->nID;
        }
    }

    const uint32_t mouse = Mouse_tMouse.uiButtons;
    // The key counts for one tick per press, while the mouse select bit stays set for as long as
    // the button is held.
    const bool isSelectKey = WentDown(COMPUTERMENU_SELECT_KEY, &ComputerMenu_t.isSelectKeyDown);
    int32_t b = 0;
    if ((mouse & COMPUTERMENU_MOUSE_SELECT) || isSelectKey) b |= MENUITEM_INPUT_SELECT;
    if (mouse & COMPUTERMENU_MOUSE_ALTERNATE) b |= MENUITEM_INPUT_SELECT2;
    // Up, down, left and right all read the one entry.
    if (WentDown(COMPUTERMENU_DIRECTION_KEY, &ComputerMenu_t.isDirectionKeyDown)) b |= MENUITEM_INPUT_DIRECTIONS;

    // A direction press with no active item reactivates the remembered one.
    if ((b & MENUITEM_INPUT_DIRECTIONS) && m->nLastMenuItemID != 0 && container &&
        !MenuItem_GetActiveMenuItem(container))
        MenuItem_Activate(container, m->nLastMenuItemID);

    if (container) {
        if (mouse & COMPUTERMENU_MOUSE_SELECT) {
            // A held button: the container sees the pointer as moved and tests it.
            const MenuItemInput zero{0, 0, 0};
            MenuItemQTask_SetMenuItemInput(container, &zero);
        }
        // The pan modifier pans the map instead of moving between items.
        const int32_t buttons = IsKeyDown(COMPUTERMENU_DIRECTION_KEY) ? (b & ~MENUITEM_INPUT_DIRECTIONS) : b;
        const MenuItemInput input{static_cast<int32_t>(m->vPointerX), static_cast<int32_t>(m->vPointerY), buttons};
        MenuItemQTask_SetMenuItemInput(container, &input);
    }

    // Example: nButtons 0 and b 0x10 give pressed 0x10 and released 0. The next tick with b 0
    // gives pressed 0 and released 0x10.
    m->nPressedButtons = b & ~m->nButtons;
    m->nReleasedButtons = m->nButtons & ~b;
    m->nButtons = b;
    // Children run after the edges are set, so pages read this tick's edges.
    QTask_TriggerQTaskEventChildrenNoContext(task, QTASK_EVENT_RUN);
    return nullptr;
}

void* ComputerMenu_DrawHandler(QTask* task) {
    const ComputerMenu* m = AsMenu(task);
    const ComputerMenuResource& r = ComputerMenu_t.tResource;
    float w = 0.0f;
    float h = 0.0f;
    DisplaySize(&w, &h);
    // A flat grey panel; at 640x480 it covers x 92, y 324, 100 by 60 pixels.
    QSprite_RegisterBlankZ(0.14375f * w, 0.675f * h, 0.15625f * w, 0.125f * h, 80.0f, 80.0f, 80.0f,
                           COMPUTERMENU_PANEL_MODE, -1, COMPUTERMENU_PANEL_DEPTH);

    // The render back end's filter may break the screen.
    const int32_t filter = Filter_GetDrawComputerFilterMethod();
    // The filter gets the broken flag by pointer and may change it. When it comes back different,
    // one of two sounds plays, alternating between them.
    if (filter >= 0 && RenderMode_IsActiveMethodSet(filter)) {
        int32_t broken = ComputerMenu_t.isBroken;
        RenderMode_CallActive(filter, &broken);
        if (broken != ComputerMenu_t.isBroken) {
            PlaySound(ComputerMenu_t.isSecondBrokenSound ? "mcbroken_02" : "mcbroken_01");
            ComputerMenu_t.isSecondBrokenSound ^= 1;
        }
    }

    // The children draw before the pointer, overlay and glow are registered.
    QTask_TriggerQTaskEventChildrenNoContext(task, Screen_GetDrawQTaskEvent());

    // The hand sprite is used while dragging. Subtracting half the sprite size centres it on the
    // pointer.
    const QSprite& pointer = m->isDrag ? r.tPointerHand : r.tPointer;
    QSprite_RegisterAZ(&pointer, m->vPointerX - static_cast<float>(QSprite_GetWidth(&pointer)) * 0.5f,
                       m->vPointerY - static_cast<float>(QSprite_GetHeight(&pointer)) * 0.5f, 128.0f, 128.0f, 128.0f,
                       1.0f, COMPUTERMENU_FRAME_DEPTH, 0, COMPUTERMENU_SPRITE_MODE, -1);
    // Corners in the order top-left, top-right, bottom-left, bottom-right, so the overlay
    // stretches over the whole screen.
    const QSpriteCorners screen{0.0f, 0.0f, w, 0.0f, 0.0f, h, w, h};
    QSprite_Register4AZ(&r.tOverlay, screen, 128.0f, 128.0f, 128.0f, 1.0f, COMPUTERMENU_FRAME_DEPTH, 0,
                        COMPUTERMENU_SPRITE_MODE, -1);

    // k is 0..11, folded so that 6..11 become 6..1. Intensity is (0.3 + k/75) * 128, which ranges
    // from 38.4 at k = 0 to 48.64 at k = 6, chosen anew each frame.
    uint32_t k = Random_GetRandomNumberBelowLimit(GameState_GetDrawRandomState(), 12);
    if (k > 5) k = 12 - k;
    const float intensity = (0.3f + static_cast<float>(k) * 0.08f * 2.0f / 12.0f) * 128.0f;
    // At 640x480 the glow covers x 140..204 and y 384..448.
    const float x0 = 0.21875f * w, y0 = 0.8f * h, x1 = 0.31875f * w, y1 = 0.93333334f * h;
    const QSpriteCorners glow{x0, y0, x1, y0, x0, y1, x1, y1};
    QSprite_Register4AZ(&r.tGlow, glow, intensity, intensity, intensity, 1.0f, COMPUTERMENU_GLOW_DEPTH, 0,
                        COMPUTERMENU_SPRITE_MODE, -1);
    return nullptr;
}

void* ComputerMenu_DeleteHandler(QTask* task) {
    ComputerMenu* m = AsMenu(task);
    if (m->ptMenuItemQTaskRef) QTask_DeleteQTaskRef(m->ptMenuItemQTaskRef);
    m->ptMenuItemQTaskRef = nullptr;
    // Clears the global only if it still points at this task.
    if (ComputerMenu_ptComputerMenuQTask == task) ComputerMenu_ptComputerMenuQTask = nullptr;
    ComputerMenu_t.eActiveMenu = 0;
    return nullptr;
}

// ---- Module ----

void ComputerMenu_Open() {
    // Task data is sized for ComputerMenu, which AsMenu depends on. The draw handler is linked
    // only when the screen supplies a draw event.
    const QTaskType t = QTask_NewQTaskType("ComputerMenu", sizeof(ComputerMenu), QTask_GetBaseQTaskType(), 0);
    ComputerMenu_t.eQTaskType = t;
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, ComputerMenu_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_RUN, ComputerMenu_RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, ComputerMenu_DeleteHandler);
    const QTaskEvent draw = Screen_GetDrawQTaskEvent();
    if (draw != QTASK_EVENT_NULL) QTask_LinkQTaskEventHandlerNoContextFn(t, draw, ComputerMenu_DrawHandler);
    ComputerMenu_t.isAliasRegistered = File_RegisterAlias(COMPUTERMENU_ALIAS, COMPUTERMENU_ALIAS_PATH);
    ComputerMenu_SetTable(&ComputerMenu_tTable);
}

void ComputerMenu_Close() {
    // The table is cleared before anything it reaches is freed.
    ComputerMenu_SetTable(nullptr);
    if (ComputerMenu_t.isResourceLoaded) ComputerMenu_FreeComputerMenuResource();
    if (ComputerMenu_t.isAliasRegistered) File_RemoveAlias(COMPUTERMENU_ALIAS);
    if (ComputerMenu_t.eQTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(ComputerMenu_t.eQTaskType);
    ComputerMenu_t = ComputerMenuModule{};
    ComputerMenu_ptComputerMenuQTask = nullptr;
    ComputerMenu_vMouseSpeedX = 0.0f;
    ComputerMenu_vMouseSpeedY = 0.0f;
}

QTaskType ComputerMenu_GetQTaskType() { return ComputerMenu_t.eQTaskType; }

// A page outside MAP..HQ is fatal. Returns null when the module is not open. The first call makes
// the frame, and later calls reuse it.
QTask* ComputerMenu_New(int32_t page) {
    if (page < COMPUTERMENU_MAP || page > COMPUTERMENU_HQ) LDebug_Fatal("No New function for menu!!");
    if (ComputerMenu_t.eQTaskType == QTASK_TYPE_UNDEFINED) return nullptr;
    ComputerMenu_t.eActiveMenu = page;
    if (!ComputerMenu_ptComputerMenuQTask) {
        // Under the viewport: the computer deletes it itself.
        QTask_NewFn(Computer_GetViewportQTask(), ComputerMenu_t.eQTaskType, nullptr);
    }
    return NewPage(ComputerMenu_ptComputerMenuQTask, page);
}

// Ignored when there is no frame. The switch happens at the next run tick.
void ComputerMenu_RequestMenu(int32_t page) {
    if (ComputerMenu* m = Menu()) m->eRequestedMenu = page;
}

QTask* ComputerMenu_GetComputerMenuQTask() { return ComputerMenu_ptComputerMenuQTask; }
QTask* ComputerMenu_GetComputerMenu() { return ComputerMenu_ptComputerMenuQTask; }
int32_t ComputerMenu_GetActiveMenu() { return ComputerMenu_t.eActiveMenu; }
int32_t ComputerMenu_IsBroken() { return ComputerMenu_t.isBroken; }

QTask* ComputerMenu_GetMenuItemQTask() {
    const ComputerMenu* m = Menu();
    return m ? QReference_GetQTask(m->ptMenuItemQTaskRef) : nullptr;
}

// Replaces the frame's reference, deleting the old one first; passing null just clears it.
void ComputerMenu_SetMenuItemQTask(QTask* container) {
    ComputerMenu* m = Menu();
    if (!m) return;
    if (m->ptMenuItemQTaskRef) QTask_DeleteQTaskRef(m->ptMenuItemQTaskRef);
    m->ptMenuItemQTaskRef = container ? QTask_NewQTaskRef(container) : nullptr;
}

// All three return 0 when there is no frame.
int32_t ComputerMenu_GetCurrentButton() { return Menu() ? Menu()->nButtons : 0; }
int32_t ComputerMenu_GetEdgeButton() { return Menu() ? Menu()->nPressedButtons : 0; }
int32_t ComputerMenu_GetEdgeReleaseButton() { return Menu() ? Menu()->nReleasedButtons : 0; }

void ComputerMenu_InvalidateButtons() {
    if (ComputerMenu* m = Menu()) {
        m->nPressedButtons = 0;
        m->nReleasedButtons = 0;
    }
}

// Clears the edges first, so the click that built the page does not also choose a link. An
// existing container is reused; otherwise one is made under the page.
QTask* ComputerMenu_CreateScreenMenuItems(MenuItem** last, MenuItem** first, QTask* page, int32_t pageNumber) {
    ComputerMenu_InvalidateButtons();
    QTask* container = ComputerMenu_GetMenuItemQTask();
    if (!container) {
        container = MenuItemQTask_New(page);
        ComputerMenu_SetMenuItemQTask(container);
    }
    float w = 0.0f;
    float h = 0.0f;
    DisplaySize(&w, &h);
    QSprite* font = MenuManager_GetFont(GameScreen_GetInGameMenu(GameScreen_GetLive()), COMPUTERMENU_LINK_FONT);

    struct Link {
        int32_t nID;
        const char* zKey;
        bool isShown;
    };
    const bool isMultiplayer = GameState_GetGameMode() == GAME_GAMEMODE_MULTIPLAYER;
    // Each link is hidden on its own page. HQ is also hidden in multiplayer, and MAP when the
    // computer is disabled.
    const Link links[] = {
        {COMPUTERMENU_HQ, "computer/VAQ HQ", pageNumber != COMPUTERMENU_HQ && !isMultiplayer},
        {COMPUTERMENU_MAP, "computer/MAP", pageNumber != COMPUTERMENU_MAP && Computer_GetEnabled() != 0},
        {COMPUTERMENU_OBJECTIVES, "computer/OBJECTIVES", pageNumber != COMPUTERMENU_OBJECTIVES},
        {COMPUTERMENU_LOG, "computer/LOG", pageNumber != COMPUTERMENU_LOG},
    };
    MenuItem* firstItem = nullptr;
    MenuItem* lastItem = nullptr;
    float yFraction = COMPUTERMENU_LINK_Y;
    for (const Link& l : links) {
        if (!l.isShown) continue;
        ComputerTextItem* t =
            ComputerTextItem_New(container, l.nID, 0, 0, 0, 0, 0, COMPUTERMENU_LINK_X * w, yFraction * h, font,
                                 Config_GetLocalizedString(l.zKey), 1, 2, ComputerMenu_TextItemActivateCB);
        // The height moves on even when creation fails, so a failed link leaves a gap.
        yFraction -= COMPUTERMENU_LINK_STEP;
        if (!t) continue;
        MenuItem* item = &t->tMenuItem;
        // Example with links A, B, C shown: B's down and right point to A and A's up and left to
        // B, then likewise C to B. The wrap below makes A's down lead to C and C's up lead to A.
        // Because each later link sits higher, "up" matches the screen.
        if (lastItem) {
            item->nDown = item->nRight = lastItem->nID;
            lastItem->nUp = lastItem->nLeft = item->nID;
        }
        if (!firstItem) firstItem = item;
        lastItem = item;
    }
    if (firstItem && lastItem && firstItem != lastItem) {
        firstItem->nDown = firstItem->nRight = lastItem->nID;
        lastItem->nUp = lastItem->nLeft = firstItem->nID;
    }
    // The first link is remembered for direction keys, but the last (topmost) link is the one
    // activated.
    if (ComputerMenu* m = Menu(); m && firstItem) m->nLastMenuItemID = firstItem->nID;
    if (last) *last = lastItem;
    if (first) *first = firstItem;
    if (lastItem) MenuItem_Activate(container, lastItem->nID);
    return container;
}

// Plays a sound as an item becomes active. While dragging it deactivates and disables the item.
// Otherwise it re-enables it, and on a fresh select press (not a held one) plays a sound and
// requests the page, but only for IDs in the page range.
void ComputerMenu_TextItemActivateCB(MenuItem* item, const MenuItemActivation* r) {
    if (!item || !r) return;
    if (item->isActivating && !item->isActive) PlaySound("mapcomp_05");
    const ComputerMenu* m = Menu();
    if (m && m->isDrag) {
        // Links cannot be chosen while the map is dragged.
        item->isActive = 0;
        item->isDisabled = 1;
        return;
    }
    item->isDisabled = 0;
    if (m && (m->nPressedButtons & MENUITEM_INPUT_SELECT)) {
        PlaySound("mapcomp_01");
        if (r->nID >= COMPUTERMENU_MAP && r->nID <= COMPUTERMENU_HQ) ComputerMenu_RequestMenu(r->nID);
    }
}

// Frees any loaded record first, so calling this twice does not leak.
void ComputerMenu_LoadComputerMenuResource() {
    if (ComputerMenu_t.isResourceLoaded) ComputerMenu_FreeComputerMenuResource();
    ComputerMenuResource& r = ComputerMenu_t.tResource;
    r = ComputerMenuResource{};
    r.ptComputerResource = Resource_Load(COMPUTERMENU_COMPUTER_RESOURCE, nullptr);
    r.ptLanguageResource = Resource_Load(COMPUTERMENU_LANGUAGE_RESOURCE, nullptr);
    r.ptObjectivesResource = Resource_Load(COMPUTERMENU_OBJECTIVES_RESOURCE, nullptr);
    ComputerMenu_t.isBroken = GameState_GetGameMission() == COMPUTERMENU_BROKEN_MISSION ? 1 : 0;
    LoadSprite(&r.tOverlay, ComputerMenu_t.isBroken ? "COMPUTER:overlay_broken.spr" : "COMPUTER:overlay.spr");
    r.ptFont1 = Font_Load(COMPUTERMENU_FONT1);
    r.ptFont2 = Font_Load(COMPUTERMENU_FONT2);
    r.ptFont3 = Font_Load(COMPUTERMENU_FONT3);
    r.ptFont4 = Font_Load(COMPUTERMENU_FONT4);
    LoadSprite(&r.tBattery, "COMPUTER:battery.spr");
    LoadSprite(&r.tGlow, "COMPUTER:glowsprite.spr");
    LoadSprite(&r.tPointer, "COMPUTER:pointer.spr");
    LoadSprite(&r.tPointerHand, "COMPUTER:pointer_hand.spr");
    char name[64];
    // Stored at arrow * 3 + state; for example arrow2_3.spr goes to index 5.
    for (int32_t arrow = 0; arrow < 4; ++arrow) {
        for (int32_t state = 0; state < 3; ++state) {
            std::snprintf(name, sizeof(name), "COMPUTER:arrow%d_%d.spr", arrow + 1, state + 1);
            LoadSprite(&r.atArrow[arrow * 3 + state], name);
        }
    }
    LoadSprites(r.atArrowUp, "COMPUTER:arrowup_");
    LoadSprites(r.atArrowDown, "COMPUTER:arrowdown_");
    LoadSprites(r.atPlus, "COMPUTER:plus_");
    LoadSprites(r.atMinus, "COMPUTER:minus_");
    LoadSprites(r.atSphere, "COMPUTER:sphere_");
    LoadSprites(r.atObjectiveSprite, "COMPUTER:objective_");
    LoadSprites(r.atHud, "COMPUTER:hud_");
    LoadSprite(&r.tCompass, "COMPUTER:compass.spr");
    for (int32_t i = 0; i < COMPUTERMENU_HILIGHTS; ++i) {
        LoadSprite(&r.atHilight[i], ComputerMenu_azSpriteHilight[i]);
        r.apzHilightName[i] = ComputerMenu_azSpriteHilight[i];
    }
    const QSprite& on = r.atHilight[COMPUTERMENU_HILIGHT_CAMERA_ON];
    const QSprite& off = r.atHilight[COMPUTERMENU_HILIGHT_CAMERA_OFF];
    // Null and zero frames when the sprite did not load.
    r.ptCameraIcon = on.ptFrames ? &on : nullptr;
    r.ptCameraIconOff = off.ptFrames ? &off : nullptr;
    r.nCameraIconFrames = on.ptFrames ? on.nFrames : 0;
    // Set last, so GetComputerMenuResource returns the record only once it is fully filled.
    ComputerMenu_t.isResourceLoaded = 1;
}

void ComputerMenu_FreeComputerMenuResource() {
    // Does nothing unless a record is loaded. Afterwards the record is reset to empty.
    if (!ComputerMenu_t.isResourceLoaded) return;
    ComputerMenuResource& r = ComputerMenu_t.tResource;
    QSprite_DeAlloc(&r.tOverlay);
    QSprite_DeAlloc(&r.tBattery);
    QSprite_DeAlloc(&r.tGlow);
    QSprite_DeAlloc(&r.tPointer);
    QSprite_DeAlloc(&r.tPointerHand);
    FreeSprites(r.atArrow);
    FreeSprites(r.atArrowUp);
    FreeSprites(r.atArrowDown);
    FreeSprites(r.atPlus);
    FreeSprites(r.atMinus);
    FreeSprites(r.atSphere);
    FreeSprites(r.atObjectiveSprite);
    FreeSprites(r.atHud);
    QSprite_DeAlloc(&r.tCompass);
    FreeSprites(r.atHilight);
    FreeFont(&r.ptFont1, COMPUTERMENU_FONT1);
    FreeFont(&r.ptFont2, COMPUTERMENU_FONT2);
    FreeFont(&r.ptFont3, COMPUTERMENU_FONT3);
    FreeFont(&r.ptFont4, COMPUTERMENU_FONT4);
    FreeResource(&r.ptComputerResource);
    FreeResource(&r.ptLanguageResource);
    FreeResource(&r.ptObjectivesResource);
    r = ComputerMenuResource{};
    ComputerMenu_t.isResourceLoaded = 0;
}
