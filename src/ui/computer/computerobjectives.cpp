/*
 * Builds and draws the objectives page of the map computer and supplies objective status text used
 * elsewhere. Open registers the page type through the ComputerPage helpers. Create makes the title
 * and, only when the computer is enabled, one button per objective slot, which Draw then moves
 * beside each listed objective. Draw prints each objective's number, status word and text through
 * ComputerObjectives_Print, which wraps words into lines using one shared text record. Status
 * words and the network heads-up strings come from the objectives' complete and failed flags and,
 * in multiplayer, from the local player's team.
 */
#include "ui/computer/computerobjectives.h"

#include <cstdio>
#include <cstring>

#include "humans/human.h"
#include "humans/player/humanplayer.h"
#include "level/configtext.h"
#include "level/gamestate.h"
#include "level/level.h"
#include "level/netgame.h"
#include "multiplayer/netmanagermode.h"
#include "multiplayer/netmission.h"
#include "presentation/fontmanager.h"
#include "presentation/qsprite.h"
#include "presentation/qtilemap.h"
#include "presentation/screen.h"
#include "presentation/statictilemap.h"
#include "ui/computer/computer.h"
#include "ui/computer/computerbuttonitem.h"
#include "ui/computer/computermap.h"
#include "ui/computer/computermenu.h"
#include "ui/computer/computerpage.h"
#include "ui/computer/definecomputerobjective.h"

namespace {

// Undefined until Open, and Close resets it.
QTaskType ComputerObjectives_eQTaskType = QTASK_TYPE_UNDEFINED;
// The printer's one text record: it prints every frame and takes each call's
// font, so a frame allocates nothing. Made on first use, freed at close.
Text* ComputerObjectives_ptPrintText = nullptr;

// Depth of the page's text. ComputerPage_DrawBackground draws the backdrop at 542.48.
constexpr float kDepth = 522.48f;
constexpr int32_t kLineWidth = 400;
// Index 255, the last byte, which is kept for the terminator.
constexpr int32_t kLast = COMPUTEROBJECTIVES_PRINT_BUFFER - 1;

ComputerObjectives* AsPage(QTask* task) { return reinterpret_cast<ComputerObjectives*>(task); }

// Appends at most n characters of src, never past the buffer's last byte.
void AppendCut(char* buffer, int32_t used, const char* src, int32_t n) {
    int32_t i = 0;
    // Precondition: used is at most kLast. Example: used 250 and n 10 copy 5 characters into bytes
    // 250–254 and put the terminator at 255.
    while (i < n && used + i < kLast && src[i]) {
        buffer[used + i] = src[i];
        ++i;
    }
    buffer[used + i] = 0;
}

// An objective that exists and has a text key.
const ComputerObjective* Objective(int32_t i) {
    const ComputerObjective* o = DefineComputerObjective_GetObjective(i);
    // Draw and the status strings skip slots that fail this test.
    return o && o->zTextResource[0] ? o : nullptr;
}

void* Create(QTask* task, void* /*context*/) {
    ComputerObjectives* page = AsPage(task);
    const ComputerPageSize s = ComputerPage_GetDisplaySize();
    // The buttons go into this container, which Create does not keep.
    QTask* container = ComputerMenu_CreateScreenMenuItems(nullptr, nullptr, task, 2);
    page->ptTitle = ComputerPage_NewTitle("computer/OBJECTIVES", s);
    for (ComputerButtonItem*& b : page->aptButton) b = nullptr;
    // Without the map computer the buttons stay null, and Draw does not move them.
    if (!Computer_GetEnabled()) return nullptr;
    const ComputerMenuResource* r = ComputerMenu_GetComputerMenuResource();
    const QSprite* normal = r ? &r->atObjectiveSprite[0] : nullptr;
    const QSprite* active = r ? &r->atObjectiveSprite[1] : nullptr;
    // Button i gets id COMPUTEROBJECTIVES_FIRST_BUTTON_ID + i, which the callback turns back into
    // the objective index. Sprite 0 is the normal look, and sprite 1 serves both active looks.
    for (int32_t i = 0; i < COMPUTEROBJECTIVES_BUTTONS; ++i)
        page->aptButton[i] = ComputerButtonItem_New(container, COMPUTEROBJECTIVES_FIRST_BUTTON_ID + i, 0, 0, 0, 0, 0,
                                                    -34.0f * s.w, 2.0f * s.h, 0, nullptr, "", normal, active, active,
                                                    ComputerObjectives_ButtonItemActivateCB);
    return nullptr;
}

void* Delete(QTask* task) {
    ComputerObjectives* page = AsPage(task);
    ComputerPage_DeleteText(&page->ptTitle);
    return nullptr;
}

void* Draw(QTask* task) {
    ComputerObjectives* page = AsPage(task);
    const ComputerPageSize s = ComputerPage_GetDisplaySize();
    ComputerPage_DrawBackground(page->ptTitle, s);
    const bool hasMap = Computer_GetEnabled() != 0;
    // With the map, the text starts further right to leave room for the buttons. On a 640-wide
    // mode x is 200, and without the map it is 98.
    const int32_t x = int32_t(hasMap ? 0.3125f * s.w : 0.153125f * s.w);
    // On a 480-high mode the list starts at y 58.
    int32_t y = int32_t(0.12083333333333333 * double(s.h));
    QSprite* font3 = ComputerPage_GetFont("font3.fnt");
    QSprite* font4 = ComputerPage_GetFont("font4.fnt");
    for (int32_t i = 0; i < COMPUTEROBJECTIVES_BUTTONS; ++i) {
        const ComputerObjective* o = Objective(i);
        if (!o) continue;
        // The button sits 34 pixels left of the label and 2 pixels below its top.
        if (hasMap && page->aptButton[i]) ComputerButtonItem_SetPos(page->aptButton[i], float(x - 34), float(y + 2));
        char label[COMPUTEROBJECTIVES_PRINT_BUFFER];
        std::snprintf(label, sizeof label, "%s %d: ", Config_GetLocalizedString("OBJECTIVE"), i + 1);
        int32_t color = 4;
        const char* word = ComputerObjectives_GetStatusWord(o, &color);
        // A null word (multiplayer without a local player) ends this frame's drawing here,
        // children included.
        if (!word) return nullptr;
        // The label's returned y is ignored, so the status word follows on the same line, offset
        // by the label's width.
        ComputerObjectives_Print(x, y, kDepth, kLineWidth, 0, label, font3, 3);
        y = ComputerObjectives_Print(x + Font_GetStringWidth(font3, label), y, kDepth, kLineWidth, 0,
                                     Config_GetLocalizedString(word), font3, color);
        // The objective text starts on the line below the status, in font4 with colour 1, and
        // leaves an 8-pixel gap after it.
        y = ComputerObjectives_Print(x, y, kDepth, kLineWidth, 0, Config_GetLocalizedString(o->zTextResource), font4,
                                     1) +
            8;
    }
    // The buttons are drawn after the text.
    QTask_TriggerQTaskEventChildrenNoContext(task, Screen_GetDrawQTaskEvent());
    return nullptr;
}

}  // namespace

int32_t ComputerObjectives_Print(int32_t x, int32_t y, float depth, int32_t lineWidth, int32_t /*height*/,
                                 const char* text, QSprite* font, int32_t color) {
    // The shared record is made with the first call's font. Each call then resets font, alpha and
    // depth, and sets the colour only for a valid index, so an out-of-range index keeps the
    // previous call's colour. Each word is registered separately at the pen position.
    if (!ComputerObjectives_ptPrintText) ComputerObjectives_ptPrintText = Text_New(font, 0.0f, 0.0f, "");
    Text* record = ComputerObjectives_ptPrintText;
    QTilemap_SetSprite(record->ptTilemap, font);
    record->fA = 1.0f;
    StaticTilemap_SetFlags(record, STATICTILEMAP_FLAG_DEPTH, STATICTILEMAP_FLAG_DEPTH);
    StaticTilemap_SetZ(record, depth);
    if (color >= 0 && color < COMPUTERMENU_COLORS)
        StaticTilemap_SetRGB(record, ComputerMenu_atColor[color].vR, ComputerMenu_atColor[color].vG,
                             ComputerMenu_atColor[color].vB);
    char word[COMPUTEROBJECTIVES_PRINT_BUFFER];
    char line[COMPUTEROBJECTIVES_PRINT_BUFFER] = "";
    int32_t lineLength = 0;
    int32_t room = lineWidth;
    int32_t penX = x;
    const char* c = text ? text : "";
    bool isLast = false;
    while (!isLast) {
        // The word runs up to and including the next blank; one longer than
        // the buffer goes on as the next word.
        int32_t n = 0;
        while (c[n] && c[n] != ' ' && n < kLast) ++n;
        // The trailing blank belongs to the word, so the word's width covers the spacing.
        if (c[n] == ' ' && n < kLast) ++n;
        std::memcpy(word, c, size_t(n));
        word[n] = 0;
        c += n;
        // An empty text still runs the loop once, with an empty word.
        isLast = *c == 0;
        const int32_t w = Font_GetStringWidth(font, word);
        // Wrap example with width 400 and words 150 wide: room goes 400, 250, 100. The third word
        // is not below 100, so y drops by the line's height, the pen returns to x and room becomes
        // 250.
        if (w < room) {
            AppendCut(line, lineLength, word, n);
            lineLength = int32_t(std::strlen(line));
            room -= w;
        } else {
            penX = x;
            y += Font_GetStringHeight(font, line);
            AppendCut(line, 0, word, n);
            lineLength = int32_t(std::strlen(line));
            room = lineWidth - w;
        }
        Text_SetString(record, word);
        StaticTilemap_SetPos(record, float(penX), float(y));
        StaticTilemap_SetPri(record, -1);
        Text_Register(record);
        penX += w;
    }
    // Adds the last line's height, so the returned value is the y below the text.
    y += Font_GetStringHeight(font, line);
    Text_SetString(record, "");
    return y;
}

const char* ComputerObjectives_GetStatusWord(const ComputerObjective* o, int32_t* color) {
    // The colour index is 0 for failed, 2 for complete and 4 otherwise, and it is set before the
    // multiplayer check, so even a null return sets it. In multiplayer the failed flag does not
    // pick the word: an incomplete objective reads INCOMPLETE, and a complete one reads COMPLETE
    // for a player on the attacking team and FAILED for the other team.
    const int32_t index = o->isFailed ? 0 : o->isComplete ? 2 : 4;
    if (color) *color = index;
    if (GameState_GetGameMode() == GAME_GAMEMODE_MULTIPLAYER) {
        QTask* player = HumanPlayer_GetQTask();
        if (!player) return nullptr;
        if (!o->isComplete) return "INCOMPLETE";
        return NetMission_GetAttackingTeam() == Human_GetTeam(player) ? "COMPLETE" : "FAILED";
    }
    return o->isFailed ? "FAILED" : o->isComplete ? "COMPLETE" : "INCOMPLETE";
}

void ComputerObjectives_GetStatusStrings(char* current, char* tags, int32_t capacity) {
    if (!current || !tags || capacity <= 0) return;
    // Outside multiplayer, or without a local player, this returns before clearing either buffer.
    if (GameState_GetGameMode() != GAME_GAMEMODE_MULTIPLAYER) return;
    QTask* player = HumanPlayer_GetQTask();
    if (!player) return;
    current[0] = 0;
    tags[0] = 0;
    const int32_t team = Human_GetTeam(player);
    const int32_t mode = NetManager_GetMode();
    const size_t room = size_t(capacity - 1);
    for (int32_t i = 0; i < COMPUTEROBJECTIVES_BUTTONS; ++i) {
        const ComputerObjective* o = Objective(i);
        if (!o) continue;
        // Tags depend on the player's team. A failed objective gives [VAQ] to team 1 and [CON]
        // otherwise. A complete one gives [CON] to any team but 0 and [VAQ] to team 0. Open
        // objectives get [ - ].
        const char* tag = o->isFailed ? (team == 1 ? "[VAQ] " : "[CON] ")
                          : o->isComplete ? (team != 0 ? "[CON] " : "[VAQ] ")
                                          : "[ - ] ";
        const size_t used = std::strlen(tags);
        // room + 1 - used equals capacity minus the bytes already used, so appends stop at
        // capacity - 1 characters.
        std::snprintf(tags + used, room + 1 - used, "%s", tag);
        if (o->isComplete || o->isFailed) continue;
        // The previous slot is read directly, so a slot without a text key still counts as done
        // when its flags say so.
        const ComputerObjective* previous = i > 0 ? DefineComputerObjective_GetObjective(i - 1) : nullptr;
        const bool isOpen = i == 0 || (previous && (previous->isComplete || previous->isFailed));
        // This applies only in play or spawn mode. Each match overwrites current, so the last open
        // objective wins, and current stays empty when none qualifies.
        if (isOpen && (mode == NETMANAGER_MODE_PLAY || mode == NETMANAGER_MODE_SPAWN))
            std::snprintf(current, room + 1, "%s", Config_GetLocalizedString(o->zTextResource));
    }
}

void ComputerObjectives_ButtonItemActivateCB(MenuItem* item, const MenuItemActivation* r) {
    // Acts only on a press of this button. The id gives the objective, and a link id of -1 means
    // no link. Otherwise the map is aimed at the linked level task and menu 1 is requested.
    if (!ComputerPage_PressButton(item, r)) return;
    const ComputerObjective* o = DefineComputerObjective_GetObjective(item->nID - COMPUTEROBJECTIVES_FIRST_BUTTON_ID);
    if (!o || o->nLinkID == -1) return;
    ComputerMap_SetPositionTask(Level_GetQTaskFromLevelQTaskID(o->nLinkID));
    ComputerMenu_RequestMenu(1);
}

void ComputerObjectives_Open() {
    // The page's run handler runs its child items.
    ComputerObjectives_eQTaskType = ComputerPage_NewQTaskType("ComputerObjectives", sizeof(ComputerObjectives), Create,
                                                              ComputerPage_RunItems, Delete, Draw);
}

void ComputerObjectives_Close() {
    // Frees the shared print record first, so a later print makes a new one.
    if (ComputerObjectives_ptPrintText) Text_Delete(ComputerObjectives_ptPrintText);
    ComputerObjectives_ptPrintText = nullptr;
    ComputerPage_DeleteQTaskType(&ComputerObjectives_eQTaskType);
}

QTaskType ComputerObjectives_GetQTaskType() { return ComputerObjectives_eQTaskType; }

QTask* ComputerObjectives_New(QTask* menu) {
    return ComputerPage_NewQTask(menu, ComputerObjectives_eQTaskType);
}
