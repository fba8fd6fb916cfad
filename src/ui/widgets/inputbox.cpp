/*
 * Implements the input box as a menu window task type. Open registers its handlers, its shared
 * parameter list and the link entry that scripts use to fill a box, and Close removes all three.
 * On activation InitData empties the text and runs the get script with the box marked active, so
 * SetActiveString copies the script's string into zText, and ChangeData runs the set script. Run
 * either starts editing on a click or Enter, pausing the manager, or passes the key ring to Edit,
 * which keeps zText terminated and nCursor within its length. Draw shows the text, or stars, with
 * a blinking line under the cursor.
 */
#include "ui/widgets/inputbox.h"

#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "level/flowclock.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "presentation/qvertex.h"
#include "presentation/rendermode.h"
#include "presentation/screen.h"
#include "script/symbol.h"
#include "ui/menu/keyinterface.h"
#include "ui/menu/menumanager.h"
#include "ui/widgets/widgetsound.h"

namespace {

constexpr char INPUTBOX_FONT[] = "font1.fnt";
constexpr char INPUTBOX_EDIT_SOUND[] = "menu_k01";
// Typed characters pick one of this many numbered sounds by their character code.
constexpr int32_t INPUTBOX_KEY_SOUNDS = 7;
constexpr uint32_t INPUTBOX_RENDER_FLAGS = 0x80000;
constexpr int32_t INPUTBOX_EXPRESSIONS = 3;
constexpr char INPUTBOX_FIELD[] = "zData";

struct InputBoxModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
};
InputBoxModule InputBox_t;
// The box being filled: set only while its get script runs.
InputBox* InputBox_ptActiveInputBox = nullptr;

InputBox* AsBox(QTask* task) { return reinterpret_cast<InputBox*>(task); }

// Index 0 is get, 1 is set and 2 is modify. The loops run i over 0..2, so all three expressions
// are initialised, compiled and released together.
LevelExpression* Expressions(InputBox* b, int32_t i) {
    LevelExpression* all[INPUTBOX_EXPRESSIONS] = {&b->tGetScript, &b->tSetScript, &b->tModifyScript};
    return all[i];
}

// A task file may give any length; the text holds 512 bytes.
int32_t Room(const InputBox* b) {
    // Values below 1 become 1 and values above 512 become 512. For example, a length of 0 leaves
    // room for the terminator only, so nothing can be typed.
    if (b->nStringLength < 1) return 1;
    return b->nStringLength > INPUTBOX_TEXT_SIZE ? INPUTBOX_TEXT_SIZE : b->nStringLength;
}

int32_t Length(const InputBox* b) { return static_cast<int32_t>(strnlen(b->zText, INPUTBOX_TEXT_SIZE - 1)); }

void CopyText(InputBox* b, const char* text) {
    int32_t i = 0;
    // A null text leaves an empty string, and a longer text is cut at 511 characters.
    for (; text && i < INPUTBOX_TEXT_SIZE - 1 && text[i]; ++i) b->zText[i] = text[i];
    b->zText[i] = '\0';
}

// The link's entry: outside a get script nothing happens.
void SetActiveString(const char* text) {
    if (InputBox* b = InputBox_ptActiveInputBox) CopyText(b, text);
}
// Open hands this to InputBox_SetTable, so the link's string setter reaches SetActiveString while
// a box is active.
constexpr InputBoxTable InputBox_tLink = {SetActiveString};

bool IsTypeable(const InputBox* b, int32_t c) {
    // Codes outside 1..255 and the double quote are never inserted. Numeric boxes take only digits
    // and a point, and other boxes take only printable characters.
    if (c < 1 || c > 255 || c == '"') return false;
    if (b->isNumericInput) return std::isdigit(c) || c == '.';
    return std::isprint(c) != 0;
}

void* Create(QTask* task, void* context) {
    MenuWindow_TriggerBaseHandler(task, QTASK_EVENT_CREATE, context);
    InputBox* b = AsBox(task);
    MenuWindow& w = b->tWindow;
    // All 512 bytes are zeroed, so the text starts empty and every later byte is a terminator.
    std::memset(b->zText, 0, sizeof b->zText);
    for (int32_t i = 0; i < INPUTBOX_EXPRESSIONS; ++i) Level_InitLevelExpression(Expressions(b, i));
    b->isSymbolsRegistered = b->isEditing = b->isHideInput = b->isNumericInput = 0;
    b->ptFont = nullptr;
    b->ptText = nullptr;
    b->nCursor = 4;
    b->nStringLength = 20;
    w.nHeight = 15;
    w.eAlignmentMode = MENUWINDOW_ALIGN_CENTRE;
    w.eVerticalAlignmentMode = MENUWINDOW_ALIGN_CENTRE;
    w.isSelectable = 1;
    return nullptr;
}

void* RegisterSymbols(QTask* task) {
    InputBox* b = AsBox(task);
    if (b->isSymbolsRegistered) return nullptr;
    char unique[LEVEL_UNIQUE_NAME_SIZE];
    // The buffer holds the unique name, the dot, the field name and its terminator; sizeof
    // INPUTBOX_FIELD already counts that terminator.
    char name[LEVEL_UNIQUE_NAME_SIZE + sizeof INPUTBOX_FIELD + 1];
    std::snprintf(name, sizeof name, "%s.%s", Level_GetUniqueQTaskNameFromTask(unique, task), INPUTBOX_FIELD);
    // The flag stays 0 here, so a later call tries the registration again.
    if (Symbol_Find(name, nullptr)) return nullptr;  // another task holds the name
    Script_RegisterDynamicString(name, b->zText, INPUTBOX_SCRIPT_SIZE);
    b->isSymbolsRegistered = 1;
    return nullptr;
}

void* RemoveSymbols(QTask* task) {
    InputBox* b = AsBox(task);
    if (!b->isSymbolsRegistered) return nullptr;
    b->isSymbolsRegistered = 0;
    Level_RemoveLevelScriptVariable(task, INPUTBOX_FIELD, b->zText);
    return nullptr;
}

void* Delete(QTask* task) {
    InputBox* b = AsBox(task);
    // Clearing the pointer stops the link setter from writing into this box.
    if (InputBox_ptActiveInputBox == b) InputBox_ptActiveInputBox = nullptr;
    RemoveSymbols(task);
    Text_Delete(b->ptText);
    b->ptText = nullptr;
    for (int32_t i = 0; i < INPUTBOX_EXPRESSIONS; ++i) Level_DeinitLevelExpression(Expressions(b, i));
    return nullptr;
}

void* GetParameterList(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = InputBox_t.ptParameterList;
    return nullptr;
}

void* UpdateInternalData(QTask* task, void* context) {
    InputBox* b = AsBox(task);
    b->nStringLength = Room(b);
    for (int32_t i = 0; i < INPUTBOX_EXPRESSIONS; ++i) Level_CompileLevelExpression(Expressions(b, i), task);
    Text_Delete(b->ptText);
    b->ptText = nullptr;
    void* result = MenuWindow_TriggerBaseHandler(task, ParameterList_GetUpdateInternalDataQTaskEvent(), context);
    // Without a manager or the font, ptText stays null and Draw shows only the border.
    b->ptFont = b->tWindow.ptMenuManager ? MenuManager_GetFont(b->tWindow.ptMenuManager, INPUTBOX_FONT) : nullptr;
    if (b->ptFont) b->ptText = Text_New(b->ptFont, 0.0f, 0.0f, "");
    return result;
}

// The previous active box is saved and restored around the get script, so a nested activation
// leaves the outer box active again afterwards.
void* InitData(QTask* task) {
    InputBox* b = AsBox(task);
    b->zText[0] = '\0';
    if (Level_LevelExpressionDefined(&b->tGetScript)) {
        InputBox* outer = InputBox_ptActiveInputBox;
        InputBox_ptActiveInputBox = b;
        Level_RunLevelExpression(&b->tGetScript, task);
        InputBox_ptActiveInputBox = outer;
    }
    return MenuWindow_TriggerBaseHandler(task, MenuWindow_GetInitDataEvent(), nullptr);
}

void* ChangeData(QTask* task) {
    InputBox* b = AsBox(task);
    if (Level_LevelExpressionDefined(&b->tSetScript)) Level_RunLevelExpression(&b->tSetScript, task);
    return MenuWindow_TriggerBaseHandler(task, MenuWindow_GetChangeDataEvent(), nullptr);
}

// Unpauses the manager that Run paused on entry. Clearing the window key keeps a pending Enter
// from restarting editing in the next Run.
void StopEditing(InputBox* b) {
    if (b->tWindow.ptMenuManager) MenuManager_Unpause(b->tWindow.ptMenuManager);
    b->isEditing = 0;
    b->tWindow.nKey = 0;
}

// Removes the character at position at: the move shifts length - at bytes, the terminator
// included, one place to the left. For example, with "abc" (length 3) and at 1, "c" and the
// terminator move to give "ac", and the cursor lands on 1.
void Erase(InputBox* b, int32_t at, int32_t length) {
    std::memmove(b->zText + at, b->zText + at + 1, static_cast<size_t>(length - at));
    b->nCursor = at;
    WidgetSound_Play(INPUTBOX_EDIT_SOUND);
}

// Reads the ring until it is empty or editing ends; keys after Enter or
// Escape stay for the manager.
void Edit(InputBox* b, QTask* task) {
    while (b->isEditing && KeyInterface_IsCharacterInBuffer()) {
        const int32_t c = KeyInterface_GetAsciiCode();
        const int32_t length = Length(b);
        // The cursor is clamped to 0..length first, so the key handling below never works past the
        // terminator.
        if (b->nCursor > length) b->nCursor = length;
        if (b->nCursor < 0) b->nCursor = 0;
        switch (c) {
        case KEYINTERFACE_END: b->nCursor = length; break;
        case KEYINTERFACE_HOME: b->nCursor = 0; break;
        case KEYINTERFACE_ESCAPE: StopEditing(b); break;
        case KEYINTERFACE_ENTER:
            // Editing stops before the modify script runs, so the script sees an idle box and an
            // unpaused manager.
            StopEditing(b);
            if (Level_LevelExpressionDefined(&b->tModifyScript)) Level_RunLevelExpression(&b->tModifyScript, task);
            break;
        case KEYINTERFACE_DELETE:
            if (b->nCursor < length) Erase(b, b->nCursor, length);
            break;
        case KEYINTERFACE_BACKSPACE:
            if (b->nCursor > 0) Erase(b, b->nCursor - 1, length);
            break;
        case KEYINTERFACE_RIGHT: b->nCursor = b->nCursor + 1 < length ? b->nCursor + 1 : length; break;
        case KEYINTERFACE_LEFT: b->nCursor = b->nCursor > 0 ? b->nCursor - 1 : 0; break;
        default:
            // At most Room(b) - 1 characters fit. For example, with a String Length of 20 the box
            // takes 19 characters and keeps the last byte for the terminator.
            if (length < Room(b) - 1 && IsTypeable(b, c)) {
                // The tail and its terminator shift one place right to open a gap at the cursor.
                // For example, with "ac" and the cursor at 1, typing "b" gives "abc" and moves the
                // cursor to 2.
                std::memmove(b->zText + b->nCursor + 1, b->zText + b->nCursor,
                             static_cast<size_t>(length - b->nCursor + 1));
                b->zText[b->nCursor++] = static_cast<char>(c);
                char sound[16];
                // The sound number is 1..7. For example, "a" is 97, and 97 % 7 + 1 = 7, so
                // "menu_k07" plays.
                std::snprintf(sound, sizeof sound, "menu_k0%.1d", c % INPUTBOX_KEY_SOUNDS + 1);
                WidgetSound_Play(sound);
            }
            break;
        }
    }
}

void* Run(QTask* task) {
    InputBox* b = AsBox(task);
    MenuWindow& w = b->tWindow;
    const MenuInputContext* in = w.ptMenuManager ? MenuManager_GetInputContext(w.ptMenuManager) : nullptr;
    // While the manager's input context is activated, editing is dropped along with the pending
    // key.
    if (in && in->isActivated) {
        b->isEditing = 0;
        w.nKey = 0;
    } else if (b->isEditing) {
        Edit(b, task);
    } else {
        // Only an idle box hit-tests its rectangle. A click or Enter then starts editing with the
        // cursor at the end of the text.
        MenuWindow_HitTest(task, w.nXPos, w.nYPos, w.nWidth, w.nHeight, nullptr, nullptr);
        if (w.isClicked || w.nKey == KEYINTERFACE_ENTER) {
            if (w.ptMenuManager) MenuManager_Pause(w.ptMenuManager);
            b->isEditing = 1;
            b->nCursor = Length(b);
            WidgetSound_Play(INPUTBOX_EDIT_SOUND);
        }
    }
    return MenuWindow_TriggerBaseHandler(task, QTASK_EVENT_RUN, nullptr);
}

void* Draw(QTask* task) {
    InputBox* b = AsBox(task);
    const MenuWindow& w = b->tWindow;
    const float a = MenuManager_GetFadeAlpha(w.ptMenuManager);
    MenuWindow_TriggerBaseHandler(task, Screen_GetDrawQTaskEvent(), nullptr);
    if (b->ptText) {
        char shown[INPUTBOX_TEXT_SIZE + 1];  // room for the measuring "a" after a full text
        InputBox_GetShownText(task, shown, sizeof shown);
        Text_SetStringISO8559_1(b->ptText, shown);
        StaticTilemap_SetPos(b->ptText, static_cast<float>(w.nXPos + 2), static_cast<float>(w.nYPos + 2));
        StaticTilemap_SetFlags(b->ptText, INPUTBOX_RENDER_FLAGS, INPUTBOX_RENDER_FLAGS);
        StaticTilemap_SetA(b->ptText, a);
        Text_Register(b->ptText);
        const int32_t frequency = FlowClock_GetFrequency();
        // The cursor shows during every other interval of frequency / 2 ticks. With a frequency of
        // 60 and 30 ticks, 30 * 2 / 60 = 1 is odd, so the cursor shows; at 60 ticks the result is
        // 2 and it is hidden. The 64-bit product keeps large tick counts from overflowing.
        if (b->isEditing && frequency > 0 && (int64_t{FlowClock_GetTicks()} * 2 / frequency) % 2 != 0) {
            const int32_t cursor = b->nCursor < Length(b) ? b->nCursor : Length(b);
            // The string is cut just after the cursor, with an "a" in its place, so the measured
            // width ends at the cursor's cell. The line starts 6 pixels before that end, and the
            // full text is set back before the line is registered.
            shown[cursor] = 'a';
            shown[cursor + 1] = '\0';
            Text_SetStringISO8559_1(b->ptText, shown);
            const float x = static_cast<float>(w.nXPos + 2 + Text_GetWidth(b->ptText) - 6);
            const float y = static_cast<float>(w.nYPos + 12);
            InputBox_GetShownText(task, shown, sizeof shown);
            Text_SetStringISO8559_1(b->ptText, shown);
            QVertex line[2] = {{x, y, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f},
                               {x + 6.0f, y, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f}};
            QVertex_ptActiveTexture = nullptr;
            QVertex_ptActivePalette = nullptr;
            QVertexStrip strip{1, 0, 0, 2, line};
            RenderMode_CallActive(QVertex_GetRegisterStripMethod(), &strip);
        }
    }
    MenuWindow_DrawBorder(task, 0.5f, a, w.isSelected);
    return nullptr;
}

// Seven parameters, matching ParameterList_New(7). Width is given at its MenuWindow offset, which
// equals its InputBox offset because tWindow is the first member.
void BuildParameterList() {
    const uint8_t saved = PARAMETERLIST_FLAG_SAVED;
    const int32_t text = Level_GetParameterTypeVarString(), i32 = Level_GetParameterTypeint32();
    const int32_t flag = Level_GetParameterTypebool8();
    ParameterList* l = ParameterList_New(7);
    l = ParameterList_AddParameter(l, offsetof(MenuWindow, nWidth), i32, "Width", saved, nullptr);
    l = ParameterList_AddParameter(l, offsetof(InputBox, nStringLength), i32, "String Length", saved, nullptr);
    l = ParameterList_AddParameter(l, offsetof(InputBox, tGetScript), text, "Get Data Script", saved, nullptr);
    l = ParameterList_AddParameter(l, offsetof(InputBox, tSetScript), text, "Set Data Script", saved, nullptr);
    l = ParameterList_AddParameter(l, offsetof(InputBox, tModifyScript), text, "On Modify Script", saved, nullptr);
    l = ParameterList_AddParameter(l, offsetof(InputBox, isHideInput), flag, "Hide Input", saved, nullptr);
    l = ParameterList_AddParameter(l, offsetof(InputBox, isNumericInput), flag, "Numeric Input", saved, nullptr);
    InputBox_t.ptParameterList = l;
}

}  // namespace

void InputBox_Open() {
    InputBox_t.eType = MenuWindow_NewType("InputBox", sizeof(InputBox),
        {.pfCreate = Create, .pfRun = Run, .pfDraw = Draw, .pfDelete = Delete,
         .pfGetParameterList = GetParameterList, .pfUpdateInternalData = UpdateInternalData, .pfInitData = InitData,
         .pfChangeData = ChangeData, .pfRegisterSymbols = RegisterSymbols, .pfRemoveSymbols = RemoveSymbols});
    BuildParameterList();
    InputBox_SetTable(&InputBox_tLink);
}

void InputBox_Close() {
    InputBox_SetTable(nullptr);
    ParameterList_Delete(InputBox_t.ptParameterList);
    if (InputBox_t.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(InputBox_t.eType);
    // Resetting the module leaves an undefined type and a null list, so a second Close deletes no
    // type.
    InputBox_t = InputBoxModule{};
    InputBox_ptActiveInputBox = nullptr;
}

QTaskType InputBox_GetQTaskType() { return InputBox_t.eType; }
QTask* InputBox_GetActiveInputBox() {
    return InputBox_ptActiveInputBox ? &InputBox_ptActiveInputBox->tWindow.tQTask : nullptr;
}

void InputBox_GetShownText(QTask* box, char* out, int32_t size) {
    if (!out || size <= 0) return;
    out[0] = '\0';
    if (!box) return;
    const InputBox* b = AsBox(box);
    int32_t i = 0;
    // Copying stops at size - 1, at the text's terminator or at 511 characters, so out always ends
    // terminated. A hidden box gives one star per character.
    for (; i < size - 1 && b->zText[i] && i < INPUTBOX_TEXT_SIZE - 1; ++i) out[i] = b->isHideInput ? '*' : b->zText[i];
    out[i] = '\0';
}
