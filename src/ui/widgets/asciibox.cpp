/*
 * A menu window that shows a text file wrapped to its width, with a slide bar for scrolling.
 * UpdateInternalData looks up the font, makes a measuring Text object and reloads the file. Load
 * keeps the whole file in one buffer, where AsciiBox_FormatText turns each line end and each wrap
 * point into a NUL, so the lines sit as consecutive C strings. Run moves pTopLine and nTopLine to
 * the bar's value, and Draw registers as many lines from pTopLine as fit. A NUL before the first
 * line and after the last bounds both walks.
 */
#include "ui/widgets/asciibox.h"

#include <cstddef>
#include <cstring>

#include "foundation/file.h"
#include "foundation/ldebug.h"
#include "foundation/memory.h"
#include "presentation/fontmanager.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "presentation/screen.h"
#include "ui/menu/menumanager.h"
#include "ui/menu/menuspace.h"
#include "ui/widgets/slidebar.h"

namespace {

constexpr uint32_t ASCIIBOX_RENDER_FLAGS = 0x80000;
constexpr char ASCIIBOX_MEASURE[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";

struct AsciiBoxModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
};
AsciiBoxModule AsciiBox_t;

AsciiBox* AsBox(QTask* task) { return reinterpret_cast<AsciiBox*>(task); }

// Clearing the line state together with the buffer keeps pTopLine from pointing into freed memory.
void FreeBuffer(AsciiBox* b) {
    if (b->pBuffer) {
        Mem_PushAllocationState(1);
        Mem_DeAlloc(b->pBuffer);
        Mem_PopAllocationState();
    }
    b->pBuffer = nullptr;
    b->pTopLine = nullptr;
    b->nLineCount = 0;
    b->nTopLine = 0;
}

// Reads the whole file: a missing, unreadable or oversized file leaves no text.
void Load(AsciiBox* b) {
    FreeBuffer(b);
    // Without a menu manager, a font or a file name the box stays empty. The font is needed
    // because wrapping measures with it.
    if (!b->tWindow.ptMenuManager || !b->ptFont || !b->zFile[0]) return;
    File* file = File_New(b->zFile, "r");
    if (!file) return;
    const int32_t size = File_GetSize(file);
    if (size < 0 || size > ASCIIBOX_MAX_FILE_SIZE) {
        LDebug_Warning("AsciiBox: '%s' is %d bytes, over the %d the box holds; nothing is shown", b->zFile, size,
                       ASCIIBOX_MAX_FILE_SIZE);
        File_Delete(file);
        return;
    }
    Mem_PushAllocationState(1);
    // Two bytes beyond the file: a leading NUL where Run's backward walk stops, and a trailing NUL
    // that ends the last line.
    char* buffer = static_cast<char*>(Mem_Alloc(static_cast<size_t>(size) + 2));
    Mem_PopAllocationState();
    if (!buffer) {
        File_Delete(file);
        return;
    }
    // A failed read shows an empty text rather than unread bytes.
    const int32_t length = size > 0 && File_Read(file, buffer + 1, size) ? size : 0;
    File_Delete(file);
    buffer[0] = '\0';
    buffer[length + 1] = '\0';
    b->pBuffer = buffer;
    // The wrap width is the window width less 28; for example, width 100 wraps at 72.
    b->nLineCount = AsciiBox_FormatText(b->ptText, b->ptFont, buffer + 1, b->tWindow.nWidth - 28);
}

void LoadAndRewind(AsciiBox* b) {
    Load(b);
    // The first line starts just after the leading NUL.
    b->pTopLine = b->pBuffer ? b->pBuffer + 1 : nullptr;
    b->nTopLine = 0;
}

void* Create(QTask* task, void* context) {
    // The base handler runs first, then the defaults below override the window's size and
    // alignment.
    MenuWindow_TriggerBaseHandler(task, QTASK_EVENT_CREATE, context);
    AsciiBox* b = AsBox(task);
    MenuWindow& w = b->tWindow;
    b->zFont[0] = b->zFile[0] = '\0';
    b->ptFont = nullptr;
    b->ptText = nullptr;
    b->pBuffer = b->pTopLine = nullptr;
    b->nLineCount = b->nTopLine = 0;
    b->nLineHeight = 0;
    b->isSymbolsRegistered = 0;
    // The box itself forwards the run, draw and update events to this slide bar.
    b->ptSlideBar = SlideBar_New(nullptr, w.ptMenuManager);
    w.nWidth = 100;
    w.nHeight = 100;
    w.eAlignmentMode = MENUWINDOW_ALIGN_CENTRE;
    w.eVerticalAlignmentMode = MENUWINDOW_ALIGN_CENTRE;
    return nullptr;
}

void* Delete(QTask* task) {
    AsciiBox* b = AsBox(task);
    SlideBar_Delete(b->ptSlideBar);
    b->ptSlideBar = nullptr;
    Text_Delete(b->ptText);
    b->ptText = nullptr;
    FreeBuffer(b);
    return nullptr;
}

void* GetParameterList(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = AsciiBox_t.ptParameterList;
    return nullptr;
}

void* UpdateInternalData(QTask* task, void* context) {
    AsciiBox* b = AsBox(task);
    // The old Text object is dropped before the font is looked up again, so a missing font leaves
    // neither.
    Text_Delete(b->ptText);
    b->ptText = nullptr;
    b->ptFont = nullptr;
    if (b->tWindow.ptMenuManager) {
        b->ptFont = MenuManager_GetFont(b->tWindow.ptMenuManager, b->zFont);
        if (b->ptFont) {
            b->ptText = Text_New(b->ptFont, 0.0f, 0.0f, ASCIIBOX_MEASURE);
            // The line height is the measuring text's height plus 2 for spacing.
            if (b->ptText) b->nLineHeight = Text_GetHeight(b->ptText) + 2;
        }
    }
    // Wrapping depends on the font and the width, so the file is reloaded and the view returns to
    // the first line.
    LoadAndRewind(b);
    if (b->ptSlideBar)
        QTask_TriggerQTaskEvent(b->ptSlideBar, ParameterList_GetUpdateInternalDataQTaskEvent(), context);
    return MenuWindow_TriggerBaseHandler(task, ParameterList_GetUpdateInternalDataQTaskEvent(), context);
}

void* ChangeLanguage(QTask* task) {
    LoadAndRewind(AsBox(task));
    return MenuWindow_TriggerBaseHandler(task, MenuWindow_GetChangeLanguageEvent(), nullptr);
}

void* InitData(QTask* task) { return MenuWindow_TriggerBaseHandler(task, MenuWindow_GetInitDataEvent(), nullptr); }
void* ChangeData(QTask* task) { return MenuWindow_TriggerBaseHandler(task, MenuWindow_GetChangeDataEvent(), nullptr); }

void* Run(QTask* task) {
    AsciiBox* b = AsBox(task);
    if (b->pBuffer && b->pTopLine && b->ptSlideBar) {
        // The bar's value is held to the lines there are before the pointer walks.
        int32_t target = SlideBar_GetIntValue(b->ptSlideBar);
        // For example, 50 lines and a bar value of 80 give target 49; no lines gives -1, then 0.
        if (target > b->nLineCount - 1) target = b->nLineCount - 1;
        if (target < 0) target = 0;
        const char* first = b->pBuffer + 1;
        // The walk back stops at the first line, whose preceding byte is the buffer's leading NUL,
        // so p[-1] never reads before the buffer.
        while (b->nTopLine > target && b->pTopLine > first) {
            char* p = b->pTopLine - 1;  // the NUL ending the previous line
            while (p[-1] != '\0') --p;
            b->pTopLine = p;
            --b->nTopLine;
        }
        // This walk stays in the buffer because target is at most nLineCount - 1 and every counted
        // line ends in a NUL.
        while (b->nTopLine < target) {
            b->pTopLine += std::strlen(b->pTopLine) + 1;
            ++b->nTopLine;
        }
    }
    if (b->ptSlideBar) QTask_TriggerQTaskEventNoContext(b->ptSlideBar, QTASK_EVENT_RUN);
    return MenuWindow_TriggerBaseHandler(task, QTASK_EVENT_RUN, nullptr);
}

void* Draw(QTask* task) {
    AsciiBox* b = AsBox(task);
    MenuWindow& w = b->tWindow;
    if (b->ptSlideBar)
        SlideBar_SetProperties(b->ptSlideBar, w.nXPos + w.nWidth - 19, w.nYPos, 0, w.nHeight, b->nLineCount);
    MenuWindow_TriggerBaseHandler(task, Screen_GetDrawQTaskEvent(), nullptr);
    if (b->ptSlideBar) QTask_TriggerQTaskEventNoContext(b->ptSlideBar, Screen_GetDrawQTaskEvent());
    const float a = MenuManager_GetFadeAlpha(w.ptMenuManager);
    if (b->ptFont && b->ptText && b->pBuffer && b->pTopLine && b->nLineHeight > 0) {
        // The lines that fit inside the 4-unit margin. For example, height 100 with line height 12
        // shows 8, capped by the lines left below the top.
        int32_t shown = (w.nHeight - 4) / b->nLineHeight;
        if (shown > b->nLineCount - b->nTopLine) shown = b->nLineCount - b->nTopLine;
        const char* line = b->pTopLine;
        StaticTilemap_SetFlags(b->ptText, ASCIIBOX_RENDER_FLAGS, ASCIIBOX_RENDER_FLAGS);
        StaticTilemap_SetRGB(b->ptText, 128.0f, 128.0f, 128.0f);
        StaticTilemap_SetA(b->ptText, a);
        for (int32_t i = 0; i < shown; ++i) {
            Text_SetString(b->ptText, line);
            StaticTilemap_SetPos(b->ptText, static_cast<float>(MenuSpace_ToScreenX(int64_t{w.nXPos} + 4)),
                                 static_cast<float>(MenuSpace_ToScreenY(int64_t{w.nYPos} + 4 +
                                                                        int64_t{i} * b->nLineHeight)));
            Text_Register(b->ptText);
            line += std::strlen(line) + 1;
        }
        // Puts back the string the Text object was made with.
        Text_SetString(b->ptText, ASCIIBOX_MEASURE);
    }
    const int32_t width = w.nWidth;
    // The border is drawn 20 narrower so the bar at width - 19 stays outside it, and the real
    // width is restored straight after.
    w.nWidth = width - 20;
    MenuWindow_DrawBorder(task, 0.5f, a, 0);
    w.nWidth = width;
    return nullptr;
}

void BuildParameterList() {
    // Each entry is saved with the level and edits the field at its offset; width is held to 0-640
    // and height to 0-480.
    const uint8_t saved = PARAMETERLIST_FLAG_SAVED;
    const int32_t name = Level_GetParameterTypeString32(), i32 = Level_GetParameterTypeint32();
    ParameterList* l = ParameterList_New(4);
    l = ParameterList_AddParameter(l, offsetof(AsciiBox, zFont), name, "Font Resource", saved, nullptr);
    l = ParameterList_AddParameter(l, offsetof(AsciiBox, zFile), name, "Text File", saved, nullptr);
    l = ParameterList_AddParameterMinMax(l, offsetof(MenuWindow, nWidth), i32, "Width", saved, 0, 640);
    l = ParameterList_AddParameterMinMax(l, offsetof(MenuWindow, nHeight), i32, "Height", saved, 0, 480);
    AsciiBox_t.ptParameterList = l;
}

bool IsWordEnd(char c) { return c == '\0' || c == ' ' || c == '\t' || c == '\n'; }

int32_t MeasureLine(Text* text, const QSprite* font, char* from, char* to) {
    // The word end is NUL-terminated in place just for measuring, and the saved byte is put back,
    // so the buffer is unchanged on return.
    const char saved = *to;
    *to = '\0';
    int32_t width = 0;
    if (text) {
        Text_SetString(text, from);
        width = Text_GetWidth(text);
    } else {
        // Without a Text object, the font measures the string directly.
        width = Font_GetStringWidth(font, from);
    }
    *to = saved;
    return width;
}

}  // namespace

void AsciiBox_Open() {
    AsciiBox_t.eType = MenuWindow_NewType("AsciiBox", sizeof(AsciiBox),
        {.pfCreate = Create, .pfRun = Run, .pfDraw = Draw, .pfDelete = Delete,
         .pfGetParameterList = GetParameterList, .pfUpdateInternalData = UpdateInternalData, .pfInitData = InitData,
         .pfChangeData = ChangeData, .pfChangeLanguage = ChangeLanguage,
         .pfRegisterSymbols = MenuWindow_MarkSymbolsRegistered<AsciiBox>,
         .pfRemoveSymbols = MenuWindow_MarkSymbolsRemoved<AsciiBox>});
    BuildParameterList();
}

void AsciiBox_Close() {
    ParameterList_Delete(AsciiBox_t.ptParameterList);
    if (AsciiBox_t.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(AsciiBox_t.eType);
    AsciiBox_t = AsciiBoxModule{};
}

QTaskType AsciiBox_GetQTaskType() { return AsciiBox_t.eType; }

// Breaks the text in place and returns the line count. p is the start of the current line, r the
// start of the next word, and q that word's end. When the line from p through the word is wider
// than width, the separator before the word becomes a NUL and the word starts a new line. A single
// word wider than width stays whole, because r equals p. Each newline also becomes a NUL.
int32_t AsciiBox_FormatText(Text* textObject, QSprite* font, char* text, int32_t width) {
    if (!text) return 0;
    char* p = text;
    char* r = text;
    int32_t count = 0;
    while (*r) {
        char* q = r;
        while (!IsWordEnd(*q)) ++q;
        // For example, with "aa bb" and room only for "aa", measuring from p to the end of "bb" is
        // too wide, so the space at r[-1] becomes NUL and "bb" starts the next line.
        if (MeasureLine(textObject, font, p, q) > width && r != p) {
            r[-1] = '\0';
            p = r;
            ++count;
        }
        // The last line is counted on reaching the final NUL. Empty text gives 0, and a trailing
        // newline adds no line, because the loop ends once r reaches the final NUL.
        if (*q == '\0') {
            ++count;
            break;
        }
        if (*q == '\n') {
            *q = '\0';
            p = q + 1;
            ++count;
        }
        r = q + 1;
    }
    return count;
}
