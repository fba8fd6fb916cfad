/*
 * Implements a credits widget that types lines out one character at a time, page by page, from the
 * shared line table TypeWriterBox_atLines. UpdateInternalData points the box at that table, makes
 * one text object per font and fills each line's shown string. ChangeLanguage refills those
 * strings, and Close clears them. Run is a tick-driven state machine over the current line, the
 * typed count and a countdown. Draw renders every line from the page start up to the current one,
 * cutting the current line at the typed count and adding a blinking cursor. When an end-of-page
 * marker comes next, the box holds while the page fades out.
 */
#include "ui/widgets/typewriterbox.h"

#include <cstddef>
#include <cstring>

#include "level/configtext.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "presentation/qsprite.h"
#include "presentation/screen.h"
#include "ui/menu/menumanager.h"
#include "ui/menu/menuspace.h"
#include "ui/menu/menutext.h"

// The credits: role headings are localisation keys, names are placeholders.
TypeWriterBoxLine TypeWriterBox_atLines[TYPEWRITERBOX_LINES] = {
    {0, 4, 1, 2, 0, 1, 1, "CREDITS_TITLE_1", nullptr},
    {0, 34, 3, 3, 0, 0, 1, "CREDITS_ROLE_01", nullptr},
    {0, 54, 2, 2, 0, 0, 0, "Placeholder Name 01", nullptr},
    {0, 74, 2, 2, 0, 0, 0, "Placeholder Name 02", nullptr},
    {0, 94, 2, 2, 0, 0, 0, "Placeholder Name 03", nullptr},
    {0, 124, 3, 3, 0, 0, 1, "CREDITS_ROLE_02", nullptr},
    {0, 144, 2, 2, 0, 0, 0, "Placeholder Name 04", nullptr},
    {0, 164, 2, 2, 0, 0, 0, "Placeholder Name 05", nullptr},
    {-100, -1, 2, 2, -1, 0, 0, "", nullptr},
    {0, 4, 1, 2, 0, 1, 1, "CREDITS_TITLE_2", nullptr},
    {0, 34, 3, 3, 0, 0, 1, "CREDITS_ROLE_03", nullptr},
    {0, 54, 2, 2, 0, 0, 0, "Placeholder Name 06", nullptr},
    {0, 74, 2, 2, 0, 0, 0, "Placeholder Name 07", nullptr},
    {0, 94, 2, 2, 0, 0, 0, "Placeholder Name 08", nullptr},
    {0, 124, 3, 3, 0, 0, 1, "CREDITS_ROLE_04", nullptr},
    {0, 144, 2, 2, 0, 0, 0, "Placeholder Name 09", nullptr},
    {0, 164, 2, 2, 0, 0, 0, "Placeholder Name 10", nullptr},
    {0, 184, 2, 2, 0, 0, 0, "Placeholder Name 11", nullptr},
    {-100, -1, 2, 2, -1, 0, 0, "", nullptr},
    {0, 4, 1, 2, 0, 1, 1, "CREDITS_TITLE_3", nullptr},
    {0, 34, 3, 3, 0, 0, 1, "CREDITS_ROLE_05", nullptr},
    {0, 54, 2, 2, 0, 0, 0, "Placeholder Name 12", nullptr},
    {0, 74, 2, 2, 0, 0, 0, "Placeholder Name 13", nullptr},
    {0, 104, 3, 3, 0, 0, 1, "CREDITS_ROLE_06", nullptr},
    {0, 124, 2, 2, 0, 0, 0, "Placeholder Name 14", nullptr},
    {0, 144, 2, 2, 0, 0, 0, "Placeholder Name 15", nullptr},
    {0, 174, 3, 3, 0, 0, 1, "CREDITS_ROLE_07", nullptr},
    {0, 194, 2, 2, 0, 0, 0, "Placeholder Name 16", nullptr},
    {-100, -1, 2, 2, -1, 0, 0, "", nullptr},
    {0, 4, 1, 2, 0, 1, 0, "Placeholder Studio Credits", nullptr},
    {0, 34, 3, 3, 0, 0, 1, "CREDITS_ROLE_08", nullptr},
    {0, 54, 2, 2, 0, 0, 0, "Placeholder Name 17", nullptr},
    {0, 74, 2, 2, 0, 0, 0, "Placeholder Name 18", nullptr},
    {0, 94, 2, 2, 0, 0, 0, "Placeholder Name 19", nullptr},
    {0, 114, 2, 2, 0, 0, 0, "Placeholder Name 20", nullptr},
    {0, 144, 3, 3, 0, 0, 1, "CREDITS_ROLE_09", nullptr},
    {0, 164, 2, 2, 0, 0, 0, "Placeholder Name 21", nullptr},
    {0, 184, 2, 2, 0, 0, 0, "Placeholder Name 22", nullptr},
    {-100, -1, 2, 2, -1, 0, 0, "", nullptr},
    {0, 4, 1, 2, 0, 1, 0, "Additional Placeholder Thanks", nullptr},
    {0, 34, 3, 3, 0, 0, 1, "CREDITS_ROLE_10", nullptr},
    {0, 54, 2, 2, 0, 0, 0, "Placeholder Name 23", nullptr},
    {0, 74, 2, 2, 0, 0, 0, "Placeholder Name 24", nullptr},
    {0, 94, 2, 2, 0, 0, 0, "Placeholder Name 25", nullptr},
    {0, 124, 3, 3, 0, 0, 1, "CREDITS_ROLE_11", nullptr},
    {0, 144, 2, 2, 0, 0, 0, "Placeholder Name 26", nullptr},
    {0, 164, 2, 2, 0, 0, 0, "Placeholder Name 27", nullptr},
    {0, 184, 2, 2, 0, 0, 0, "Placeholder Name 28", nullptr},
    {-100, -1, 2, 2, -1, 0, 0, "", nullptr},
    {0, 4, 3, 3, 0, 1, 1, "CREDITS_ROLE_12", nullptr},
    {0, 24, 2, 2, 0, 0, 0, "Placeholder Name 29", nullptr},
    {0, 44, 2, 2, 0, 0, 0, "Placeholder Name 30", nullptr},
    {0, 64, 2, 2, 0, 0, 0, "Placeholder Name 31", nullptr},
    {0, 94, 3, 3, 0, 0, 1, "CREDITS_ROLE_13", nullptr},
    {0, 114, 2, 2, 0, 0, 0, "Placeholder Name 32", nullptr},
    {0, 134, 2, 2, 0, 0, 0, "Placeholder Name 33", nullptr},
    {0, 164, 3, 3, 0, 0, 1, "CREDITS_ROLE_14", nullptr},
    {0, 184, 2, 2, 0, 0, 0, "Placeholder Name 34", nullptr},
    {0, 204, 2, 2, 0, 0, 0, "Placeholder Name 35", nullptr},
    {-100, -1, 2, 2, -1, 0, 0, "", nullptr},
    {0, 4, 3, 3, 0, 1, 1, "CREDITS_ROLE_15", nullptr},
    {0, 24, 2, 2, 0, 0, 0, "Placeholder Name 36", nullptr},
    {0, 44, 2, 2, 0, 0, 0, "Placeholder Name 37", nullptr},
    {0, 64, 2, 2, 0, 0, 0, "Placeholder Name 38", nullptr},
    {0, 84, 2, 2, 0, 0, 0, "Placeholder Name 39", nullptr},
    {0, 114, 3, 3, 0, 0, 1, "CREDITS_ROLE_16", nullptr},
    {0, 134, 2, 2, 0, 0, 0, "Placeholder Name 40", nullptr},
    {0, 154, 2, 2, 0, 0, 0, "Placeholder Name 41", nullptr},
    {0, 174, 2, 2, 0, 0, 0, "Placeholder Name 42", nullptr},
    {-100, -1, 2, 2, -1, 0, 0, "", nullptr},
    {0, 4, 3, 3, 0, 1, 1, "CREDITS_ROLE_17", nullptr},
    {0, 24, 2, 2, 0, 0, 0, "Placeholder Name 43", nullptr},
    {0, 44, 2, 2, 0, 0, 0, "Placeholder Name 44", nullptr},
    {0, 64, 2, 2, 0, 0, 0, "Placeholder Name 45", nullptr},
    {0, 94, 3, 3, 0, 0, 1, "CREDITS_ROLE_18", nullptr},
    {0, 114, 2, 2, 0, 0, 0, "Placeholder Name 46", nullptr},
    {0, 134, 2, 2, 0, 0, 0, "Placeholder Name 47", nullptr},
    {0, 154, 2, 2, 0, 0, 0, "Placeholder Name 48", nullptr},
    {0, 184, 3, 3, 0, 0, 1, "CREDITS_ROLE_19", nullptr},
    {0, 204, 2, 2, 0, 0, 0, "Placeholder Name 49", nullptr},
    {-100, -1, 2, 2, -1, 0, 0, "", nullptr},
    {0, 4, 3, 3, 0, 1, 1, "CREDITS_ROLE_20", nullptr},
    {0, 24, 2, 2, 0, 0, 0, "Placeholder Name 50", nullptr},
    {0, 44, 2, 2, 0, 0, 0, "Placeholder Name 51", nullptr},
    {0, 74, 3, 3, 0, 0, 1, "CREDITS_ROLE_21", nullptr},
    {0, 94, 2, 2, 0, 0, 0, "Placeholder Name 52", nullptr},
    {0, 114, 2, 2, 0, 0, 0, "Placeholder Name 53", nullptr},
    {0, 144, 3, 3, 0, 0, 1, "CREDITS_ROLE_22", nullptr},
    {0, 164, 2, 2, 0, 0, 0, "Placeholder Name 54", nullptr},
    {0, 184, 2, 2, 0, 0, 0, "Placeholder Name 55", nullptr},
    {-100, -1, 2, 2, -1, 0, 0, "", nullptr},
    {0, 4, 3, 3, 0, 1, 1, "CREDITS_ROLE_23", nullptr},
    {0, 24, 2, 2, 0, 0, 0, "Placeholder Name 56", nullptr},
    {0, 44, 2, 2, 0, 0, 0, "Placeholder Name 57", nullptr},
    {0, 64, 2, 2, 0, 0, 0, "Placeholder Name 58", nullptr},
    {0, 94, 3, 3, 0, 0, 1, "CREDITS_ROLE_24", nullptr},
    {0, 114, 2, 2, 0, 0, 0, "Placeholder Name 59", nullptr},
    {0, 134, 2, 2, 0, 0, 0, "Placeholder Name 60", nullptr},
    {0, 154, 2, 2, 0, 0, 0, "Placeholder Name 61", nullptr},
    {-100, -1, 2, 2, -1, 0, 0, "", nullptr},
    {0, 4, 3, 3, 0, 1, 1, "CREDITS_ROLE_25", nullptr},
    {0, 24, 2, 2, 0, 0, 0, "Placeholder Name 62", nullptr},
    {0, 44, 2, 2, 0, 0, 0, "Placeholder Name 63", nullptr},
    {0, 64, 2, 2, 0, 0, 0, "Placeholder Name 64", nullptr},
    {0, 94, 3, 3, 0, 0, 1, "CREDITS_ROLE_26", nullptr},
    {0, 114, 2, 2, 0, 0, 0, "Placeholder Name 65", nullptr},
    {0, 134, 2, 2, 0, 0, 0, "Placeholder Name 66", nullptr},
    {0, 164, 3, 3, 0, 0, 1, "CREDITS_ROLE_27", nullptr},
    {0, 184, 2, 2, 0, 0, 0, "Placeholder Name 67", nullptr},
    {-100, -1, 2, 2, -1, 0, 0, "", nullptr},
    {0, 4, 3, 3, 0, 1, 1, "CREDITS_ROLE_28", nullptr},
    {0, 28, 2, 2, 0, 0, 0, "Placeholder Name 68", nullptr},
    {0, 48, 2, 2, 0, 0, 0, "Placeholder Name 69", nullptr},
    {0, 78, 3, 3, 0, 0, 1, "CREDITS_ROLE_29", nullptr},
    {0, 98, 2, 2, 0, 0, 0, "Placeholder Name 70", nullptr},
    {0, 118, 2, 2, 0, 0, 0, "Placeholder Name 71", nullptr},
    {-100, -1, 2, 2, -1, 0, 0, "", nullptr},
};

namespace {

constexpr uint32_t TYPEWRITERBOX_RENDER_FLAGS = 0x80000;
// After each step, Run resets the countdown to this value and decrements it on the following
// ticks, so 3 gives one step every 4 ticks.
constexpr int32_t TYPEWRITERBOX_STEP = 3;  // a character every 4 ticks
// Number of ticks an end-of-page marker is held. The fade in TypeWriterBox_Shade covers the last
// 32 of them.
constexpr int32_t TYPEWRITERBOX_PAGE_HOLD = 253;
// Ticks InitData waits before the first character appears.
constexpr int32_t TYPEWRITERBOX_START_DELAY = 16;
// Size of DrawLine's copy buffer, so longer lines are cut to 255 bytes.
constexpr int32_t TYPEWRITERBOX_TEXT_SIZE = 256;
// Entry count of the colour table, used to bound colour indices in TypeWriterBox_Shade.
constexpr int32_t TYPEWRITERBOX_COLOURS =
    static_cast<int32_t>(sizeof MenuText_atTextColour / sizeof MenuText_atTextColour[0]);
// Indexed by a line's nFont. UpdateInternalData makes one text object per name.
const char* const TYPEWRITERBOX_FONT_NAMES[TYPEWRITERBOX_FONTS] = {"font1.fnt", "font2.fnt", "font3.fnt",
                                                                    "font4.fnt"};

// State shared by every typewriter box: its task type and parameter list.
struct TypeWriterBoxModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
};
TypeWriterBoxModule TypeWriterBox_t;

TypeWriterBox* AsBox(QTask* task) { return reinterpret_cast<TypeWriterBox*>(task); }

// Falls back from the localised string to the key and then to an empty string, so strlen in Run
// and the copy in DrawLine never see null.
const char* Shown(const TypeWriterBoxLine& l) { return l.zShown ? l.zShown : (l.zText ? l.zText : ""); }

// Frees each per-font text and nulls its slot, so it can run again from UpdateInternalData or
// Delete.
void DeleteTexts(TypeWriterBox* b) {
    for (Text*& t : b->aptText) {
        Text_Delete(t);
        t = nullptr;
    }
}

// Fills each line's zShown in the shared table, so every box using the table sees the same
// strings. Unlocalised lines show their text as it is. Localised ones are looked up either for the
// manager's active game language or through Config_GetLocalizedString.
void Localise(TypeWriterBox* b, bool isForLanguage) {
    const int32_t language = isForLanguage ? MenuManager_GetActiveGameLanguage(b->tWindow.ptMenuManager) : 0;
    for (int32_t i = 0; i < b->nLineCount; ++i) {
        TypeWriterBoxLine& l = b->ptLines[i];
        if (!l.isLocalised)
            l.zShown = l.zText;
        else if (isForLanguage)
            l.zShown = Config_GetLocalizedStringForLanguage(l.zText, language, 1);
        else
            l.zShown = Config_GetLocalizedString(l.zText);
    }
}

// Leaves the box without lines or texts until UpdateInternalData runs, with all typing state at
// zero and a centred 100 by 100 window.
void* Create(QTask* task, void* context) {
    MenuWindow_TriggerBaseHandler(task, QTASK_EVENT_CREATE, context);
    TypeWriterBox* b = AsBox(task);
    MenuWindow& w = b->tWindow;
    b->isSymbolsRegistered = 0;
    b->ptLines = nullptr;
    b->nLineCount = 0;
    b->nCurrentLine = b->nPageStart = b->nTyped = b->nCountdown = b->nTicks = b->isPageFading = 0;
    for (Text*& t : b->aptText) t = nullptr;
    w.nWidth = 100;
    w.nHeight = 100;
    w.eAlignmentMode = MENUWINDOW_ALIGN_CENTRE;
    w.eVerticalAlignmentMode = MENUWINDOW_ALIGN_CENTRE;
    return nullptr;
}

void* Delete(QTask* task) {
    DeleteTexts(AsBox(task));
    return nullptr;
}

void* GetParameterList(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = TypeWriterBox_t.ptParameterList;
    return nullptr;
}

// Always attaches the whole shared table, then rebuilds the per-font texts with empty strings. A
// font the manager lacks leaves its slot null, and DrawLine skips lines in that font. Without a
// manager, no texts are made and the shown strings are left as they were.
void* UpdateInternalData(QTask* task, void* context) {
    TypeWriterBox* b = AsBox(task);
    b->ptLines = TypeWriterBox_atLines;
    b->nLineCount = TYPEWRITERBOX_LINES;
    DeleteTexts(b);
    if (QTask* manager = b->tWindow.ptMenuManager) {
        for (int32_t i = 0; i < TYPEWRITERBOX_FONTS; ++i)
            if (QSprite* font = MenuManager_GetFont(manager, TYPEWRITERBOX_FONT_NAMES[i]))
                b->aptText[i] = Text_New(font, 0.0f, 0.0f, "");
        Localise(b, false);
    }
    return MenuWindow_TriggerBaseHandler(task, ParameterList_GetUpdateInternalDataQTaskEvent(), context);
}

// The base handler runs first, then the shown strings are refreshed for the active game language.
void* ChangeLanguage(QTask* task) {
    TypeWriterBox* b = AsBox(task);
    MenuWindow_TriggerBaseHandler(task, MenuWindow_GetChangeLanguageEvent(), nullptr);
    if (b->tWindow.ptMenuManager) Localise(b, true);
    return nullptr;
}

// Restarts the credits from the first line after the start delay, with the cursor phase and the
// page fade reset.
void* InitData(QTask* task) {
    TypeWriterBox* b = AsBox(task);
    MenuWindow_TriggerBaseHandler(task, MenuWindow_GetInitDataEvent(), nullptr);
    b->nTyped = b->nCurrentLine = b->nPageStart = 0;
    b->nCountdown = TYPEWRITERBOX_START_DELAY;
    b->nTicks = 0;
    b->isPageFading = 0;
    return nullptr;
}

void* ChangeData(QTask* task) { return MenuWindow_TriggerBaseHandler(task, MenuWindow_GetChangeDataEvent(), nullptr); }

// Each tick either counts down or takes one step. A step types one more character of the current
// line. Once the line is fully typed, Run moves to the next line, wrapping to the start of the
// table, and waits nDelay plus the step before typing it. If that next line is an end-of-page
// marker, the box instead waits TYPEWRITERBOX_PAGE_HOLD ticks with fading on.
void* Run(QTask* task) {
    TypeWriterBox* b = AsBox(task);
    if (b->nCountdown > 0) {
        --b->nCountdown;
    } else if (b->ptLines && b->nLineCount > 0) {
        b->nCountdown = TYPEWRITERBOX_STEP;
        // Fading lasts only through the hold countdown, because the next step clears it.
        b->isPageFading = 0;
        // The length is read again at each step from the shown string, so a line with nothing to
        // show moves on at its first step.
        const int32_t length = static_cast<int32_t>(std::strlen(Shown(b->ptLines[b->nCurrentLine])));
        if (b->nTyped >= length) {
            const int32_t next = (b->nCurrentLine + 1) % b->nLineCount;
            const TypeWriterBoxLine& l = b->ptLines[next];
            if (l.nDelay == TYPEWRITERBOX_END_OF_PAGE) {
                b->nCountdown = TYPEWRITERBOX_PAGE_HOLD;
                b->isPageFading = 1;
            } else {
                b->nCountdown = l.nDelay + TYPEWRITERBOX_STEP;
            }
            b->nCurrentLine = next;
            b->nTyped = 0;
            // Moving nPageStart here makes Draw begin the new page at this line, so the lines
            // before it are no longer drawn.
            if (l.isPageStart) b->nPageStart = next;
        } else {
            ++b->nTyped;
        }
    }
    // nTicks drives the cursor blink in DrawLine.
    ++b->nTicks;
    MenuWindow_TriggerBaseHandler(task, QTASK_EVENT_RUN, nullptr);
    // The manager's demo-mode timer is reset on every tick this box runs.
    if (b->tWindow.ptMenuManager) MenuManager_ResetDemoModeTimer(b->tWindow.ptMenuManager);
    return nullptr;
}

// Draws one line at the box's position. Hidden lines, fonts out of range and fonts without a text
// object are skipped. The current line is cut to nTyped characters, so with Hello and nTyped at 3,
// Hel is drawn with the cursor after it.
void DrawLine(TypeWriterBox* b, int32_t index, float a) {
    const TypeWriterBoxLine& l = b->ptLines[index];
    if (l.nY == TYPEWRITERBOX_HIDDEN || l.nFont < 0 || l.nFont >= TYPEWRITERBOX_FONTS) return;
    Text* text = b->aptText[l.nFont];
    if (!text) return;
    const MenuWindow& w = b->tWindow;
    const bool isCurrent = index == b->nCurrentLine;
    char shown[TYPEWRITERBOX_TEXT_SIZE];
    std::strncpy(shown, Shown(l), sizeof shown - 1);
    shown[sizeof shown - 1] = '\0';
    // An nTyped below the buffer size cuts the copy short. Larger values leave the full copy,
    // which already ends at 255 bytes.
    if (isCurrent && b->nTyped < static_cast<int32_t>(sizeof shown)) shown[b->nTyped] = '\0';
    if (l.isLocalised)
        Text_SetString(text, shown);
    else
        Text_SetStringISO8559_1(text, shown);
    float c[4];
    TypeWriterBox_Shade(l.nColour, a, b->isPageFading, b->nCountdown, c);
    // The text's size, measured after the string is set, drives both the line's placement and the
    // cursor's size.
    const int32_t width = Text_GetWidth(text), height = Text_GetHeight(text);
    // x comes from TypeWriterBox_PlaceX, measured from the box's left edge. y is the line's own nY
    // below the top of the box.
    const float x = static_cast<float>(w.nXPos + TypeWriterBox_PlaceX(l.nX, w.nWidth, width));
    const float y = static_cast<float>(w.nYPos + l.nY);
    StaticTilemap_SetFlags(text, TYPEWRITERBOX_RENDER_FLAGS, TYPEWRITERBOX_RENDER_FLAGS);
    Text_SetARGB(text, c[3], c[0], c[1], c[2]);
    StaticTilemap_SetPos(text, x, y);
    Text_Register(text);
    // Bit 3 of nTicks flips every 8 ticks, so the cursor shows for 8 ticks and hides for 8. It is
    // a block three quarters as wide as the text is tall (12 wide for a height of 16), placed just
    // after the typed text.
    if (isCurrent && (b->nTicks & 8))
        QSprite_RegisterBlankAZ(x + static_cast<float>(width), y, static_cast<float>(3 * height / 4),
                                static_cast<float>(height), c[0], c[1], c[2], c[3], 1.0f, TYPEWRITERBOX_RENDER_FLAGS,
                                0);
}

void* Draw(QTask* task) {
    TypeWriterBox* b = AsBox(task);
    const float a = MenuManager_GetFadeAlpha(b->tWindow.ptMenuManager);
    if (b->ptLines && b->nLineCount > 0) {
        // From the page start up to the current line, wrapping round the table.
        int32_t i = b->nPageStart;
        // The loop runs at most nLineCount times, so each line is drawn at most once even if the
        // current line is never reached from the page start.
        for (int32_t n = 0; n < b->nLineCount; ++n) {
            DrawLine(b, i, a);
            if (i == b->nCurrentLine) break;
            i = (i + 1) % b->nLineCount;
        }
    }
    // The base draw runs after the lines and before the border.
    MenuWindow_TriggerBaseHandler(task, Screen_GetDrawQTaskEvent(), nullptr);
    MenuWindow_DrawBorder(task, 0.5f, a, 0);
    return nullptr;
}

// Only width and height are editable, clamped to 0 to 640 and 0 to 480 and saved. They are given
// as MenuWindow offsets within the box.
void BuildParameterList() {
    const uint8_t saved = PARAMETERLIST_FLAG_SAVED;
    const int32_t i32 = Level_GetParameterTypeint32();
    ParameterList* l = ParameterList_New(2);
    l = ParameterList_AddParameterMinMax(l, offsetof(MenuWindow, nWidth), i32, "Width", saved, 0, 640);
    l = ParameterList_AddParameterMinMax(l, offsetof(MenuWindow, nHeight), i32, "Height", saved, 0, 480);
    TypeWriterBox_t.ptParameterList = l;
}

}  // namespace

// Must run before any typewriter box is made. It registers the type with its handlers, then builds
// the shared parameter list.
void TypeWriterBox_Open() {
    TypeWriterBox_t.eType = MenuWindow_NewType("TypeWriterBox", sizeof(TypeWriterBox),
        {.pfCreate = Create, .pfRun = Run, .pfDraw = Draw, .pfDelete = Delete,
         .pfGetParameterList = GetParameterList, .pfUpdateInternalData = UpdateInternalData, .pfInitData = InitData,
         .pfChangeData = ChangeData, .pfChangeLanguage = ChangeLanguage,
         .pfRegisterSymbols = MenuWindow_MarkSymbolsRegistered<TypeWriterBox>,
         .pfRemoveSymbols = MenuWindow_MarkSymbolsRemoved<TypeWriterBox>});
    BuildParameterList();
}

// Resets the module so a later Open starts fresh, and also clears the shown strings in the table.
void TypeWriterBox_Close() {
    ParameterList_Delete(TypeWriterBox_t.ptParameterList);
    if (TypeWriterBox_t.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(TypeWriterBox_t.eType);
    TypeWriterBox_t = TypeWriterBoxModule{};
    // The shown texts belong to the language tables, which may close next.
    for (TypeWriterBoxLine& l : TypeWriterBox_atLines) l.zShown = nullptr;
}

QTaskType TypeWriterBox_GetQTaskType() { return TypeWriterBox_t.eType; }

// A positive placement is an offset from the left edge plus an 8-unit margin. A negative one
// right-aligns the text inside an 8-unit margin, moved left by the placement. Zero centres the
// text. For a box 100 wide and text 30 wide, 10 gives 18, -4 gives 58 and 0 gives 35.
int32_t TypeWriterBox_PlaceX(int32_t placement, int32_t boxWidth, int32_t textWidth) {
    if (placement > 0) return placement + 8;
    if (placement < 0) return boxWidth - 8 + placement - textWidth;
    return (boxWidth - textWidth) >> 1;
}

// Starts from the line's table colour, falling back to entry 0 for an index out of range, at the
// given alpha. While a page fades, alpha falls linearly over the last 16 countdown ticks, and each
// channel moves toward 128 over the last 32. At countdown 24, a channel of 255 becomes 191.5 with
// full alpha. At countdown 8, every channel is 128 and alpha is halved.
void TypeWriterBox_Shade(int32_t colour, float alpha, int32_t isPageFading, int32_t countdown, float out[4]) {
    const MenuTextColour& c = MenuText_atTextColour[colour >= 0 && colour < TYPEWRITERBOX_COLOURS ? colour : 0];
    out[0] = c.fRed;
    out[1] = c.fGreen;
    out[2] = c.fBlue;
    out[3] = alpha;
    if (!isPageFading) return;
    if (countdown < 16) out[3] = alpha * static_cast<float>(countdown) / 16.0f;
    if (countdown < 32) {
        const float f = static_cast<float>(countdown > 16 ? countdown - 16 : 0) / 16.0f;
        for (int32_t i = 0; i < 3; ++i) out[i] = (out[i] - 128.0f) * f + 128.0f;
    }
}
