/*
 * Builds and draws a three-column table that compares one mission's achieved results with the
 * requirements of the next rank up, as a task type registered by MissionScoreScreen_Open.
 * MissionScoreScreen_New packs its arguments into a ScoreCreateContext and creates the task.
 * Create copies the flags and rectangle, loads both fonts, then calls BuildTable, which asks the
 * installed MissionScoreLink for the rank and requirements and turns every cell into a Text, and
 * then Layout, which positions those texts and records the extent. Draw registers the box, texts
 * and rules each frame, Run deletes the task on the close key, and Delete frees what Create made.
 * The link and the task type are module state shared by every table.
 */
#include "ui/screens/missionscorescreen.h"

#include <cmath>
#include <cstdio>

#include "foundation/inputdevice.h"
#include "foundation/lstring.h"
#include "level/configtext.h"
#include "level/missionstats.h"
#include "presentation/display.h"
#include "presentation/fontmanager.h"
#include "presentation/qsprite.h"
#include "presentation/screen.h"
#include "presentation/statictilemap.h"

namespace {

// Bound given to every String_sprintf and String_Copy into a cell or the title buffer.
constexpr int32_t SCORE_CELL_SIZE = 256;
constexpr float SCORE_COLUMN_GAP = 30.0f;
constexpr float SCORE_TITLE_GAP = 16.0f;
constexpr float SCORE_TITLE_EXTRA = 7.0f;
constexpr float SCORE_RULE_GAP = 2.0f;
constexpr float SCORE_RULE_SKIP = 3.0f;
// stats->nTime is counted in these ticks, while time requirements are treated as seconds and
// multiplied by this to compare.
constexpr int32_t SCORE_TICKS_PER_SECOND = 30;
// Space deletes the table unless the key with code 544 is held as well.
constexpr int32_t SCORE_CLOSE_KEY = 32;
constexpr int32_t SCORE_HOLD_KEY = 544;

// Rows 1 to 4 and the rank item each rates.
constexpr int32_t kRowItem[MISSIONSCORESCREEN_ROWS] = {-1, 0, 1, 3, 4, -1};
// Each label is localised through Config_GetLocalizedString when its row is filled.
constexpr const char* kLabel[MISSIONSCORESCREEN_ROWS] = {"Category", "Time To Complete Mission", "Times Spotted",
                                                          "Health", "Accuracy", "Rank"};

// The neutral rank clears every met flag and answers -1, so BuildTable aims at rank 0. With
// NoRequirement every rated row is then off, leaving only the header and an "Unranked" rank row.
int32_t NoRank(const void*, const MissionStats*, int32_t* met) {
    if (met)
        for (int32_t i = 0; i < MISSIONSCORESCREEN_ITEMS; ++i) met[i] = 0;
    return -1;
}
const char* Unranked(int32_t, int32_t) { return "Unranked"; }
float NoRequirement(const void*, int32_t, int32_t) { return -1.0f; }
void NoStoredStats(MissionScore_StatsFn, void*) {}
int32_t NoStats(int32_t, const MissionStats**, const void**) { return 0; }

// Installed at start and whenever a null link is installed, so ptLink is never null and BuildTable
// calls through it without checks.
constexpr MissionScoreLink kNeutralLink{NoRank, Unranked, NoRequirement, NoStoredStats, NoStats};

struct MissionScoreScreenModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    const MissionScoreLink* ptLink = &kNeutralLink;
};
MissionScoreScreenModule MissionScoreScreen_t;

struct ScoreCreateContext {
    const MissionStats* ptStats;
    const void* ptSettings;
    int32_t nFlags;
    float fX, fY, fWidth, fHeight;
    const char* zTitleFont;
    const char* zTableFont;
};

// The task header is the struct's first member, so the task pointer is the table's address. This
// only holds for tasks of this type, which IsScore checks for the public getters.
MissionScoreScreen* AsScore(QTask* task) { return reinterpret_cast<MissionScoreScreen*>(task); }

// False for null, for any task of another type, and while the type is unregistered.
bool IsScore(const QTask* task) {
    return task && MissionScoreScreen_t.eType != QTASK_TYPE_UNDEFINED && task->nType == MissionScoreScreen_t.eType;
}

QSprite* LoadFont(const char* name) {
    QSprite* font = Font_Load(name);
    if (!font) FontManager_DeleteFontByName(name);  // the failed load's reference
    return font;
}

bool IsKeyHeld(int32_t code) {
    // A code past the key table is never held.
    return code >= 0 && code < KEYBOARD_NUM_KEY_CODES && (Keyboard_tKeyboard.abyKey[code] & KEYBOARD_KEY_DOWN) != 0;
}

// lround rounds halves away from zero: 2.5 gives 3 and 12.49 gives 12.
int32_t Round(float value) { return static_cast<int32_t>(std::lround(value)); }

// Hours are not wrapped. 111750 ticks are 3725 seconds and show as 1:02:05, while 3600000 ticks
// (120000 s) show as 33:20:00.
void FormatTime(char* out, int32_t ticks) {
    const int32_t seconds = ticks / SCORE_TICKS_PER_SECOND;
    String_sprintf(out, SCORE_CELL_SIZE, "%d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

// The three cells of one row.
void FillRow(int32_t row, const MissionStats* stats, const void* settings, int32_t target,
             char cells[MISSIONSCORESCREEN_COLUMNS][SCORE_CELL_SIZE]) {
    const MissionScoreLink* link = MissionScoreScreen_t.ptLink;
    // Only the header label, row 0, is printed without a trailing colon.
    String_sprintf(cells[0], SCORE_CELL_SIZE, row == 0 ? "%s" : "%s:", Config_GetLocalizedString(kLabel[row]));
    // Both value cells start empty, and the rank row and rows without a target keep them that way.
    cells[1][0] = cells[2][0] = '\0';
    const int32_t item = kRowItem[row];
    // need is the target rank's requirement for this row's item. With no target (-1) or an unrated
    // row it stays 0, and the checks below leave the target cell empty.
    const float need = target >= 0 && item >= 0 ? link->pfGetRequirement(settings, target, item) : 0.0f;
    switch (row) {
        case 0:
            // Localised words are shown as they are, never used as formats.
            String_Copy(cells[1], SCORE_CELL_SIZE, Config_GetLocalizedString("Achieved"));
            if (target >= 0) String_Copy(cells[2], SCORE_CELL_SIZE, Config_GetLocalizedString("Target"));
            break;
        case 1:
            FormatTime(cells[1], stats->nTime);
            // A need of 60.5 seconds becomes Round(1815.0) = 1815 ticks, which shows as 0:01:00.
            if (target >= 0) FormatTime(cells[2], Round(need * static_cast<float>(SCORE_TICKS_PER_SECOND)));
            break;
        case 2:
            String_sprintf(cells[1], SCORE_CELL_SIZE, "%i", stats->nSpotted);
            if (target >= 0) String_sprintf(cells[2], SCORE_CELL_SIZE, "%i", Round(need));
            break;
        case 3:
            String_sprintf(cells[1], SCORE_CELL_SIZE, "%i%%", stats->nHealth);
            if (target >= 0) String_sprintf(cells[2], SCORE_CELL_SIZE, "%i%%", Round(need));
            break;
        case 4:
            // With no shots there is no ratio to show, and this branch also keeps the division
            // below from dividing by zero.
            if (stats->nShots == 0) {
                String_Copy(cells[1], SCORE_CELL_SIZE, Config_GetLocalizedString("Not Available"));
            } else {
                // The product is taken in 64 bits so hits times 100 cannot overflow. 7 hits of 9
                // shots give 700 / 9 = 77%, and any result above 100 is shown as 100%.
                const uint64_t percent = static_cast<uint64_t>(static_cast<uint32_t>(stats->nHits)) * 100u /
                                         static_cast<uint32_t>(stats->nShots);
                String_sprintf(cells[1], SCORE_CELL_SIZE, "%i%%", static_cast<int32_t>(percent > 100 ? 100 : percent));
            }
            if (target >= 0) String_sprintf(cells[2], SCORE_CELL_SIZE, "%i%%", Round(need));
            break;
        default:
            break;
    }
}

void BuildTable(MissionScoreScreen* s, const MissionStats* stats, const void* settings) {
    const MissionScoreLink* link = MissionScoreScreen_t.ptLink;
    // Zeroed first, so items a rank function leaves unwritten count as not met.
    int32_t met[MISSIONSCORESCREEN_ITEMS] = {};
    const int32_t rank = link->pfGetRank(settings, stats, met);
    // The target is the rank above the one reached: rank -1 aims at 0, 0 at 1, and 1 at 2. The top
    // rank 2 gives -1, which leaves every target cell empty.
    const int32_t target = rank < MISSIONSCORESCREEN_RANKS - 1 ? (rank < 0 ? 0 : rank + 1) : -1;
    for (int32_t row = 0; row < MISSIONSCORESCREEN_ROWS; ++row) {
        char cells[MISSIONSCORESCREEN_COLUMNS][SCORE_CELL_SIZE];
        const int32_t item = kRowItem[row];
        // A row is off when its rank-0 requirement is negative. Its three cells become empty
        // texts, so every slot of aaptTable is still filled for Layout, Draw and Delete.
        const bool isOff = item >= 0 && link->pfGetRequirement(settings, 0, item) < 0.0f;
        if (isOff) {
            for (auto& cell : cells) cell[0] = '\0';
        } else if (row == MISSIONSCORESCREEN_ROWS - 1) {
            FillRow(row, stats, settings, target, cells);
            String_Copy(cells[1], SCORE_CELL_SIZE,
                        Config_GetLocalizedString(link->pfGetRankDesc(rank, stats->eGameDifficulty)));
        } else {
            FillRow(row, stats, settings, target, cells);
        }
        for (int32_t column = 0; column < MISSIONSCORESCREEN_COLUMNS; ++column) {
            Text* t = Text_New(s->ptTableFont, 0.0f, 0.0f, cells[column]);
            // An achieved cell of a rated item whose met flag is clear is drawn red (128, 0, 0),
            // and every other cell grey 128. The header and rank rows have no item, so they are
            // never red.
            const bool isMissed = column == 1 && item >= 0 && !met[item];
            StaticTilemap_SetRGB(t, 128.0f, isMissed ? 0.0f : 128.0f, isMissed ? 0.0f : 128.0f);
            s->aaptTable[column][row] = t;
        }
    }
}

void Layout(MissionScoreScreen* s, bool isGivenRect) {
    // Each column is as wide as its widest cell. The third column measures 0 when all its cells
    // are empty, and then it takes neither room nor gap.
    float widths[MISSIONSCORESCREEN_COLUMNS] = {};
    for (int32_t c = 0; c < MISSIONSCORESCREEN_COLUMNS; ++c)
        for (int32_t r = 0; r < MISSIONSCORESCREEN_ROWS; ++r) {
            const float w = static_cast<float>(Text_GetWidth(s->aaptTable[c][r]));
            if (w > widths[c]) widths[c] = w;
        }
    const float rowHeight = static_cast<float>(Font_GetStringHeight(s->ptTableFont, "A"));
    const float titleHeight = static_cast<float>(Text_GetHeight(s->ptTitle));
    const float titleWidth = static_cast<float>(Text_GetWidth(s->ptTitle));
    // Used only to centre the table vertically: the title, three row heights and, when the title
    // shows, one more row plus both title gaps.
    float height = titleHeight + 3.0f * rowHeight;
    if (s->isDrawTitle) height += rowHeight + SCORE_TITLE_GAP + SCORE_TITLE_EXTRA;
    float width = widths[0] + SCORE_COLUMN_GAP + widths[1];
    if (widths[2] > 0.0f) width += widths[2] + SCORE_COLUMN_GAP;
    float top, titleX, x0, x1;
    // With USE_RECT, fX and fY are the top-left, the title is centred in the given width, and the
    // first column starts 5 units in. x1 is measured from fX, not from x0. Otherwise fX and fY are
    // the table's centre.
    if (isGivenRect) {
        top = s->fY;
        titleX = s->fX + s->fWidth / 2.0f - titleWidth / 2.0f;
        x0 = s->fX + 5.0f;
        x1 = s->fX + widths[0] + SCORE_COLUMN_GAP;
    } else {
        top = s->fY - height / 2.0f;
        titleX = s->fX - titleWidth / 2.0f;
        x0 = s->fX - width / 2.0f;
        x1 = x0 + widths[0] + SCORE_COLUMN_GAP;
    }
    const float x2 = x1 + widths[1] + SCORE_COLUMN_GAP;
    const float columnX[MISSIONSCORESCREEN_COLUMNS] = {x0, x1, x2};
    StaticTilemap_SetPos(s->ptTitle, std::round(titleX), std::round(top));
    // The header row starts one row height plus the title gap below the title, or at the top when
    // no title is drawn.
    float y = top + (s->isDrawTitle ? rowHeight + SCORE_TITLE_GAP : 0.0f);
    int32_t line = 0;
    for (int32_t r = 0; r < MISSIONSCORESCREEN_ROWS; ++r) {
        for (int32_t c = 0; c < MISSIONSCORESCREEN_COLUMNS; ++c)
            StaticTilemap_SetPos(s->aaptTable[c][r], std::round(columnX[c]), std::round(y));
        // After the header and accuracy rows a rule is placed 2 below the row, and the rows after
        // it move down 3. Exactly two rows qualify, matching the two entries of anLineX.
        if (r == 0 || r == 4) {
            s->anLineX[line] = static_cast<int32_t>(std::round(x0));
            s->anLineY[line] = static_cast<int32_t>(std::round(y + rowHeight + SCORE_RULE_GAP));
            s->anLineWidth[line] = static_cast<int32_t>(std::round(width));
            ++line;
            y += SCORE_RULE_SKIP;
        }
        y += rowHeight;
    }
    s->fExtentWidth = width;
    // The extent is the area Draw fills. With a title and a rowHeight of 20 it is 36 + 6*20 + 2*3
    // = 162.
    s->fExtentHeight = y - top;
    // The left edge is whichever starts further left, the title or the first column, so a wide
    // title stays inside the box.
    s->fLeft = std::round(titleX < x0 ? titleX : x0);
    s->fTop = std::round(top);
}

void* Create(QTask* task, void* context) {
    const auto* c = static_cast<const ScoreCreateContext*>(context);
    MissionScoreScreen* s = AsScore(task);
    const bool isGivenRect = (c->nFlags & MISSIONSCORESCREEN_FLAG_USE_RECT) != 0;
    // A set flag bit switches a feature off, so flags 0 gives a centred table with its own render
    // context, box and title.
    s->isOwnRenderContext = (c->nFlags & MISSIONSCORESCREEN_FLAG_NO_CONTEXT) == 0;
    s->isDrawBox = (c->nFlags & MISSIONSCORESCREEN_FLAG_NO_BOX) == 0;
    s->isDrawTitle = (c->nFlags & MISSIONSCORESCREEN_FLAG_NO_TITLE) == 0;
    const float displayWidth = static_cast<float>(Display_GetActiveMode()->nWidth);
    const float displayHeight = static_cast<float>(Display_GetActiveMode()->nHeight);
    if (isGivenRect) {
        s->fX = c->fX;
        s->fY = c->fY;
        s->fWidth = c->fWidth;
        s->fHeight = c->fHeight;
    } else {
        // Default rectangle: on a 640x480 mode the width is 640, the height 204 and the centre
        // (320, 216).
        s->fWidth = displayWidth;
        s->fHeight = displayHeight * 0.5f - 36.0f;
        s->fX = displayWidth * 0.5f;
        s->fY = displayHeight * 0.45f;
    }
    s->tRenderContext = RenderContext{};
    // One render context clipped to the whole display. Draw activates it only when the table owns
    // it, but it is always allocated here and always freed in Delete.
    RenderContext_Alloc(&s->tRenderContext, 1);
    const RenderRect whole{0.0f, 0.0f, displayWidth, displayHeight};
    RenderContext_SetClippingRect(&s->tRenderContext, &whole);
    // Fonts are loaded before any Text is made with them; LoadFont returns null when a load fails.
    s->ptTableFont = LoadFont(c->zTableFont);
    s->ptTitleFont = LoadFont(c->zTitleFont);
    char title[SCORE_CELL_SIZE];
    // Without a title an empty Text is still made, so Layout, Draw and Delete use ptTitle with no
    // check.
    String_Copy(title, sizeof title, s->isDrawTitle ? Config_GetLocalizedString("Mission Stats") : "");
    String_ToUpper(title);
    s->ptTitle = Text_New(s->ptTitleFont, 0.0f, 0.0f, title);
    StaticTilemap_SetZ(s->ptTitle, 0.5f);
    StaticTilemap_SetFlags(s->ptTitle, STATICTILEMAP_FLAG_DEPTH, STATICTILEMAP_FLAG_DEPTH);
    // Layout measures the built texts, so BuildTable must run first.
    BuildTable(s, c->ptStats, c->ptSettings);
    Layout(s, isGivenRect);
    return nullptr;
}

void* Run(QTask* task) {
    if (IsKeyHeld(SCORE_CLOSE_KEY) && !IsKeyHeld(SCORE_HOLD_KEY)) QTask_Delete(task);
    return nullptr;
}

void Rule(float x, float y, float width) {
    QSprite_RegisterLine(x, y, 0.0f, x + width, y, 0.0f, 64.0f, 64.0f, 64.0f, 64.0f, 64.0f, 64.0f, 1.0f, 1.0f, 0, 0);
}

void* Draw(QTask* task) {
    MissionScoreScreen* s = AsScore(task);
    // When the table owns its context, everything below is registered into it and the active
    // context is invalidated at the end. With NO_CONTEXT the caller's active context receives it
    // all.
    if (s->isOwnRenderContext) RenderContext_SetActiveRenderContext(&s->tRenderContext, 1);
    const float bx = s->fLeft, by = s->fTop, bw = s->fExtentWidth, bh = s->fExtentHeight;
    if (s->isDrawBox) {
        // Background gradient: the first two corners are blue at alpha 0.5 and the last two a
        // duller blue at 0.3.
        const QSpriteRGB colours[4] = {{64, 64, 128}, {64, 64, 128}, {64, 64, 75}, {64, 64, 75}};
        const float alphas[4] = {0.5f, 0.5f, 0.3f, 0.3f};
        QSprite_RegisterBlank4RGBAZ(bx, by, bw, bh, colours, alphas, 1.0f, STATICTILEMAP_FLAG_ALPHA, 0);
    }
    for (auto& column : s->aaptTable)
        for (Text* t : column) Text_Register(t);
    Text_Register(s->ptTitle);
    // The two rules under the header and accuracy rows are drawn only together with the title.
    if (s->isDrawTitle)
        for (int32_t i = 0; i < 2; ++i)
            Rule(static_cast<float>(s->anLineX[i]), static_cast<float>(s->anLineY[i]),
                 static_cast<float>(s->anLineWidth[i]));
    if (s->isDrawBox) {
        // A one-unit frame on all four sides, plus a full-width line at a tenth of the box height.
        const float edges[5][4] = {{bx, by, bw, 1.0f},
                                   {bx, by + bh - 1.0f, bw, 1.0f},
                                   {bx, by, 1.0f, bh},
                                   {bx + bw - 1.0f, by, 1.0f, bh},
                                   {bx, by + 0.1f * bh, bw, 1.0f}};
        for (const auto& e : edges)
            QSprite_RegisterBlankA(e[0], e[1], e[2], e[3], 64.0f, 64.0f, 128.0f, 0.99f, STATICTILEMAP_FLAG_ALPHA, 0);
    }
    if (s->isOwnRenderContext) RenderContext_InvalidateActiveRenderContext();
    return nullptr;
}

void* Delete(QTask* task) {
    MissionScoreScreen* s = AsScore(task);
    // Frees everything Create made, deleting the texts before the fonts they were built with and
    // nulling each pointer.
    RenderContext_DeAlloc(&s->tRenderContext);
    for (auto& column : s->aaptTable)
        for (Text*& t : column) {
            Text_Delete(t);
            t = nullptr;
        }
    Text_Delete(s->ptTitle);
    s->ptTitle = nullptr;
    Font_Delete(s->ptTitleFont);
    Font_Delete(s->ptTableFont);
    s->ptTitleFont = s->ptTableFont = nullptr;
    return nullptr;
}

}  // namespace

void MissionScoreScreen_InstallLink(const MissionScoreLink* link) {
    MissionScoreScreen_t.ptLink = link ? link : &kNeutralLink;
}

const MissionScoreLink* MissionScoreScreen_GetLink() { return MissionScoreScreen_t.ptLink; }

void MissionScoreScreen_Open() {
    // Create is linked with a context, so it receives the ScoreCreateContext passed to
    // QTask_NewFn; the other handlers take none.
    const QTaskType t = MissionScoreScreen_t.eType =
        QTask_NewQTaskType("MissionScoreScreen", sizeof(MissionScoreScreen), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, Create);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_RUN, Run);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, Delete);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Screen_GetDrawQTaskEvent(), Draw);
}

void MissionScoreScreen_Close() {
    // Only the type is dropped; the installed link stays, so a later Open uses it again.
    if (MissionScoreScreen_t.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(MissionScoreScreen_t.eType);
    MissionScoreScreen_t.eType = QTASK_TYPE_UNDEFINED;
}

QTaskType MissionScoreScreen_GetQTaskType() { return MissionScoreScreen_t.eType; }

QTask* MissionScoreScreen_New(QTask* parent, const MissionStats* statistics, const void* settings, int32_t flags,
                              int32_t x, int32_t y, int32_t width, int32_t height, const char* titleFont,
                              const char* tableFont) {
    // Either one missing leaves nothing to rate.
    if (!statistics || !settings || MissionScoreScreen_t.eType == QTASK_TYPE_UNDEFINED) return nullptr;
    // The context is a local that lives only while QTask_NewFn runs, so Create copies what it
    // needs out of it and keeps no pointer to it.
    ScoreCreateContext context{statistics,
                               settings,
                               flags,
                               static_cast<float>(x),
                               static_cast<float>(y),
                               static_cast<float>(width),
                               static_cast<float>(height),
                               titleFont,
                               tableFont};
    return QTask_NewFn(parent, MissionScoreScreen_t.eType, &context);
}

void MissionScoreScreen_GetSize(QTask* screen, float* width, float* height) {
    if (!IsScore(screen)) return;
    if (width) *width = AsScore(screen)->fExtentWidth;
    if (height) *height = AsScore(screen)->fExtentHeight;
}

void MissionScoreScreen_GetPos(QTask* screen, float* x, float* y) {
    if (!IsScore(screen)) return;
    if (x) *x = AsScore(screen)->fLeft;
    if (y) *y = AsScore(screen)->fTop;
}
