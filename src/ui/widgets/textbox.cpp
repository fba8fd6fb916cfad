/*
 * Implements the text box menu widget, which shows one of its collected text entries, localised
 * and word-wrapped inside the window. During InitData the collect script runs while this box is
 * the module's active box, so its calls to TextBox_AddItem append entries here; the previous
 * active box is restored afterwards. Each entry's shown string is then looked up by localisation.
 * Each Run evaluates the active script and selects the entry whose key matches. Draw prints the
 * selected entry through TextBox_Print, which uses TextBox_Wrap to break the text into words and
 * registers each word through one shared Text object at its wrapped position.
 */
#include "ui/widgets/textbox.h"

#include <cstddef>
#include <cstring>

#include "foundation/lstring.h"
#include "level/configtext.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "presentation/fontmanager.h"
#include "presentation/screen.h"
#include "ui/menu/menumanager.h"
#include "ui/menu/menuspace.h"

namespace {

constexpr uint32_t TEXTBOX_RENDER_FLAGS = 0x80000;

struct TextBoxModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
    // The box whose collect script is running; TextBox_AddItem writes only into it, and it is null
    // outside a collect run.
    TextBox* ptActive = nullptr;
};
TextBoxModule TextBox_t;

TextBox* AsBox(QTask* task) { return reinterpret_cast<TextBox*>(task); }

// Bytes of a copy of at most limit bytes of s that does not end inside a
// UTF-8 sequence.
size_t CutLength(const char* s, size_t length, size_t limit) {
    if (length <= limit) return length;
    size_t n = limit;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    return n > 0 ? n : limit;
}

// size must be at least 1; the result is always terminated and holds at most size - 1 bytes.
void CopyCut(char* out, size_t size, const char* s, size_t length) {
    const size_t n = CutLength(s, length, size - 1);
    std::memcpy(out, s, n);
    out[n] = '\0';
}

void DeleteText(TextBox* b) {
    Text_Delete(b->ptText);
    b->ptText = nullptr;
}

void* Create(QTask* task, void* context) {
    MenuWindow_TriggerBaseHandler(task, QTASK_EVENT_CREATE, context);
    TextBox* b = AsBox(task);
    MenuWindow& w = b->tWindow;
    b->zFont[0] = '\0';
    b->ptText = nullptr;
    b->ptFont = nullptr;
    std::memset(b->atEntry, 0, sizeof b->atEntry);
    b->nActiveIndex = 0;
    b->nEntryCount = 0;
    Level_InitLevelExpression(&b->tCollectScript);
    Level_InitLevelExpression(&b->tActiveScript);
    w.nXPos = 300;
    w.nYPos = 230;
    w.nWidth = 128;
    w.nHeight = 128;
    w.eAlignmentMode = MENUWINDOW_ALIGN_CENTRE;
    w.eVerticalAlignmentMode = MENUWINDOW_ALIGN_CENTRE;
    return nullptr;
}

void* Delete(QTask* task) {
    TextBox* b = AsBox(task);
    // Clears the module's pointer if this box is being deleted during its own collect run, so
    // AddItem cannot write into the freed box.
    if (TextBox_t.ptActive == b) TextBox_t.ptActive = nullptr;
    b->nEntryCount = 0;
    DeleteText(b);
    Level_DeinitLevelExpression(&b->tCollectScript);
    Level_DeinitLevelExpression(&b->tActiveScript);
    return nullptr;
}

void* GetParameterList(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = TextBox_t.ptParameterList;
    return nullptr;
}

void* UpdateInternalData(QTask* task, void* context) {
    TextBox* b = AsBox(task);
    Level_CompileLevelExpression(&b->tCollectScript, task);
    Level_CompileLevelExpression(&b->tActiveScript, task);
    // The Text object is rebuilt on every update; without a manager or with an unknown font,
    // ptText stays null and Draw prints nothing but the border.
    DeleteText(b);
    if (b->tWindow.ptMenuManager) {
        b->ptFont = MenuManager_GetFont(b->tWindow.ptMenuManager, b->zFont);
        if (b->ptFont) b->ptText = Text_New(b->ptFont, 0.0f, 0.0f, "");
    }
    return MenuWindow_TriggerBaseHandler(task, ParameterList_GetUpdateInternalDataQTaskEvent(), context);
}

void* InitData(QTask* task) {
    TextBox* b = AsBox(task);
    // The selection returns to the first entry until the next Run's active script picks another.
    b->nActiveIndex = 0;
    if (Level_LevelExpressionDefined(&b->tCollectScript)) {
        // Saving and restoring the active box keeps a collect script that loads another box from
        // redirecting this box's later AddItem calls.
        TextBox* saved = TextBox_t.ptActive;
        TextBox_t.ptActive = b;
        Level_RunLevelExpression(&b->tCollectScript, task);
        TextBox_t.ptActive = saved;
    }
    // Localised strings are looked up once per load; Draw uses zShown and skips the entry while it
    // is null.
    for (int32_t i = 0; i < b->nEntryCount; ++i) b->atEntry[i].zShown = Config_GetLocalizedString(b->atEntry[i].zText);
    return MenuWindow_TriggerBaseHandler(task, MenuWindow_GetInitDataEvent(), nullptr);
}

void* ChangeData(QTask* task) { return MenuWindow_TriggerBaseHandler(task, MenuWindow_GetChangeDataEvent(), nullptr); }

void* Run(QTask* task) {
    TextBox* b = AsBox(task);
    if (Level_LevelExpressionDefined(&b->tActiveScript)) {
        // The script's result is truncated to a key. The first entry with that key is selected;
        // with no match the previous selection stays.
        const int32_t key = Level_TruncateToInt32(Level_RunLevelExpression(&b->tActiveScript, task));
        for (int32_t i = 0; i < b->nEntryCount; ++i)
            if (b->atEntry[i].nKey == key) {
                b->nActiveIndex = i;
                break;
            }
    }
    return MenuWindow_TriggerBaseHandler(task, QTASK_EVENT_RUN, nullptr);
}

void* Draw(QTask* task) {
    TextBox* b = AsBox(task);
    const MenuWindow& w = b->tWindow;
    const float a = MenuManager_GetFadeAlpha(w.ptMenuManager);
    const int32_t i = b->nActiveIndex;
    // Text is inset 4 pixels from the window's corner and wrapped to the width minus 8.
    if (b->nEntryCount > 0 && b->ptFont && b->ptText && i >= 0 && i < b->nEntryCount && b->atEntry[i].zShown) {
        const int32_t x = static_cast<int32_t>(MenuSpace_ToScreenX(int64_t{w.nXPos} + 4));
        const int32_t y = static_cast<int32_t>(MenuSpace_ToScreenY(int64_t{w.nYPos} + 4));
        TextBox_Print(x, y, 1.0f, w.nWidth - 8, w.nHeight, b->atEntry[i].zShown, b->ptFont, b->ptText, a);
    }
    MenuWindow_DrawBorder(task, 0.5f, a, 0);
    return MenuWindow_TriggerBaseHandler(task, Screen_GetDrawQTaskEvent(), nullptr);
}

void BuildParameterList() {
    const uint8_t saved = PARAMETERLIST_FLAG_SAVED;
    const int32_t text = Level_GetParameterTypeVarString(), i32 = Level_GetParameterTypeint32();
    ParameterList* l = ParameterList_New(5);
    l = ParameterList_AddParameter(l, offsetof(TextBox, zFont), Level_GetParameterTypeString32(), "Font Resource",
                                   saved, nullptr);
    // Width and Height are offsets into MenuWindow, the box's first member, so they address the
    // window's own fields, limited to 0..640 and 0..480.
    l = ParameterList_AddParameterMinMax(l, offsetof(MenuWindow, nWidth), i32, "Width", saved, 0, 640);
    l = ParameterList_AddParameterMinMax(l, offsetof(MenuWindow, nHeight), i32, "Height", saved, 0, 480);
    l = ParameterList_AddParameter(l, offsetof(TextBox, tCollectScript), text, "Collect Items", saved, nullptr);
    l = ParameterList_AddParameter(l, offsetof(TextBox, tActiveScript), text, "Get Active Picture", saved, nullptr);
    TextBox_t.ptParameterList = l;
}

int32_t FontWidth(const void* font, const char* s) { return Font_GetStringWidth(static_cast<const QSprite*>(font), s); }
int32_t FontHeight(const void* font, const char* s) {
    return Font_GetStringHeight(static_cast<const QSprite*>(font), s);
}

void DrawWord(void* user, const char* word, int32_t x, int32_t y) {
    Text* text = static_cast<Text*>(user);
    Text_SetString(text, word);
    StaticTilemap_SetPos(text, static_cast<float>(x), static_cast<float>(y));
    Text_Register(text);
}

}  // namespace

void TextBox_Open() {
    TextBox_t.eType = MenuWindow_NewType("TextBox", sizeof(TextBox),
        {.pfCreate = Create, .pfRun = Run, .pfDraw = Draw, .pfDelete = Delete,
         .pfGetParameterList = GetParameterList, .pfUpdateInternalData = UpdateInternalData, .pfInitData = InitData,
         .pfChangeData = ChangeData});
    BuildParameterList();
}

void TextBox_Close() {
    ParameterList_Delete(TextBox_t.ptParameterList);
    if (TextBox_t.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(TextBox_t.eType);
    TextBox_t = TextBoxModule{};
}

QTaskType TextBox_GetQTaskType() { return TextBox_t.eType; }

void TextBox_AddItem(const char* text, int32_t key) {
    TextBox* b = TextBox_t.ptActive;
    if (!b) return;
    // A key already present is ignored, as are calls outside a collect run and calls once all
    // TEXTBOX_MAX_ENTRIES are used; null text is stored as empty.
    for (int32_t i = 0; i < b->nEntryCount; ++i)
        if (b->atEntry[i].nKey == key) return;
    if (b->nEntryCount >= TEXTBOX_MAX_ENTRIES) return;
    TextBoxEntry& e = b->atEntry[b->nEntryCount++];
    const char* s = text ? text : "";
    CopyCut(e.zText, sizeof e.zText, s, std::strlen(s));
    e.nKey = key;
    e.zShown = nullptr;
}

int32_t TextBox_Wrap(int32_t x, int32_t y, int32_t width, const char* text, const TextBoxMeasure& measure,
                     TextBoxWordFn emit, void* user) {
    char line[TEXTBOX_TEXT_SIZE] = "";
    char word[TEXTBOX_TEXT_SIZE];
    size_t lineLength = 0;
    // cursor is where the next word is emitted, top is the current line's top, and room is the
    // width still free on it; they are 64-bit so the sums cannot overflow.
    int64_t cursor = x, top = y, room = width;
    const char* p = text ? text : "";
    while (*p) {
        // A word runs up to and including the next blank; a longer one is split.
        const char* space = std::strchr(p, ' ');
        const size_t length = space ? static_cast<size_t>(space - p) + 1 : std::strlen(p);
        const size_t n = CutLength(p, length, sizeof word - 1);
        std::memcpy(word, p, n);
        word[n] = '\0';
        p += n;
        const int32_t w = measure.pfWidth(measure.pFont, word);
        // A word that fits strictly in the remaining room joins the line; otherwise a new line
        // starts at x below the current line's height. Example: width 100 and three 40-pixel words
        // leave room 60, then 20, so the third word starts the second line with room 60.
        if (w < room) {
            room -= w;
            // The line buffer is used only to measure the line's height, so a truncated copy of a
            // long line still serves.
            const size_t add = CutLength(word, n, sizeof line - 1 - lineLength);
            std::memcpy(line + lineLength, word, add);
            lineLength += add;
            line[lineLength] = '\0';
        } else {
            cursor = x;
            top += measure.pfHeight(measure.pFont, line);
            lineLength = n;
            std::memcpy(line, word, n + 1);
            room = int64_t{width} - w;
        }
        if (emit) emit(user, word, static_cast<int32_t>(cursor), static_cast<int32_t>(top));
        cursor += w;
    }
    // Returns the bottom of the text: the last line's top plus its height.
    return static_cast<int32_t>(top + measure.pfHeight(measure.pFont, line));
}

int32_t TextBox_Print(int32_t x, int32_t y, float /*scale*/, int32_t width, int32_t /*height*/, const char* text,
                      QSprite* font, Text* textObject, float alpha) {
    // The flags and alpha are set once on the shared Text object, so every word registered through
    // it is drawn with them.
    if (textObject) {
        StaticTilemap_SetFlags(textObject, TEXTBOX_RENDER_FLAGS, TEXTBOX_RENDER_FLAGS);
        StaticTilemap_SetA(textObject, alpha);
    }
    const TextBoxMeasure measure = {FontWidth, FontHeight, font};
    // Without a Text object nothing is emitted, and the call only measures the wrapped text's
    // bottom y.
    return TextBox_Wrap(x, y, width, text, measure, textObject ? DrawWord : nullptr, textObject);
}
