/*
 * The map computer's save page is a small state machine. Its states are a main menu with download
 * and, when saving is allowed, upload; a slot list for either; an overwrite question; a simulated
 * upload progress bar; and a completion countdown that finishes the save and leaves the computer.
 * Item callbacks never rebuild the page. They only set eRequestedState on the page recorded at
 * Create, and Run, after running the children, deletes every menu item and builds those of the
 * requested state. Each slot is a SaveSlot task derived from the text item type, carrying its file
 * name, its emptiness and a second date line. The local player's battery level decides whether
 * upload is possible and sets the height of the gauge that Draw shows.
 */
#include "ui/computer/computersavemenu.h"

#include <cstdio>

#include "humans/player/humanplayer.h"
#include "humans/player/humanplayerinput.h"
#include "level/configtext.h"
#include "level/gamestate.h"
#include "level/level.h"
#include "presentation/fontmanager.h"
#include "presentation/qsprite.h"
#include "presentation/screen.h"
#include "presentation/statictilemap.h"
#include "ui/computer/computermenu.h"
#include "ui/computer/computerpage.h"
#include "ui/computer/menuitem.h"

namespace {

// Page type, slot type (left undefined when there is no text item type), and the live page that
// the callbacks reach.
struct ComputerSaveMenuModule {
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
    QTaskType eSaveSlotQTaskType = QTASK_TYPE_UNDEFINED;
    ComputerSaveMenu* ptQTask = nullptr;
};
ComputerSaveMenuModule ComputerSaveMenu_t;

// The row passed to CalcSlotCoordinates for Cancel, below the slot rows.
constexpr int32_t kCancelRow = 5;
constexpr int32_t kTextSize = 256;

ComputerSaveMenu* AsPage(QTask* task) { return reinterpret_cast<ComputerSaveMenu*>(task); }
SaveSlot* AsSlot(QTask* task) { return reinterpret_cast<SaveSlot*>(task); }

// The local player (level id 0), or null when there is none.
QTask* Player() {
    QTask* player = Level_GetQTaskFromLevelQTaskID(0);
    const QTaskType type = HumanPlayer_GetQTaskType();
    // Null when level id 0 is missing, when the human player type is undefined, or when the task
    // is not of that type.
    if (!player || type == QTASK_TYPE_UNDEFINED || !QTask_IsQTaskTypeDerived(player->nType, type)) return nullptr;
    return player;
}

float Battery() {
    QTask* player = Player();
    // No player reads as 0, which Create shows as battery low and the upload callback refuses.
    return player ? HumanPlayer_GetBatteryLevel(player) : 0.0f;
}

void SetColor(Text* text, int32_t color) {
    // Null text and colours outside the table are ignored, so NewText's -1 leaves a text's own
    // colour.
    if (text && color >= 0 && color < COMPUTERMENU_COLORS)
        StaticTilemap_SetRGB(text, ComputerMenu_atColor[color].vR, ComputerMenu_atColor[color].vG,
                             ComputerMenu_atColor[color].vB);
}

// Truncates toward zero to whole pixels, for example 93.7 to 93.
float Trunc(float v) { return float(int32_t(v)); }

Text* NewText(const char* font, const char* string, int32_t color) {
    Text* text = Text_New(ComputerPage_GetFont(font), 0.0f, 0.0f, string);
    SetColor(text, color);
    return text;
}

void DeleteText(Text*& text) {
    if (text) Text_Delete(text);
    text = nullptr;
}

// A choice is a click on the item; every callback first sounds a highlight.
bool IsChosen(MenuItem* item, const MenuItemActivation* r) {
    // The highlight sound plays on the frame the item becomes active, whether or not it is then
    // chosen.
    if (item->isActivating && !item->isActive) ComputerPage_PlaySound("mapcomp_05");
    const ComputerMenu* menu = ComputerPage_GetMenu();
    // Chosen means the computer is open, select is among the pressed buttons, and the activation's
    // id is this item's.
    return menu && (menu->nPressedButtons & MENUITEM_INPUT_SELECT) && r->nID == item->nID;
}

void Request(int32_t state) {
    // Does nothing while no page exists.
    if (ComputerSaveMenu_t.ptQTask) ComputerSaveMenu_t.ptQTask->eRequestedState = state;
}

void Highlight(ComputerSaveMenu* page, int32_t id) {
    // Activates only an existing item, so highlighting an absent upload item leaves the highlight
    // unchanged.
    if (page->ptMenuItemQTask && MenuItem_GetMenuItem(page->ptMenuItemQTask, id))
        MenuItem_Activate(page->ptMenuItemQTask, id);
}

void* Create(QTask* task, void* /*context*/) {
    ComputerSaveMenu* page = AsPage(task);
    ComputerSaveMenu_t.ptQTask = page;
    const ComputerPageSize s = ComputerPage_GetDisplaySize();
    page->ptLastLink = page->ptFirstLink = nullptr;
    // The container also reports its first and last link items, which BuildMain later wires to its
    // own items.
    page->ptMenuItemQTask = ComputerMenu_CreateScreenMenuItems(&page->ptLastLink, &page->ptFirstLink, task, 4);
    page->eState = COMPUTERSAVEMENU_STATE_NEW;
    // No items are built here; the requested main state is built by Run through
    // EnterRequestedState's default case.
    page->eRequestedState = COMPUTERSAVEMENU_STATE_MAIN;
    page->nSlot = 0;
    page->vProgress = 0.0f;
    page->nCountdown = 0;

    page->ptTitleText = NewText("font3.fnt", Config_GetLocalizedString("computer/VAQ HQ"), -1);
    // The title is centred: a 200-pixel title on a 640-wide display starts at x 220, with y 50 on
    // a 480-high display.
    StaticTilemap_SetPos(page->ptTitleText, Trunc((s.w - float(Text_GetWidth(page->ptTitleText))) / 2.0f),
                         Trunc(0.104166664f * s.h));
    // The heading starts empty; BuildSlots fills it and BuildMain empties it.
    page->ptHeadingText = NewText("font3.fnt", "", -1);
    StaticTilemap_SetPos(page->ptHeadingText, Trunc(0.15625f * s.w), Trunc(0.1875f * s.h));
    page->ptOverwriteText = NewText("font4.fnt", Config_GetLocalizedString("computer/Overwrite?"), 0);
    page->ptSlashText = NewText("font4.fnt", " / ", 1);

    page->vBattery = Battery();
    // Only a level of exactly 0 shows the low message, in colour 0; any other level shows the
    // label in colour 1.
    const bool isLow = page->vBattery == 0.0f;
    page->ptBatteryText = NewText(
        "font4.fnt", Config_GetLocalizedString(isLow ? "computer/BATTERY LOW" : "computer/Battery Level"), isLow ? 0 : 1);
    // Right-aligned to 0.78125 W and bottom-aligned 64 pixels below 0.6458 H. On 640 x 480 that is
    // 500 and 374, the left and bottom edges of the battery icon that Draw places.
    StaticTilemap_SetPos(page->ptBatteryText, Trunc(0.78125f * s.w - float(Text_GetWidth(page->ptBatteryText))),
                         Trunc(0.6458333f * s.h + 64.0f - float(Text_GetHeight(page->ptBatteryText))));

    page->ptProgressText = NewText("font4.fnt", "", 1);
    // The progress label sits 2 pixels above the progress bar's top at 0.7917 H (380 on 480).
    StaticTilemap_SetPos(page->ptProgressText, Trunc(0.15625f * s.w),
                         Trunc(0.7916667f * s.h - float(Text_GetHeight(page->ptProgressText)) - 2.0f));
    // The percent text is positioned on each uploading Run, right after the label.
    page->ptPercentText = NewText("font4.fnt", "", 3);
    return nullptr;
}

void BuildSlots(ComputerSaveMenu* page, const ComputerPageSize& s) {
    QSprite* font3 = ComputerPage_GetFont("font3.fnt");
    float x = 0.0f, y = 0.0f;
    ComputerSaveMenu_CalcSlotCoordinates(&x, &y, kCancelRow);
    // Cancel's up leads to the item of slot 0 + 4 and its down wraps to slot 0, closing the loop
    // that the slots' own links open.
    ComputerTextItem_New(page->ptMenuItemQTask, COMPUTERSAVEMENU_ID_CANCEL, COMPUTERSAVEMENU_ID_SLOT0 + 4,
                         COMPUTERSAVEMENU_ID_SLOT0, COMPUTERSAVEMENU_ID_SLOT0 + 4, COMPUTERSAVEMENU_ID_SLOT0, 0, x, y,
                         font3, Config_GetLocalizedString("computer/Cancel"), 1, 2,
                         ComputerSaveMenu_CancelItemActivateCB);
    const bool isUpload = page->eState == COMPUTERSAVEMENU_STATE_UPLOAD_SLOT;
    if (page->ptHeadingText) {
        Text_SetString(page->ptHeadingText,
                       Config_GetLocalizedString(isUpload ? "computer/Upload mission data to VAQ H.Q"
                                                          : "computer/Download mission data from VAQ H.Q"));
        StaticTilemap_SetPos(page->ptHeadingText, Trunc(0.15625f * s.w), Trunc(0.1875f * s.h));
    }
    bool isEmptyFound = false;
    for (int32_t i = 0; i < COMPUTERSAVEMENU_SLOTS; ++i) {
        // Every slot row is built enabled.
        SaveSlot* slot = ComputerSaveMenu_NewSaveSlot(&page->tQTask, i, 1);
        // When uploading, the first empty slot is taken at once. For example, with slots 0 and 1
        // used, nSlot becomes 2. Because EnterRequestedState has already cleared the request, this
        // new one makes the next Run start uploading without waiting for a click.
        if (isUpload && !isEmptyFound && slot && slot->isEmpty) {
            isEmptyFound = true;
            page->nSlot = i;
            page->eRequestedState = COMPUTERSAVEMENU_STATE_UPLOADING;
        }
    }
    int32_t quick = 0;
    QTask* player = Player();
    // The player's quick-load slot is highlighted only when it is a valid index; otherwise Cancel
    // is highlighted.
    if (player && HumanPlayer_GetQuickLoadSlot(player, &quick) && quick >= 0 && quick < COMPUTERSAVEMENU_SLOTS)
        Highlight(page, ComputerSaveMenu_GetMenuItemIDForSlot(quick));
    else
        Highlight(page, COMPUTERSAVEMENU_ID_CANCEL);
}

// The overwrite row: the question, yes, the slash and no, ending at 0.875 W.
void BuildOverwrite(ComputerSaveMenu* page, const ComputerPageSize& s) {
    QSprite* font4 = ComputerPage_GetFont("font4.fnt");
    // The row is laid out right to left from 0.875 W (560 on 640). A 20-pixel "No" starts at 540,
    // then the slash, "Yes", a space and the question follow leftward.
    float x = 0.875f * s.w, y = 0.0f, ignored = 0.0f;
    // Only y is taken from the chosen slot's row; x is computed from the right edge.
    ComputerSaveMenu_CalcSlotCoordinates(&ignored, &y, page->nSlot);
    x -= float(Font_GetStringWidth(font4, Config_GetLocalizedString("computer/No")));
    // No and Yes point at each other in every direction.
    ComputerTextItem_New(page->ptMenuItemQTask, COMPUTERSAVEMENU_ID_NO, COMPUTERSAVEMENU_ID_YES, COMPUTERSAVEMENU_ID_YES,
                         COMPUTERSAVEMENU_ID_YES, COMPUTERSAVEMENU_ID_YES, 0, x, y, font4,
                         Config_GetLocalizedString("computer/No"), 1, 2, ComputerSaveMenu_NoItemActivateCB);
    x -= float(Font_GetStringWidth(font4, " / "));
    StaticTilemap_SetPos(page->ptSlashText, Trunc(x), Trunc(y));
    x -= float(Font_GetStringWidth(font4, Config_GetLocalizedString("computer/Yes")));
    ComputerTextItem_New(page->ptMenuItemQTask, COMPUTERSAVEMENU_ID_YES, COMPUTERSAVEMENU_ID_NO, COMPUTERSAVEMENU_ID_NO,
                         COMPUTERSAVEMENU_ID_NO, COMPUTERSAVEMENU_ID_NO, 0, x, y, font4,
                         Config_GetLocalizedString("computer/Yes"), 1, 2, ComputerSaveMenu_YesItemActivateCB);
    x -= float(Font_GetStringWidth(font4, Config_GetLocalizedString("computer/Overwrite?")));
    x -= float(Font_GetStringWidth(font4, " "));
    StaticTilemap_SetPos(page->ptOverwriteText, Trunc(x), Trunc(y));
    // Only the chosen slot is rebuilt, with its enable argument 0, so its line stays on the row
    // beside the question after the other slots were deleted.
    ComputerSaveMenu_NewSaveSlot(&page->tQTask, page->nSlot, 0);
    ComputerMenu_InvalidateButtons();
    Highlight(page, COMPUTERSAVEMENU_ID_YES);
}

void BuildMain(ComputerSaveMenu* page, const ComputerPageSize& s) {
    QTask* player = Player();
    const bool isAllowed = player && HumanPlayer_IsSaveAllowed(player);
    // Builds a fresh items container, which also refreshes the first and last link items.
    page->ptMenuItemQTask =
        ComputerMenu_CreateScreenMenuItems(&page->ptLastLink, &page->ptFirstLink, &page->tQTask, 4);
    MenuItem* bottom = page->ptFirstLink;
    MenuItem* top = page->ptLastLink;
    if (bottom) bottom->nDown = bottom->nRight = COMPUTERSAVEMENU_ID_DOWNLOAD;
    // This chains first link, Download, Upload, last link; when saving is not allowed, Upload
    // drops out and the ends meet Download.
    if (top) top->nUp = top->nLeft = isAllowed ? COMPUTERSAVEMENU_ID_UPLOAD : COMPUTERSAVEMENU_ID_DOWNLOAD;
    // A missing link item is linked as id 0.
    const int32_t bottomID = bottom ? bottom->nID : 0, topID = top ? top->nID : 0;
    QSprite* font3 = ComputerPage_GetFont("font3.fnt");
    const int32_t downloadNext = isAllowed ? COMPUTERSAVEMENU_ID_UPLOAD : topID;
    ComputerTextItem_New(page->ptMenuItemQTask, COMPUTERSAVEMENU_ID_DOWNLOAD, bottomID, downloadNext, bottomID,
                         downloadNext, 0, 0.15625f * s.w, 0.1875f * s.h, font3,
                         Config_GetLocalizedString("computer/Download mission data from VAQ H.Q"), 1, 2,
                         ComputerSaveMenu_DownloadItemActivateCB);
    if (isAllowed)
        ComputerTextItem_New(page->ptMenuItemQTask, COMPUTERSAVEMENU_ID_UPLOAD, COMPUTERSAVEMENU_ID_DOWNLOAD, topID,
                             COMPUTERSAVEMENU_ID_DOWNLOAD, topID, 0, 0.15625f * s.w, 0.22291666f * s.h, font3,
                             Config_GetLocalizedString("computer/Upload mission data to VAQ H.Q"), 1, 2,
                             ComputerSaveMenu_UploadItemActivateCB);
    if (page->ptHeadingText) Text_SetString(page->ptHeadingText, "");
    ComputerMenu_InvalidateButtons();
    // When saving is not allowed, no upload item exists, so this highlights nothing.
    Highlight(page, COMPUTERSAVEMENU_ID_UPLOAD);
}

void EnterRequestedState(ComputerSaveMenu* page) {
    const ComputerPageSize s = ComputerPage_GetDisplaySize();
    // Every state change starts from an empty item list.
    ComputerMenu_InvalidateButtons();
    if (page->ptMenuItemQTask) QTask_DeleteChildren(page->ptMenuItemQTask);
    page->eState = page->eRequestedState;
    // Clearing before building lets a build step such as BuildSlots leave a fresh request for the
    // next Run.
    page->eRequestedState = 0;
    switch (page->eState) {
        case COMPUTERSAVEMENU_STATE_UPLOAD_SLOT:
        case COMPUTERSAVEMENU_STATE_DOWNLOAD_SLOT:
            BuildSlots(page, s);
            break;
        case COMPUTERSAVEMENU_STATE_UPLOADING:
            // Each upload starts from an empty bar.
            page->vProgress = 0.0f;
            break;
        // No items are rebuilt here, so the page shows no menu while the countdown runs.
        case COMPUTERSAVEMENU_STATE_COMPLETE: {
            if (page->ptPercentText) Text_SetString(page->ptPercentText, Config_GetLocalizedString("computer/Complete"));
            page->nCountdown = COMPUTERSAVEMENU_COMPLETE_TICKS;
            QTask* player = Player();
            if (player) HumanPlayer_BeginSaveToSlot(player, page->nSlot);
            // The battery is read again after the save begins, and the gauge draws that value.
            page->vBattery = Battery();
            break;
        }
        case COMPUTERSAVEMENU_STATE_OVERWRITE:
            BuildOverwrite(page, s);
            break;
        // Main, and any state not listed above, rebuilds the main menu.
        default:
            BuildMain(page, s);
            break;
    }
}

void* Run(QTask* task) {
    ComputerSaveMenu* page = AsPage(task);
    // Children run first, so a click on this frame sets its request before the check at the end of
    // this same Run.
    QTask_TriggerQTaskEventChildrenNoContext(task, QTASK_EVENT_RUN);
    if (page->eState == COMPUTERSAVEMENU_STATE_UPLOADING) {
        char text[kTextSize];
        std::snprintf(text, sizeof text, "%s:", Config_GetLocalizedString("computer/Uploading"));
        if (page->ptProgressText) Text_SetString(page->ptProgressText, text);
        // Truncated: a progress of 0.375 shows "37%".
        std::snprintf(text, sizeof text, "%d%%", int32_t(page->vProgress * 100.0f));
        if (page->ptPercentText) {
            Text_SetString(page->ptPercentText, text);
            const Text* label = page->ptProgressText;
            if (label) StaticTilemap_SetPos(page->ptPercentText, Trunc(label->fX + float(Text_GetWidth(label))), Trunc(label->fY));
        }
        // Progress grows 0.01 per Run, so roughly a hundred Runs fill it; it is then clamped to 1
        // and completion is requested.
        page->vProgress += 0.01f;
        if (page->vProgress >= 1.0f) {
            page->vProgress = 1.0f;
            page->eRequestedState = COMPUTERSAVEMENU_STATE_COMPLETE;
        }
    }
    if (page->eState == COMPUTERSAVEMENU_STATE_COMPLETE) {
        // With a countdown of N, N Runs count it down and the next one finishes the save into
        // nSlot and leaves the computer.
        if (page->nCountdown < 1) {
            if (QTask* player = Player()) {
                HumanPlayer_FinishSaveToSlot(player, page->nSlot);
                HumanPlayer_QuitComputer(player);
            }
        } else {
            --page->nCountdown;
        }
    }
    // The state changes after this frame's work, so a new state first runs on the next Run.
    if (page->eRequestedState != 0) EnterRequestedState(page);
    return nullptr;
}

void* Delete(QTask* task) {
    ComputerSaveMenu* page = AsPage(task);
    DeleteText(page->ptPercentText);
    DeleteText(page->ptProgressText);
    DeleteText(page->ptBatteryText);
    DeleteText(page->ptOverwriteText);
    DeleteText(page->ptSlashText);
    DeleteText(page->ptHeadingText);
    DeleteText(page->ptTitleText);
    // Only a page that is still the recorded one clears the record.
    if (ComputerSaveMenu_t.ptQTask == page) ComputerSaveMenu_t.ptQTask = nullptr;
    return nullptr;
}

void RegisterText(const Text* text) {
    if (text) Text_Register(text);
}

void* Draw(QTask* task) {
    ComputerSaveMenu* page = AsPage(task);
    const ComputerPageSize s = ComputerPage_GetDisplaySize();
    RegisterText(page->ptTitleText);
    RegisterText(page->ptHeadingText);
    RegisterText(page->ptBatteryText);
    // The question and slash are free texts, shown only in the overwrite state.
    if (page->eState == COMPUTERSAVEMENU_STATE_OVERWRITE) {
        RegisterText(page->ptOverwriteText);
        RegisterText(page->ptSlashText);
    }
    QSprite_RegisterBlankZ(0.0f, 0.0f, s.w, s.h, 0.0f, 0.0f, 0.0f, 0x40040000, -1, 542.48f);
    const float b = page->vBattery;
    const QSpriteRGB gauge[4] = {{128.0f, 128.0f, 0.0f}, {128.0f, 128.0f, 0.0f}, {128.0f, 128.0f * b, 0.0f},
                                 {128.0f, 128.0f * b, 0.0f}};
    const float alphas[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // The gauge is 64 pixels wide and b * 64 high, anchored at the icon's bottom. At b = 0.5 on
    // 480 high it runs from 342 to 374. Its x and y equal the icon's 0.78125 W and 0.6458 H.
    QSprite_RegisterBlank4RGBAZ(500.0f * s.w / 640.0f, 310.0f * s.h / 480.0f + (1.0f - b) * 64.0f, 64.0f, b * 64.0f,
                                gauge, alphas, 522.48f, 0x40040000, -1);
    // The battery icon is drawn only while the computer's resource exists, tinted in colour 1.
    if (const ComputerMenuResource* r = ComputerMenu_GetComputerMenuResource()) {
        const float x = 0.78125f * s.w, y = 0.6458333f * s.h;
        const QSpriteCorners corners{x, y, x + 64.0f, y, x, y + 64.0f, x + 64.0f, y + 64.0f};
        const ComputerMenuColor& c = ComputerMenu_atColor[1];
        QSprite_Register4(&r->tBattery, corners, c.vR, c.vG, c.vB, 0, 0xC0000u, -1);
    }
    if (page->eState == COMPUTERSAVEMENU_STATE_UPLOADING || page->eState == COMPUTERSAVEMENU_STATE_COMPLETE) {
        const float p = page->vProgress;
        const QSpriteRGB bar[4] = {{0.0f, 128.0f * p, 128.0f}, {0.0f, 128.0f, 128.0f}, {0.0f, 128.0f * p, 128.0f},
                                   {0.0f, 128.0f, 128.0f}};
        // The bar's width is p * 420/640 of the display: 210 pixels at p = 0.5 on 640 wide, and 8
        // pixels high on 480.
        QSprite_RegisterBlank4RGBAZ(0.15625f * s.w, 0.7916667f * s.h, s.w * p * 420.0f / 640.0f, 0.016666668f * s.h,
                                    bar, alphas, 522.48f, 0x40040000, -1);
        RegisterText(page->ptProgressText);
        RegisterText(page->ptPercentText);
    }
    // Items are drawn after the page's own texts and shapes.
    QTask_TriggerQTaskEventChildrenNoContext(task, Screen_GetDrawQTaskEvent());
    return nullptr;
}

void* SlotDraw(QTask* task) {
    SaveSlot* slot = AsSlot(task);
    const MenuItem& item = slot->tItem.tMenuItem;
    // Uses the normal colour unless the slot is active and enabled; the date line always matches
    // the main line.
    const int32_t color = !item.isActive || item.isDisabled ? slot->tItem.nColor : slot->tItem.nActiveColor;
    SetColor(slot->tItem.ptText, color);
    SetColor(slot->ptDateText, color);
    RegisterText(slot->tItem.ptText);
    RegisterText(slot->ptDateText);
    return nullptr;
}

void* SlotDelete(QTask* task) {
    DeleteText(AsSlot(task)->ptDateText);
    // The date text is freed here; the base text item's delete handles the rest.
    QTask_TriggerBaseHandlerNoContext(task, ComputerTextItem_GetQTaskType(), QTASK_EVENT_DELETE);
    return nullptr;
}

}  // namespace

SaveSlot* ComputerSaveMenu_NewSaveSlot(QTask* task, int32_t s, int32_t isEnabled) {
    ComputerSaveMenu* page = AsPage(task);
    const QTaskType type = ComputerSaveMenu_t.eSaveSlotQTaskType;
    // Without the slot type or an items container, no slot is made and null is returned.
    if (type == QTASK_TYPE_UNDEFINED || !page->ptMenuItemQTask) return nullptr;
    SaveSlot* slot = AsSlot(QTask_NewFn(page->ptMenuItemQTask, type, nullptr));
    slot->ptDateText = nullptr;
    GameState_CreateSaveFilenameForSlot(slot->zFileName, sizeof slot->zFileName, s);
    char date[kTextSize];
    char info[kTextSize];
    const char* text = info;
    // A slot with readable save strings shows its info and date. Otherwise it shows "Unused" with
    // an empty date and counts as empty.
    if (GameState_GetSaveSlotStrings(slot->zFileName, date, sizeof date, info, sizeof info)) {
        slot->isEmpty = 0;
    } else {
        text = Config_GetLocalizedString("computer/Unused");
        date[0] = 0;
        slot->isEmpty = 1;
    }
    QSprite* font4 = ComputerPage_GetFont("font4.fnt");
    slot->ptDateText = Text_New(font4, 0.0f, 0.0f, date);
    slot->nSlot = s;
    // Slot 0's up and the last slot's down lead to Cancel; the slots between link to their
    // neighbours.
    const int32_t up = s == 0 ? COMPUTERSAVEMENU_ID_CANCEL : ComputerSaveMenu_GetMenuItemIDForSlot(s - 1);
    const int32_t down =
        s == COMPUTERSAVEMENU_SLOTS - 1 ? COMPUTERSAVEMENU_ID_CANCEL : ComputerSaveMenu_GetMenuItemIDForSlot(s + 1);
    float x = 0.0f, y = 0.0f;
    ComputerSaveMenu_CalcSlotCoordinates(&x, &y, s);
    // The enable flag is passed inverted, so isEnabled 0 passes 1.
    ComputerTextItem_Init(&slot->tItem, ComputerSaveMenu_GetMenuItemIDForSlot(s), up, down, up, down, isEnabled ? 0 : 1,
                          x, y, font4, text, 1, 2, ComputerSaveMenu_SlotItemActivateCB);
    const Text* line = slot->tItem.ptText;
    // The date line goes right under the item's text at the same x, or at the slot's coordinates
    // when the item has no text.
    const float lineX = line ? line->fX : x, lineY = line ? line->fY + float(Text_GetHeight(line)) : y;
    StaticTilemap_SetPos(slot->ptDateText, Trunc(lineX), Trunc(lineY));
    return slot;
}

// Slot 2 maps to SLOT0 + 2.
int32_t ComputerSaveMenu_GetMenuItemIDForSlot(int32_t slot) { return slot + COMPUTERSAVEMENU_ID_SLOT0; }

void ComputerSaveMenu_CalcSlotCoordinates(float* x, float* y, int32_t row) {
    const ComputerPageSize s = ComputerPage_GetDisplaySize();
    if (x) *x = 0.15625f * s.w;
    // Rows start at 0.25 H, 0.0729 H apart. On 640 x 480 they start at x 100, row 0 is at y 120,
    // and Cancel's row 5 is at 295.
    if (y) *y = 0.25f * s.h + float(row) * 0.072916664f * s.h;
}

void ComputerSaveMenu_UploadItemActivateCB(MenuItem* item, const MenuItemActivation* r) {
    if (!IsChosen(item, r)) return;
    const ComputerSaveMenu* page = ComputerSaveMenu_t.ptQTask;
    // Upload needs a battery above 0; otherwise an error sound plays and the main menu stays.
    if (page && page->vBattery > 0.0f) {
        ComputerPage_PlaySound("mapcomp_01");
        Request(COMPUTERSAVEMENU_STATE_UPLOAD_SLOT);
    } else {
        ComputerPage_PlaySound("mapcomp_06");
    }
}

void ComputerSaveMenu_DownloadItemActivateCB(MenuItem* item, const MenuItemActivation* r) {
    if (!IsChosen(item, r)) return;
    ComputerPage_PlaySound("mapcomp_01");
    Request(COMPUTERSAVEMENU_STATE_DOWNLOAD_SLOT);
}

void ComputerSaveMenu_CancelItemActivateCB(MenuItem* item, const MenuItemActivation* r) {
    if (!IsChosen(item, r)) return;
    ComputerPage_PlaySound("mapcomp_02");
    Request(COMPUTERSAVEMENU_STATE_MAIN);
}

void ComputerSaveMenu_YesItemActivateCB(MenuItem* item, const MenuItemActivation* r) {
    if (!IsChosen(item, r)) return;
    ComputerPage_PlaySound("mapcomp_01");
    Request(COMPUTERSAVEMENU_STATE_UPLOADING);
}

void ComputerSaveMenu_NoItemActivateCB(MenuItem* item, const MenuItemActivation* r) {
    if (!IsChosen(item, r)) return;
    ComputerPage_PlaySound("mapcomp_02");
    // Declining the overwrite returns to the upload slot list, which BuildSlots rebuilds.
    Request(COMPUTERSAVEMENU_STATE_UPLOAD_SLOT);
}

void ComputerSaveMenu_SlotItemActivateCB(MenuItem* item, const MenuItemActivation* r) {
    if (!IsChosen(item, r)) return;
    ComputerSaveMenu* page = ComputerSaveMenu_t.ptQTask;
    if (!page) return;
    HumanPlayerInput_SetFreezeFire();
    const SaveSlot* slot = reinterpret_cast<const SaveSlot*>(item);
    if (page->eState == COMPUTERSAVEMENU_STATE_UPLOAD_SLOT) {
        ComputerPage_PlaySound("mapcomp_01");
        page->nSlot = slot->nSlot;
        // An empty slot starts uploading at once; a used one asks for an overwrite first.
        Request(slot->isEmpty ? COMPUTERSAVEMENU_STATE_UPLOADING : COMPUTERSAVEMENU_STATE_OVERWRITE);
    } else if (page->eState == COMPUTERSAVEMENU_STATE_DOWNLOAD_SLOT) {
        // Loading from an empty slot is refused with the error sound.
        if (slot->isEmpty) {
            ComputerPage_PlaySound("mapcomp_06");
            return;
        }
        ComputerPage_PlaySound("mapcomp_01");
        if (QTask* player = Player()) {
            // The player loads from the slot and then leaves the computer.
            HumanPlayer_LoadFromSlot(player, slot->nSlot);
            HumanPlayer_QuitComputer(player);
        }
    }
}

void ComputerSaveMenu_Open() {
    ComputerSaveMenuModule& m = ComputerSaveMenu_t;
    m.eQTaskType = ComputerPage_NewQTaskType("ComputerSaveMenu", sizeof(ComputerSaveMenu), Create, Run, Delete, Draw);
    const QTaskEvent draw = Screen_GetDrawQTaskEvent();
    const QTaskType parent = ComputerTextItem_GetQTaskType();
    // Without the text item type no slot type is made, so NewSaveSlot returns null and no slots
    // appear.
    if (parent == QTASK_TYPE_UNDEFINED) return;
    const QTaskType slot = QTask_NewQTaskType("SaveSlot", sizeof(SaveSlot), parent, 0);
    m.eSaveSlotQTaskType = slot;
    QTask_LinkQTaskEventHandlerNoContextFn(slot, QTASK_EVENT_DELETE, SlotDelete);
    if (draw != QTASK_EVENT_NULL) QTask_LinkQTaskEventHandlerNoContextFn(slot, draw, SlotDraw);
}

void ComputerSaveMenu_Close() {
    ComputerSaveMenuModule& m = ComputerSaveMenu_t;
    if (m.eSaveSlotQTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eSaveSlotQTaskType);
    if (m.eQTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eQTaskType);
    // Resetting the module also drops the recorded page.
    m = ComputerSaveMenuModule{};
}

QTaskType ComputerSaveMenu_GetQTaskType() { return ComputerSaveMenu_t.eQTaskType; }
QTaskType ComputerSaveMenu_GetSaveSlotQTaskType() { return ComputerSaveMenu_t.eSaveSlotQTaskType; }
ComputerSaveMenu* ComputerSaveMenu_GetQTask() { return ComputerSaveMenu_t.ptQTask; }

QTask* ComputerSaveMenu_New(QTask* menu) {
    return ComputerPage_NewQTask(menu, ComputerSaveMenu_t.eQTaskType);
}
