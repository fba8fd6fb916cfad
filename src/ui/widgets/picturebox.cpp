/*
 * Registers the PictureBox menu window type: a keyed set of sprites, one of which is drawn
 * stretched over the window, tinted and bordered. InitData resets the active index and runs the
 * collect script with the box marked active, so the link's AddItem appends pictures; it then looks
 * up each sprite by name. Each Run handles a click or Enter through the click script, picks the
 * shown picture by matching the active script's result against the keys, and runs the tint script,
 * during which PictureBox_SetRGBA writes the tint. Open builds the type, the parameter list and
 * the link entry, and Close undoes them.
 */
#include "ui/widgets/picturebox.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "level/level.h"
#include "level/parameterlist.h"
#include "presentation/screen.h"
#include "ui/menu/keyinterface.h"
#include "ui/menu/menumanager.h"
#include "ui/menu/menuspace.h"
#include "ui/widgets/widgetsound.h"

namespace {

// Played on a click when zClickSound is empty.
constexpr char PICTUREBOX_DEFAULT_SOUND[] = "menu_sel";
constexpr uint32_t PICTUREBOX_RENDER_FLAGS = 0x80000;
// Count of the scripts that Expressions lists; it must match that array.
constexpr int32_t PICTUREBOX_EXPRESSIONS = 4;

// Module state shared by all boxes: the registered type, the parameter list, and the box whose
// fill script is running.
struct PictureBoxModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
    PictureBox* ptActive = nullptr;
};
PictureBoxModule PictureBox_t;

PictureBox* AsBox(QTask* task) { return reinterpret_cast<PictureBox*>(task); }

// Maps 0..3 to the four scripts so that the init, compile and deinit loops treat them alike. i
// must be below PICTUREBOX_EXPRESSIONS.
LevelExpression* Expressions(PictureBox* b, int32_t i) {
    LevelExpression* all[PICTUREBOX_EXPRESSIONS] = {&b->tClickScript, &b->tCollectScript, &b->tActiveScript,
                                                    &b->tTintScript};
    return all[i];
}

// Tests the script's source text, not whether it compiled; running the click also needs
// Level_LevelExpressionDefined.
bool HasClickText(const PictureBox* b) { return b->tClickScript.zSource && b->tClickScript.zSource[0]; }

// Runs a fill script with the box as the target of the fill calls.
void RunAsActive(PictureBox* b, LevelExpression* e) {
    if (!Level_LevelExpressionDefined(e)) return;
    // The previous active box is restored afterwards, so a fill script run inside another box's
    // leaves the outer box active again.
    PictureBox* saved = PictureBox_t.ptActive;
    PictureBox_t.ptActive = b;
    Level_RunLevelExpression(e, &b->tWindow.tQTask);
    PictureBox_t.ptActive = saved;
}

void AddItem(const char* name, int32_t key) {
    // Calls made outside a fill script find no active box and do nothing.
    PictureBox* b = PictureBox_t.ptActive;
    if (!b) return;
    // Keys are unique: when a key is already present, its first name is kept.
    for (int32_t i = 0; i < b->nPictureCount; ++i)
        if (b->atPicture[i].nKey == key) return;
    if (b->nPictureCount >= PICTUREBOX_MAX_PICTURES) return;  // a full set refuses new keys like duplicates
    PictureBoxPicture& p = b->atPicture[b->nPictureCount++];
    // The name is cut to fit the field, and a null name is stored empty.
    std::snprintf(p.zSprite, sizeof p.zSprite, "%s", name ? name : "");
    p.nKey = key;
    // The sprite is looked up in InitData, after the whole collect script has run.
    p.ptSprite = nullptr;
}
const PictureBoxTable PictureBox_tLink = {AddItem};

void* Create(QTask* task, void* context) {
    MenuWindow_TriggerBaseHandler(task, QTASK_EVENT_CREATE, context);
    PictureBox* b = AsBox(task);
    MenuWindow& w = b->tWindow;
    // The pictures are cleared only here. InitData adds to the set without clearing it, so keys
    // from an earlier collect stay, and collecting them again is refused as a duplicate.
    std::memset(b->atPicture, 0, sizeof b->atPicture);
    b->nActiveIndex = 0;
    b->nPictureCount = 0;
    // The tint starts at full intensity and opaque, until the tint script sets another.
    for (float& f : b->afTint) f = 1.0f;
    for (int32_t i = 0; i < PICTUREBOX_EXPRESSIONS; ++i) Level_InitLevelExpression(Expressions(b, i));
    b->zClickSound[0] = '\0';
    w.nXPos = 320;
    w.nYPos = 240;
    w.nWidth = 256;
    w.nHeight = 192;
    w.eAlignmentMode = MENUWINDOW_ALIGN_CENTRE;
    w.eVerticalAlignmentMode = MENUWINDOW_ALIGN_CENTRE;
    return nullptr;
}

void* Delete(QTask* task) {
    PictureBox* b = AsBox(task);
    // A box deleted while its fill script runs must not stay reachable through the link.
    if (PictureBox_t.ptActive == b) PictureBox_t.ptActive = nullptr;
    for (int32_t i = 0; i < PICTUREBOX_EXPRESSIONS; ++i) Level_DeinitLevelExpression(Expressions(b, i));
    return nullptr;
}

void* GetParameterList(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = PictureBox_t.ptParameterList;
    return nullptr;
}

void* UpdateInternalData(QTask* task, void* context) {
    PictureBox* b = AsBox(task);
    // All four scripts compile against this task before the base handler updates the window.
    for (int32_t i = 0; i < PICTUREBOX_EXPRESSIONS; ++i) Level_CompileLevelExpression(Expressions(b, i), task);
    return MenuWindow_TriggerBaseHandler(task, ParameterList_GetUpdateInternalDataQTaskEvent(), context);
}

void* InitData(QTask* task) {
    PictureBox* b = AsBox(task);
    // Picture 0 is shown until Run's active script picks another; with no active script, it stays
    // shown.
    b->nActiveIndex = 0;
    RunAsActive(b, &b->tCollectScript);
    QTask* manager = b->tWindow.ptMenuManager;
    for (int32_t i = 0; i < b->nPictureCount; ++i)
        b->atPicture[i].ptSprite = manager ? MenuManager_GetSprite(manager, b->atPicture[i].zSprite) : nullptr;
    return MenuWindow_TriggerBaseHandler(task, MenuWindow_GetInitDataEvent(), nullptr);
}

void* ChangeData(QTask* task) { return MenuWindow_TriggerBaseHandler(task, MenuWindow_GetChangeDataEvent(), nullptr); }

void* Run(QTask* task) {
    PictureBox* b = AsBox(task);
    MenuWindow& w = b->tWindow;
    const bool clickable = HasClickText(b);
    if (clickable) w.isSelectable = 1;
    // An index of -1 (no key matched) turns off hovering and clicking here, and the border
    // highlight in Draw.
    if (clickable && b->nActiveIndex >= 0) {
        MenuWindow_HitTest(task, w.nXPos, w.nYPos, w.nWidth, w.nHeight, nullptr, nullptr);
        if (w.isHovered && w.ptMenuManager) MenuManager_SetSelectedWindow(w.ptMenuManager, task);
        // Triggered by a mouse click or the Enter key. The sound plays only when the script is
        // defined, after it runs.
        if ((w.isClicked || w.nKey == KEYINTERFACE_ENTER) && Level_LevelExpressionDefined(&b->tClickScript)) {
            Level_RunLevelExpression(&b->tClickScript, task);
            WidgetSound_Play(b->zClickSound[0] ? b->zClickSound : PICTUREBOX_DEFAULT_SOUND);
        }
    }
    // The key is consumed every tick, whether or not the box is clickable.
    w.nKey = 0;
    if (Level_LevelExpressionDefined(&b->tActiveScript)) {
        // The script's value is used as a key. For example, a result of 7 picks the picture with
        // key 7; no match sets -1, which hides the picture and ends clicking.
        const int32_t key = Level_TruncateToInt32(Level_RunLevelExpression(&b->tActiveScript, task));
        b->nActiveIndex = -1;
        for (int32_t i = 0; i < b->nPictureCount; ++i)
            if (b->atPicture[i].nKey == key) {
                b->nActiveIndex = i;
                break;
            }
    }
    // Runs with this box active so that PictureBox_SetRGBA reaches it.
    RunAsActive(b, &b->tTintScript);
    return nullptr;
}

void* Draw(QTask* task) {
    PictureBox* b = AsBox(task);
    const MenuWindow& w = b->tWindow;
    const float a = MenuManager_GetFadeAlpha(w.ptMenuManager);
    // The base window is drawn first, the picture over it, and the border last.
    MenuWindow_TriggerBaseHandler(task, Screen_GetDrawQTaskEvent(), nullptr);
    const int32_t i = b->nActiveIndex;
    // The picture is drawn only for an index within the set whose sprite was found.
    if (b->nPictureCount > 0 && i >= 0 && i < b->nPictureCount && b->atPicture[i].ptSprite) {
        // The picture fills the window inset 2 pixels on every side, in screen coordinates. The
        // corners run top-left, top-right, bottom-right, bottom-left.
        const float x0 = static_cast<float>(MenuSpace_ToScreenX(int64_t{w.nXPos} + 2));
        const float y0 = static_cast<float>(MenuSpace_ToScreenY(int64_t{w.nYPos} + 2));
        const float x1 = static_cast<float>(MenuSpace_ToScreenX(int64_t{w.nXPos} + w.nWidth - 2));
        const float y1 = static_cast<float>(MenuSpace_ToScreenY(int64_t{w.nYPos} + w.nHeight - 2));
        const QSpriteCorners corners = {x0, y0, x1, y0, x1, y1, x0, y1};
        // Colours are scaled by 128, as the list frame's selection bar is. Alpha is the fade times
        // the tint's alpha: a 0.5 fade with a 0.8 tint gives 0.4. Tint values are not clamped.
        QSprite_Register4AZ(b->atPicture[i].ptSprite, corners, b->afTint[0] * 128.0f, b->afTint[1] * 128.0f,
                            b->afTint[2] * 128.0f, a * b->afTint[3], 1.0f, 0, PICTUREBOX_RENDER_FLAGS, 0);
    }
    // Highlighted only when the box is clickable, selected and showing a picture.
    MenuWindow_DrawBorder(task, 0.5f, a, HasClickText(b) && w.isSelected && b->nActiveIndex >= 0);
    return nullptr;
}

void BuildParameterList() {
    const uint8_t saved = PARAMETERLIST_FLAG_SAVED;
    const int32_t text = Level_GetParameterTypeVarString(), i32 = Level_GetParameterTypeint32();
    // 7 is the count of parameters added below.
    ParameterList* l = ParameterList_New(7);
    // Width and height are bounded here to 0..640 and 0..480. MenuWindow offsets work because the
    // window starts the record.
    l = ParameterList_AddParameterMinMax(l, offsetof(MenuWindow, nWidth), i32, "Width", saved, 0, 640);
    l = ParameterList_AddParameterMinMax(l, offsetof(MenuWindow, nHeight), i32, "Height", saved, 0, 480);
    l = ParameterList_AddParameter(l, offsetof(PictureBox, tCollectScript), text, "Collect Items", saved, nullptr);
    l = ParameterList_AddParameter(l, offsetof(PictureBox, tActiveScript), text, "Get Active Picture", saved, nullptr);
    l = ParameterList_AddParameter(l, offsetof(PictureBox, tTintScript), text, "Get RGBA", saved, nullptr);
    l = ParameterList_AddParameter(l, offsetof(PictureBox, tClickScript), text, "On Click Script", saved, nullptr);
    l = ParameterList_AddParameter(l, offsetof(PictureBox, zClickSound), Level_GetParameterTypeString32(),
                                   "Click Sound Resource", saved, nullptr);
    PictureBox_t.ptParameterList = l;
}

}  // namespace

void PictureBox_Open() {
    PictureBox_t.eType = MenuWindow_NewType("PictureBox", sizeof(PictureBox),
        {.pfCreate = Create, .pfRun = Run, .pfDraw = Draw, .pfDelete = Delete,
         .pfGetParameterList = GetParameterList, .pfUpdateInternalData = UpdateInternalData, .pfInitData = InitData,
         .pfChangeData = ChangeData});
    BuildParameterList();
    // Installs AddItem as the link's entry, so the pages' adds reach the active box.
    PictureBox_SetTable(&PictureBox_tLink);
}

void PictureBox_Close() {
    // The link returns to the neutral entry before the list and type are freed.
    PictureBox_SetTable(nullptr);
    ParameterList_Delete(PictureBox_t.ptParameterList);
    // Guarded so that a Close without a successful Open deletes no type.
    if (PictureBox_t.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(PictureBox_t.eType);
    // Resets the module to its defaults, which also clears the active box.
    PictureBox_t = PictureBoxModule{};
}

QTaskType PictureBox_GetQTaskType() { return PictureBox_t.eType; }
QTask* PictureBox_GetActivePictureBox() { return PictureBox_t.ptActive ? &PictureBox_t.ptActive->tWindow.tQTask : nullptr; }

void PictureBox_SetRGBA(float red, float green, float blue, float alpha) {
    // Values are stored as given; for example, red 2.0 becomes 256 in Draw.
    PictureBox* b = PictureBox_t.ptActive;
    if (!b) return;
    b->afTint[0] = red;
    b->afTint[1] = green;
    b->afTint[2] = blue;
    b->afTint[3] = alpha;
}
