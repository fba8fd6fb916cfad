/*
 * Keeps a task with 24 message boxes that shows status messages, which are StatusMessage tasks.
 * RegisterMessage claims the lowest free box for a message, copies its current piece of text,
 * picks its icon and sizes the box. Each unpaused tick, Run opens a box, types its text one
 * character every second tick and counts held ticks; when the hold is over it sets the message's
 * isFinishedPrinting. Draw stacks the other boxes down the left edge below the status screen's
 * weapon name, and shows only the newest cut-scene message, as a subtitle. Open must run before
 * New, and the other entry points reject tasks while the module is closed.
 */
#include "ui/hud/statusmessagescreen.h"

#include <cstdio>
#include <cstring>

#include "foundation/memory.h"
#include "foundation/qreference.h"
#include "foundation/resource.h"
#include "level/gamestate.h"
#include "presentation/display.h"
#include "presentation/fontmanager.h"
#include "presentation/qsprite.h"
#include "presentation/screen.h"
#include "presentation/statictilemap.h"
#include "presentation/uilink.h"
#include "script/symbol.h"
#include "ui/computer/computerlog.h"
#include "ui/hud/statusmessage.h"
#include "ui/hud/statusscreen.h"
#include "ui/menu/gamescreen.h"
#include "ui/menu/menumanager.h"

namespace {

// Module-wide state: the registered task type, UNDEFINED while the module is closed, and the
// loaded message resource.
struct StatusMessageScreenModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    void* ptResource = nullptr;
};
StatusMessageScreenModule StatusMessageScreen_t;

// Loaded by LoadResource and flushed by FreeResource; nothing else in this file reads it.
constexpr char kResource[] = "LANGUAGE:messages.res";
constexpr char kClearFunction[] = "StatusMessageScreen_ClearMessages";
// A box opens over kOpenTicks ticks: the first kOpenHeightTicks grow its height and the rest grow
// its width (see Run).
constexpr int32_t kOpenHeightTicks = 2;
constexpr int32_t kOpenTicks = 9;
// Box width, counted in widths of the letter A in the box font.
constexpr float kBoxChars = 40.0f;

StatusMessageScreen* AsScreen(QTask* task) { return reinterpret_cast<StatusMessageScreen*>(task); }

// Callers hand tasks on through doors: a task of another type has no boxes.
bool IsScreen(const QTask* screen) {
    // Also comparing against UNDEFINED rejects every task while the module is closed, because the
    // stored type is then UNDEFINED as well.
    return screen && screen->nType == StatusMessageScreen_t.eType && screen->nType != QTASK_TYPE_UNDEFINED;
}

// Null for a task of another type or a slot outside 0 to 23. Each entry point that takes a slot
// goes through here.
MessageBox* Slot(QTask* screen, int32_t slot) {
    if (!IsScreen(screen) || slot < 0 || slot >= STATUSMESSAGESCREEN_BOXES) return nullptr;
    return &AsScreen(screen)->atMessageBox[slot];
}

// Callers test the result for null before they use it.
StatusMessage* MessageOf(const MessageBox* box) {
    return reinterpret_cast<StatusMessage*>(QReference_GetQTask(box->ptMessage));
}

// The in-game menu of the game screen above the status screen.
QTask* InGameMenu(QTask* screen) {
    // Goes up two levels, to the screen's parent and then to that parent's parent, which must be a
    // game screen.
    QTask* status = screen ? screen->ptParent : nullptr;
    QTask* game = status ? status->ptParent : nullptr;
    if (!game || game->nType != GameScreen_GetQTaskType()) return nullptr;
    return GameScreen_GetInGameMenu(game);
}

QSprite* MenuFont(QTask* screen, bool isCutscene) {
    QTask* menu = InGameMenu(screen);
    // Cut-scene messages use font4.fnt and the others font1.fnt. Without an in-game menu this is
    // null, and CharWidth and CharHeight then give 0.
    return menu ? MenuManager_GetFont(menu, isCutscene ? "font4.fnt" : "font1.fnt") : nullptr;
}

float CharWidth(const QSprite* font) { return font ? float(Font_GetStringWidth(font, "A")) : 0.0f; }
float CharHeight(const QSprite* font) { return font ? float(Font_GetStringHeight(font, "A")) : 0.0f; }

void DeleteLines(MessageBox* box) {
    for (Text*& line : box->aptLine) {
        if (line) Text_Delete(line);
        line = nullptr;
    }
}

// A box that isn't in use is left as it is. A used box drops its message reference and frees its
// three texts.
void Remove(MessageBox* box) {
    if (!box->isUsed) return;
    if (box->ptMessage) QTask_DeleteQTaskRef(box->ptMessage);
    box->ptMessage = nullptr;
    box->isUsed = 0;
    DeleteLines(box);
}

void* Create(QTask* task, void*) {
    // Every box starts unused with zeroed fields, and the computer log is emptied as well.
    for (MessageBox& box : AsScreen(task)->atMessageBox) box = MessageBox{};
    ComputerLog_ClearLog();
    return nullptr;
}

void* Delete(QTask* task) {
    StatusMessageScreen_RemoveAllMessages(task);
    return nullptr;
}

void* Run(QTask* task) {
    // While the game is paused no box ages, so typing and the hold count both stop.
    if (GameState_IsPaused()) return nullptr;
    const float displayWidth = float(Display_GetActiveMode()->nWidth);
    for (int32_t i = 0; i < STATUSMESSAGESCREEN_BOXES; ++i) {
        MessageBox& box = AsScreen(task)->atMessageBox[i];
        StatusMessage* message = box.isUsed ? MessageOf(&box) : nullptr;
        if (!message) continue;
        if (message->isCutscene) {
            // A cut-scene box is laid out only once, on its first tick, at nearly the full display
            // width. Its nCursor is already at the end of the text.
            if (box.nAge == 0) StatusMessageScreen_FormatMessageText(task, i, 0.96875f * displayWidth);
            ++box.nHoldTicks;
        } else if (box.nAge < kOpenHeightTicks) {
            // Ages 0 and 1 raise vMorphY to 1.0 in two steps of 0.5.
            box.vMorphY += 0.5f;
        } else if (box.nAge < kOpenTicks) {
            // Ages 2 to 8 raise vMorphX to 1.0 in seven steps of 1/7.
            box.vMorphX += 1.0f / 7.0f;
        } else if (!box.azText[box.nCursor]) {
            ++box.nHoldTicks;
        } else if (box.nAge & 1) {
            ++box.nCursor;
            StatusMessageScreen_FormatMessageText(task, i, box.vWidth - 6.0f);
        }
        // With STATUSMESSAGESCREEN_HOLD at 30 this happens on the 31st held tick. The flag stays
        // set until the message is registered again.
        if (box.nHoldTicks > STATUSMESSAGESCREEN_HOLD) message->isFinishedPrinting = 1;
        ++box.nAge;
    }
    return nullptr;
}

void DrawLines(MessageBox& box, float x, float y, bool isBlue) {
    // Lines stack downward, each by its own text height. Only boxes get the blue tint; subtitles
    // keep the text's own colour.
    for (Text* line : box.aptLine) {
        if (!line) continue;
        StaticTilemap_SetPos(line, float(int32_t(x)), float(int32_t(y)));
        if (isBlue) StaticTilemap_SetRGB(line, 51.2f, 76.8f, 128.0f);
        Text_Register(line);
        y += float(Text_GetHeight(line));
    }
}

void DrawBox(MessageBox& box, float x, float y) {
    float textX = x;
    if (box.ptIcon) {
        // The icon is drawn only once the box has fully opened, but its width moves the text right
        // from age 0.
        if (box.nAge > kOpenTicks) QSprite_Register(box.ptIcon, x, y, 128.0f, 128.0f, 128.0f, 0, 0, 0);
        textX += float(QSprite_GetWidth(box.ptIcon));
    }
    DrawLines(box, textX + 3.0f, y + 2.0f, true);
    // Both rectangles grow out from the box centre by the morph factors. The box therefore gains
    // height at zero width first, and then widens.
    const float cx = x + box.vWidth / 2.0f, cy = y + box.vHeight / 2.0f;
    const float hx = box.vWidth / 2.0f * box.vMorphX, hy = box.vHeight / 2.0f * box.vMorphY;
    QSprite_RegisterBlankAZ(cx - hx, cy - hy, 2.0f * hx, 2.0f * hy, 0.0f, 0.0f, 0.0f, 0.33f, 0.0f,
                            STATICTILEMAP_FLAG_ALPHA, 0);
    // Integer division makes q 1 only at age 0 (ages 1 to 9 give 0), so the grey layer's alpha
    // starts at 0.75 and then stays at 0.15.
    const int32_t q = (kOpenTicks - box.nAge) / kOpenTicks;
    const float grey = q > 0 ? 0.6f * float(q) + 0.15f : 0.15f;
    QSprite_RegisterBlankAZ(cx - hx, cy - hy, 2.0f * hx, 2.0f * hy, 51.2f, 51.2f, 51.2f, grey, 0.0f,
                            STATICTILEMAP_FLAG_ALPHA, 0);
    // Five points, with the last repeating the first, close the outline around the centre.
    const float outline[10] = {-hx, -hy, hx, -hy, hx, hy, -hx, hy, -hx, -hy};
    QSprite_RegisterLineMesh(outline, 5, cx, cy, 0.0f, 65.28f, 80.64f, 125.44f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0, 0);
}

void* Draw(QTask* task) {
    const auto* status = reinterpret_cast<const StatusScreen*>(StatusScreen_GetStatusScreen());
    const float nameHeight =
        status && status->ptWeaponNameText ? float(Text_GetHeight(status->ptWeaponNameText)) : 0.0f;
    const float x = 5.0f;
    // Boxes start below the status screen's weapon name area, at three name heights plus 76.
    float y = 3.0f * nameHeight + 76.0f;
    MessageBox* cutscene = nullptr;
    int32_t cutsceneTick = 0;
    for (MessageBox& box : AsScreen(task)->atMessageBox) {
        if (!box.isUsed) continue;
        if (const StatusMessage* message = MessageOf(&box)) {
            if (!message->isCutscene)
                DrawBox(box, x, y);
            else if (!cutscene || message->nTickSent > cutsceneTick) {
                cutscene = &box;
                cutsceneTick = message->nTickSent;
            }
        }
        // Every used box moves y down, cut-scene boxes included, so slot order fixes where each
        // box sits.
        y += box.vHeight + 5.0f;
    }
    if (cutscene) {
        const DisplayMode* mode = Display_GetActiveMode();
        // The subtitle is placed 1/64 of the width in from the left and about 86% of the way down.
        DrawLines(*cutscene, float(mode->nWidth) / 64.0f, 0.8645833f * float(mode->nHeight), false);
    }
    return nullptr;
}

// Script call that clears every box of the status screen's message screen. It returns 1 even when
// there is no status screen.
ScriptValue ClearMessages(ScriptContext, ScriptArgs*) {
    if (const auto* status = reinterpret_cast<const StatusScreen*>(StatusScreen_GetStatusScreen()))
        StatusMessageScreen_RemoveAllMessages(status->ptStatusMessageScreen);
    return ScriptValue_Int(1);
}

}  // namespace

void StatusMessageScreen_Open() {
    // The type is stored before the handlers are linked, so IsScreen accepts tasks of this type
    // from then on.
    const QTaskType t = StatusMessageScreen_t.eType =
        QTask_NewQTaskType("StatusMessageScreen", sizeof(StatusMessageScreen), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, Create);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_RUN, Run);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, Delete);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Screen_GetDrawQTaskEvent(), Draw);
    Script_RegisterIntFunction(kClearFunction, ClearMessages, 0, 0);
}

void StatusMessageScreen_Close() {
    Script_RemoveSymbol(kClearFunction);
    // The type is reset to UNDEFINED, and from then on New, IsScreen and every slot lookup refuse
    // to work.
    if (StatusMessageScreen_t.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(StatusMessageScreen_t.eType);
    StatusMessageScreen_t.eType = QTASK_TYPE_UNDEFINED;
}

QTaskType StatusMessageScreen_GetQTaskType() { return StatusMessageScreen_t.eType; }

QTask* StatusMessageScreen_New(QTask* parent) {
    if (StatusMessageScreen_t.eType == QTASK_TYPE_UNDEFINED) return nullptr;
    // The screen is created under allocation state 1, the same state RegisterMessage uses for the
    // box texts.
    Mem_PushAllocationState(1);
    QTask* screen = QTask_NewFn(parent, StatusMessageScreen_t.eType, nullptr);
    Mem_PopAllocationState();
    return screen;
}

int32_t StatusMessageScreen_RegisterMessage(QTask* screen, QTask* task) {
    // Returns -1 for a task that isn't a screen, for a null task, or when all 24 boxes are in use.
    // Otherwise the lowest free box is taken.
    if (!IsScreen(screen) || !task) return -1;
    MessageBox* box = nullptr;
    for (MessageBox& b : AsScreen(screen)->atMessageBox)
        if (!b.isUsed) {
            box = &b;
            break;
        }
    if (!box) return -1;
    auto* message = reinterpret_cast<StatusMessage*>(task);
    box->isUsed = 1;
    box->ptMessage = QTask_NewQTaskRef(task);
    box->nAge = box->nHoldTicks = 0;
    box->vMorphX = box->vMorphY = 0.0f;
    // Clearing the flag lets Run set it again when this showing is finished.
    message->isFinishedPrinting = 0;
    box->ptIcon = nullptr;
    const auto* status = reinterpret_cast<const StatusScreen*>(StatusScreen_GetStatusScreen());
    if (status && message->zSprite[0]) {
        const char* const* names = StatusScreen_GetMessageIconNameArray();
        // The icon is the status screen icon whose name matches zSprite. With duplicate names the
        // last match wins; an empty name or no match leaves no icon.
        for (int32_t i = 0; i < STATUSSCREEN_MESSAGE_ICONS; ++i)
            if (std::strncmp(names[i], message->zSprite, sizeof message->zSprite) == 0) box->ptIcon = &status->atQSpriteMessageIcon[i];
    }
    QSprite* font = MenuFont(screen, message->isCutscene != 0);
    Mem_PushAllocationState(1);
    // Three texts are made even when the font is null; Remove frees them.
    for (Text*& line : box->aptLine) line = Text_New(font, 0.0f, 0.0f, "");
    Mem_PopAllocationState();
    // The height fits three text lines plus 4, or the icon if that is taller.
    const float least = 3.0f * CharHeight(font) + 4.0f;
    const float icon = box->ptIcon ? float(QSprite_GetHeight(box->ptIcon)) : 0.0f;
    box->vHeight = icon > least ? icon : least;
    box->vWidth = kBoxChars * CharWidth(font);
    box->azText[0] = '\0';
    if (message->pzText) {
        // The text is cut at 4095 characters. Only messages that aren't cut-scenes go into the
        // computer log.
        std::snprintf(box->azText, sizeof box->azText, "%s", message->pzText);
        if (!message->isCutscene) ComputerLog_RegisterLog(box->azText);
    }
    // A cut-scene text is shown whole at once; any other text is typed from its start by Run.
    box->nCursor = message->isCutscene ? int32_t(std::strlen(box->azText)) : 0;
    return int32_t(box - AsScreen(screen)->atMessageBox);
}

void StatusMessageScreen_RemoveMessage(QTask* screen, int32_t slot) {
    if (MessageBox* box = Slot(screen, slot)) Remove(box);
}

void StatusMessageScreen_RemoveAllMessages(QTask* screen) {
    if (!IsScreen(screen)) return;
    for (MessageBox& box : AsScreen(screen)->atMessageBox) Remove(&box);
}

QTask* StatusMessageScreen_GetStatusMessage(QTask* screen, int32_t slot) {
    const MessageBox* box = Slot(screen, slot);
    return box ? QReference_GetQTask(box->ptMessage) : nullptr;
}

QSprite* StatusMessageScreen_GetFont(QTask* screen, int32_t slot) {
    const MessageBox* box = Slot(screen, slot);
    const StatusMessage* message = box ? MessageOf(box) : nullptr;
    return message ? MenuFont(screen, message->isCutscene != 0) : nullptr;
}

// Uses the non-cut-scene font and is 5 wider than a box's vWidth.
float StatusMessageScreen_GetBoxWidth(QTask* screen) { return kBoxChars * CharWidth(MenuFont(screen, false)) + 5.0f; }

// A break due with no blank since the line began breaks at that character, so
// that a word wider than the box still lays out within the line limit.
int32_t StatusMessageScreen_LayoutText(const QSprite* font, const char* text, int32_t n, float width,
                                       int32_t start[STATUSMESSAGESCREEN_MAX_LINES],
                                       int32_t end[STATUSMESSAGESCREEN_MAX_LINES]) {
    // Example: "ab cd" with "ab c" as wide as the limit. At i=4 the blank at index 2 ends the line
    // [0,2), and the layout restarts at 3.
    int32_t lines = 0;
    int32_t lineStart = 0, lastBlank = -1, i = 0;
    char part[STATUSMESSAGESCREEN_TEXT];
    // The clamp keeps every part, and the terminator, inside the local buffer.
    if (n >= STATUSMESSAGESCREEN_TEXT) n = STATUSMESSAGESCREEN_TEXT - 1;
    while (i < n && lines < STATUSMESSAGESCREEN_MAX_LINES) {
        // part is the text from the line start up to, but not including, i. When it reaches the
        // width, the break falls before i.
        std::memcpy(part, text + lineStart, size_t(i - lineStart));
        part[i - lineStart] = '\0';
        const float w = font ? float(Font_GetStringWidth(font, part)) : 0.0f;
        const bool isFeed = text[i] == '\n';
        if (w >= width || isFeed) {
            int32_t stop, next;
            // A blank on the line takes priority over a line feed, so a feed after a too-wide line
            // is handled on the next line.
            if (lastBlank >= lineStart) {
                stop = lastBlank;
                next = lastBlank + 1;
            } else if (isFeed) {
                stop = i;
                next = i + 1;
            } else if (i > lineStart) {
                stop = next = i;
            } else {
                // When even the empty part is too wide (width 0 or less), one character is still
                // taken so the loop moves forward.
                stop = next = i + 1;
            }
            start[lines] = lineStart;
            end[lines] = stop;
            ++lines;
            lineStart = i = next;
            lastBlank = -1;
            continue;
        }
        if (text[i] == ' ') lastBlank = i;
        ++i;
    }
    // Text that is left over becomes the last line if the line limit allows it.
    if (lines < STATUSMESSAGESCREEN_MAX_LINES && lineStart < n) {
        start[lines] = lineStart;
        end[lines] = n;
        ++lines;
    }
    return lines;
}

void StatusMessageScreen_FormatMessageText(QTask* screen, int32_t slot, float width) {
    MessageBox* box = Slot(screen, slot);
    if (!box) return;
    // The texts are emptied first so that a shorter layout leaves no old lines behind.
    for (Text* line : box->aptLine) Text_SetString(line, "");
    int32_t start[STATUSMESSAGESCREEN_MAX_LINES], end[STATUSMESSAGESCREEN_MAX_LINES];
    const int32_t lines = StatusMessageScreen_LayoutText(StatusMessageScreen_GetFont(screen, slot), box->azText,
                                                         box->nCursor, width, start, end);
    const int32_t first = lines > STATUSMESSAGESCREEN_LINES ? lines - STATUSMESSAGESCREEN_LINES : 0;
    char part[STATUSMESSAGESCREEN_TEXT];
    for (int32_t k = first; k < lines; ++k) {
        const int32_t length = end[k] - start[k];
        std::memcpy(part, box->azText + start[k], size_t(length));
        part[length] = '\0';
        Text_SetString(box->aptLine[k - first], part);
    }
}

void StatusMessageScreen_LoadResource() {
    // Loads only once; later calls keep the first resource.
    if (!StatusMessageScreen_t.ptResource) StatusMessageScreen_t.ptResource = Resource_Load(kResource, nullptr);
}

void StatusMessageScreen_FreeResource() {
    // The pointer is cleared in every case, so a later load reads the resource again.
    if (StatusMessageScreen_t.ptResource) Resource_Flush(StatusMessageScreen_t.ptResource);
    StatusMessageScreen_t.ptResource = nullptr;
}
