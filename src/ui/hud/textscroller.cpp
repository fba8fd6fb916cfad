/*
 * Keeps a ring of ten Text objects made at creation. Adding a line overwrites the oldest slot and
 * stamps its expiry tick, each run hides lines past their expiry, and each draw walks the ring
 * from oldest to newest, fading and placing the lines still shown. TextScroller_Add breaks a long
 * text into lines of about seventy characters and hands each one to TextScroller_AddLine.
 * TextScroller_Open must run first, since TextScroller_New answers null until then.
 */
#include "ui/hud/textscroller.h"

#include <cstdio>
#include <cstring>

#include "foundation/ldebug.h"
#include "level/flowclock.h"
#include "level/gamestate.h"
#include "level/input.h"
#include "level/inputport.h"
#include "multiplayer/netmanager.h"
#include "presentation/screen.h"
#include "presentation/statictilemap.h"

namespace {

struct TextScrollerModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
};
TextScrollerModule TextScroller_t;

constexpr int32_t kBriefingMode = 10;
constexpr int32_t kScoresButton = 48;
constexpr float kStartAlpha = 0.1f;

// Rows are the colour codes 0..7 as red, green and blue; TextScroller_SetColour maps any other
// code to row 5, white.
constexpr float kColour[8][3] = {{1.0f, 0.5f, 0.3f}, {1.0f, 0.6f, 0.6f}, {0.0f, 1.0f, 0.0f}, {0.6f, 1.0f, 0.6f},
                                 {0.0f, 0.6f, 1.0f}, {1.0f, 1.0f, 1.0f}, {1.0f, 0.4f, 1.0f}, {1.0f, 1.0f, 0.0f}};

TextScroller* AsScroller(QTask* task) { return reinterpret_cast<TextScroller*>(task); }

void* Create(QTask* task, void* context) {
    TextScroller* s = AsScroller(task);
    const auto* settings = static_cast<const TextScrollerSettings*>(context);
    const TextScrollerSettings none{};
    // Null settings fall back to all-zero ones: zero life ticks and zero shown lines.
    if (!settings) settings = &none;
    s->vX = settings->vX;
    s->vY = settings->vY;
    s->nLifeTicks = settings->nLifeTicks;
    s->nShownLines = settings->nShownLines;
    // Every slot gets its Text here and keeps it until Delete, so later adds only change its
    // string and colour; the placeholder caption is not drawn while isVisible is 0.
    for (int32_t i = 0; i < TEXTSCROLLER_LINES; ++i) {
        char caption[32];
        std::snprintf(caption, sizeof caption, "%d: NOT SET", i);
        TextScrollerLine& line = s->atLine[i];
        line.ptText = Text_New(settings->ptFont, 0.0f, 0.0f, caption);
        StaticTilemap_SetPri(line.ptText, 0);
        Text_SetARGB(line.ptText, 1.0f, 0.0f, 0.0f, 0.0f);
        line.nExpiryTick = 0;
        line.isVisible = 0;
    }
    s->nNextLine = 0;
    return nullptr;
}

void* Run(QTask* task) {
    TextScroller* s = AsScroller(task);
    const int32_t now = FlowClock_GetTicks();
    for (TextScrollerLine& line : s->atLine)
        if (line.isVisible && line.nExpiryTick < now) line.isVisible = 0;
    return nullptr;
}

bool IsScoresHeld() {
    const uint64_t button = Input_GetButtonFromButtonID(kScoresButton);
    return (InputPort_atInputPort[0].tInput.uiCurrent & button) != 0;
}

void* Draw(QTask* task) {
    TextScroller* s = AsScroller(task);
    const int32_t now = FlowClock_GetTicks();
    float y = s->vY;
    // Skipping the first TEXTSCROLLER_LINES - nShownLines slots of the walk drops the oldest
    // lines, so with nShownLines 4 only the four newest can show; holding Scores shows all ten.
    int32_t skip = IsScoresHeld() ? 0 : TEXTSCROLLER_LINES - s->nShownLines;
    // nNextLine is the oldest slot, so the walk runs from oldest to newest, top to bottom.
    int32_t slot = s->nNextLine;
    for (int32_t i = 0; i < TEXTSCROLLER_LINES; ++i) {
        TextScrollerLine& line = s->atLine[slot];
        if (line.isVisible && skip <= 0) {
            TextScroller_SetFade(task, slot, now);
            StaticTilemap_SetPos(line.ptText, float(int32_t(s->vX)), float(int32_t(y)));
            Text_Register(line.ptText);
        }
        // The row advances for hidden and skipped slots too, so each slot keeps a fixed row: with
        // lines of height 10, the newest sits 9 * 11 = 99 pixels below vY.
        y += 1.1f * float(Text_GetHeight(line.ptText));
        --skip;
        slot = (slot + 1) % TEXTSCROLLER_LINES;
    }
    return nullptr;
}

void* Delete(QTask* task) {
    TextScroller* s = AsScroller(task);
    for (TextScrollerLine& line : s->atLine) {
        // Create gave every slot a Text, so a null one here is fatal.
        if (!line.ptText) LDebug_Fatal("Got Task with missing elements");
        Text_Delete(line.ptText);
        line.ptText = nullptr;
    }
    return nullptr;
}

}  // namespace

void TextScroller_Open() {
    const QTaskType t = TextScroller_t.eType =
        QTask_NewQTaskType("TextScroller", sizeof(TextScroller), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, Create);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_RUN, Run);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, Delete);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Screen_GetDrawQTaskEvent(), Draw);
}

void TextScroller_Close() {
    // Resetting the module makes TextScroller_New answer null until the next Open.
    if (TextScroller_t.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(TextScroller_t.eType);
    TextScroller_t = TextScrollerModule{};
}

QTaskType TextScroller_GetQTaskType() { return TextScroller_t.eType; }

QTask* TextScroller_New(QTask* parent, const TextScrollerSettings* settings) {
    if (TextScroller_t.eType == QTASK_TYPE_UNDEFINED) return nullptr;
    // Create only reads the settings, so nothing is written through the cast pointer.
    return QTask_NewFn(parent, TextScroller_t.eType, const_cast<TextScrollerSettings*>(settings));
}

void TextScroller_Add(QTask* scroller, const char* text, int32_t colour) {
    if (!scroller || !text) return;
    const size_t length = std::strlen(text);
    // Texts over TEXTSCROLLER_MAX_TEXT characters are logged and dropped whole, which also bounds
    // the line buffer below.
    if (length > size_t(TEXTSCROLLER_MAX_TEXT)) {
        NetManager_LogMessage("TextScroller_Add: Skipping very long text\n");
        return;
    }
    const char* c = text;
    for (;;) {
        while (*c == ' ') ++c;
        if (!*c) return;
        // The word that reaches the break still joins the line.
        char line[TEXTSCROLLER_MAX_TEXT + TEXTSCROLLER_MAX_TEXT / 2 + 2];
        int32_t used = 0;
        int32_t count = 0;
        // Words join while the count is under 70, and each ends in a blank. With ten-letter words,
        // six give 66 and the seventh brings the count to 77, which closes the line. The buffer
        // holds at most 69 + 1024 + 1 characters plus the terminator.
        while (*c && count < TEXTSCROLLER_BREAK) {
            const char* word = c;
            while (*c && *c != ' ') ++c;
            const int32_t n = int32_t(c - word);
            std::memcpy(line + used, word, size_t(n));
            used += n;
            line[used++] = ' ';
            count += n + 1;
            while (*c == ' ') ++c;
        }
        // A longer line is cut at TEXTSCROLLER_MAX_LINE, and the part cut off is lost because c
        // has already passed it.
        if (used > TEXTSCROLLER_MAX_LINE) used = TEXTSCROLLER_MAX_LINE;
        line[used] = '\0';
        TextScroller_AddLine(scroller, line, colour);
    }
}

void TextScroller_AddLine(QTask* scroller, const char* line, int32_t colour) {
    if (!scroller) return;
    // In a network game no line is added while the network manager's mode is kBriefingMode.
    if (GameState_GetGameMode() == GAME_GAMEMODE_MULTIPLAYER && NetManager_GetMode() == kBriefingMode) return;
    TextScroller* s = AsScroller(scroller);
    TextScrollerLine& slot = s->atLine[s->nNextLine];
    // The slot written is the oldest one, so the eleventh line replaces the first.
    s->nNextLine = (s->nNextLine + 1) % TEXTSCROLLER_LINES;
    char copy[256];
    // The copy cuts the line to 255 characters and turns a null line into an empty one.
    std::snprintf(copy, sizeof copy, "%s", line ? line : "");
    Text_SetString(slot.ptText, copy);
    TextScroller_SetColour(slot.ptText, colour);
    slot.isVisible = 1;
    // Run hides the line nLifeTicks ticks after this add.
    slot.nExpiryTick = FlowClock_GetTicks() + s->nLifeTicks;
}

// An unknown code shows white with a warning rather than stopping the game:
// the codes come from the network and from scripts.
void TextScroller_SetColour(Text* text, int32_t colour) {
    if (colour < 0 || colour > 7) {
        LDebug_Warning("TextScroller: unknown colour code %d, shown white", colour);
        colour = TEXTSCROLLER_COLOUR_WHITE;
    }
    // A null text still gets the warning, but no colour.
    if (text) Text_SetARGB(text, kStartAlpha, kColour[colour][0], kColour[colour][1], kColour[colour][2]);
}

void TextScroller_SetFade(QTask* scroller, int32_t slot, int32_t now) {
    if (!scroller || slot < 0 || slot >= TEXTSCROLLER_LINES) return;
    TextScroller* s = AsScroller(scroller);
    Text* text = s->atLine[slot].ptText;
    if (!text) return;
    // Because nExpiryTick is the add tick plus nLifeTicks, elapsed is the number of ticks since
    // the line was added.
    const int32_t elapsed = s->nLifeTicks - (s->atLine[slot].nExpiryTick - now);
    float alpha = 0.0f;
    if (s->nLifeTicks > 0 && elapsed >= 0 && elapsed <= s->nLifeTicks) {
        const float e = float(elapsed) / float(s->nLifeTicks);
        // The first 5% of the life fades in and the last 20% fades out. With 100 life ticks, 2
        // elapsed gives 0.4 and 90 gives 0.5. Outside 0..life, or with no life, alpha is 0.
        alpha = e < 0.05f ? 20.0f * e : (e > 0.8f ? 1.0f - 5.0f * (e - 0.8f) : 1.0f);
    }
    StaticTilemap_SetFlags(text, STATICTILEMAP_FLAG_ALPHA, STATICTILEMAP_FLAG_ALPHA);
    StaticTilemap_SetA(text, alpha);
}
