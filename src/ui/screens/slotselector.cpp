/*
 * Implements the slot selector task, the session's operation table installed with
 * SlotSelector_SetTable, and the script functions the menu widgets call. One module-wide pointer
 * names the active selector. Create makes each new selector active, Delete clears the pointer, and
 * SetActiveSlotSelector replaces it. Every operation and script function acts on that selector and
 * its ptActiveCategory. Categories are child tasks found by id, and the first match wins;
 * CreateCategory reuses an existing id rather than adding a second category with it. Close removes
 * the table and the script functions before deleting the type.
 */
#include "ui/screens/slotselector.h"

#include <cstdio>

#include "foundation/debugconsole.h"
#include "level/configtext.h"
#include "script/symbol.h"
#include "ui/screens/slotcategory.h"

namespace {

struct SlotSelectorModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    SlotSelector* ptActiveSelector = nullptr;
};
SlotSelectorModule SlotSelector_t;

SlotSelector* AsSelector(QTask* task) { return reinterpret_cast<SlotSelector*>(task); }

SlotSelector* Active() { return SlotSelector_t.ptActiveSelector; }

SlotCategory* ActiveCategory() {
    SlotSelector* s = Active();
    return s ? s->ptActiveCategory : nullptr;
}

// Walks only the children of the category type, in sibling order, and returns the first whose id
// matches. It also returns null when the category type is not registered.
SlotCategory* FindCategory(SlotSelector* s, int32_t id) {
    const QTaskType type = SlotCategory_GetQTaskType();
    if (!s || type == QTASK_TYPE_UNDEFINED) return nullptr;
    for (QTask* t = QTask_GetFirstChildOfType(&s->tQTask, type); t; t = QTask_GetNextSiblingOfType(t, type)) {
        auto* c = reinterpret_cast<SlotCategory*>(t);
        if (c->nID == id) return c;
    }
    return nullptr;
}

void* Create(QTask* task, void* context) {
    SlotSelector* s = AsSelector(task);
    const auto* from = static_cast<const SlotSelectorContext*>(context);
    s->ptActiveCategory = nullptr;
    s->pfClick = from ? from->pfClick : nullptr;
    s->pfIsEnabled = from ? from->pfIsEnabled : nullptr;
    s->pfText = from ? from->pfText : nullptr;
    // The newest selector becomes the active one, replacing any earlier selector.
    SlotSelector_t.ptActiveSelector = s;
    return nullptr;
}

// A deleted selector stops being the active one.
void* Delete(QTask* task) {
    if (SlotSelector_t.ptActiveSelector == AsSelector(task)) SlotSelector_t.ptActiveSelector = nullptr;
    return nullptr;
}

// ---- The operations of the link ----

int32_t GetActiveCategoryIfAny() {
    // -1 means there is no active selector or no page on show.
    const SlotCategory* c = ActiveCategory();
    return c ? c->nID : -1;
}

void SetActiveCategory(int32_t id) {
    SlotSelector* s = Active();
    // Selecting the page already shown does nothing, and an unknown id leaves the current page as
    // it is rather than clearing it.
    if (!s || (s->ptActiveCategory && s->ptActiveCategory->nID == id)) return;
    if (SlotCategory* c = FindCategory(s, id)) s->ptActiveCategory = c;
}

void DeactiveateCategory() {
    if (SlotSelector* s = Active()) s->ptActiveCategory = nullptr;
}

QTask* New(QTask* parent, SlotSelectorClickFn click, SlotSelectorIsEnabledFn isEnabled, SlotSelectorTextFn text) {
    if (SlotSelector_t.eType == QTASK_TYPE_UNDEFINED) return nullptr;
    // Create copies the three callbacks out of this context.
    SlotSelectorContext context{click, isEnabled, text};
    return QTask_NewFn(parent, SlotSelector_t.eType, &context);
}

void SetActiveSlotSelector(QTask* selector) {
    // Null, or a task of any other type, leaves no active selector rather than keeping the old
    // one.
    SlotSelector_t.ptActiveSelector =
        selector && selector->nType == SlotSelector_t.eType ? AsSelector(selector) : nullptr;
}

// Changes only the selector's own callbacks. Categories made after this copy the new ones;
// existing categories keep what they were given.
void SetCallbacks(SlotSelectorClickFn click, SlotSelectorIsEnabledFn isEnabled, SlotSelectorTextFn text) {
    SlotSelector* s = Active();
    if (!s) return;
    s->pfClick = click;
    s->pfIsEnabled = isEnabled;
    s->pfText = text;
}

void CreateCategory(const char* name, int32_t id) {
    SlotSelector* s = Active();
    if (!s) return;
    // An existing id is made active instead of getting a second category, and the name passed in
    // is then ignored.
    if (SlotCategory* c = FindCategory(s, id)) {
        s->ptActiveCategory = c;
        return;
    }
    const SlotCategoryContext context{name, id, s->pfClick, s->pfIsEnabled, s->pfText};
    // If SlotCategory_New returns null, the previous page stays active.
    if (SlotCategory* c = SlotCategory_New(&s->tQTask, &context)) s->ptActiveCategory = c;
}

// A slot outside 0 to 9 is refused.
void AddToActive(const int32_t* item, int32_t slot) {
    // With no active category nothing is stored, because SlotCategory_Add refuses a null category.
    if (item) SlotCategory_Add(ActiveCategory(), *item, slot);
}

QTaskType GetQTaskType() { return SlotSelector_t.eType; }

// Aggregate initialisation binds these entries by position, so their order follows the field order
// of SlotSelectorTable.
constexpr SlotSelectorTable kTable = {GetActiveCategoryIfAny, SetActiveCategory,     DeactiveateCategory,
                                      New,                    SetActiveSlotSelector, SetCallbacks,
                                      CreateCategory,         AddToActive,           GetQTaskType};

// ---- Script functions ----

// Every answer is an integer with its real form and an empty text.
ScriptValue Answer(int32_t value) {
    ScriptValue v = ScriptValue_Int(value);
    // fReal carries only 0 or 1: any non-zero value, e.g. 42, gives 1.0.
    v.fReal = value ? 1.0 : 0.0;
    v.zText = "";
    return v;
}

// The two-argument functions read only their second argument; -1 without it.
int32_t Second(ScriptArgs* args) { return Script_GetNumArguments(args) >= 2 ? Script_EvalArgInt(args, 1) : -1; }

ScriptValue SetSlotText(ScriptContext, ScriptArgs* args) {
    const SlotCategory* c = ActiveCategory();
    if (!c) {
        MenuText_SetText(-1, "No active category");
        return Answer(0);
    }
    char text[SLOTCATEGORY_SLOT_TEXT_SIZE];
    // With fewer than two arguments the slot is -1, which writes "Out of range:-1" and passes item
    // -1.
    const int32_t item = SlotCategory_SetSlotText(c, Second(args), text, sizeof text);
    MenuText_SetText(item, text);
    return Answer(0);
}

ScriptValue SetSlotCategoryName(ScriptContext, ScriptArgs*) {
    const SlotCategory* c = ActiveCategory();
    // zName is looked up as a localisation key on every call.
    MenuText_SetText(-1, c ? Config_GetLocalizedString(c->zName) : "(No category selected)");
    return Answer(0);
}

ScriptValue IsSlotEnabled(ScriptContext, ScriptArgs* args) {
    return Answer(SlotCategory_IsSlotEnabled(ActiveCategory(), Second(args)));
}

ScriptValue IsSlotVisible(ScriptContext, ScriptArgs* args) {
    const SlotCategory* c = ActiveCategory();
    // Visible means filled, so a filled but disabled slot is still visible.
    return Answer(c && !SlotCategory_IsSlotEmpty(c, Second(args)) ? 1 : 0);
}

ScriptValue IsCategorySelected(ScriptContext, ScriptArgs*) { return Answer(ActiveCategory() ? 1 : 0); }

ScriptValue IsThisCategorySelected(ScriptContext, ScriptArgs* args) {
    // Unlike the two-argument functions, this one reads argument 0, and any other argument count
    // answers 0.
    if (Script_GetNumArguments(args) != 1) return Answer(0);
    const SlotCategory* c = ActiveCategory();
    return Answer(c && c->nID == Script_EvalArgInt(args, 0) ? 1 : 0);
}

// An id no category has counts as empty.
ScriptValue IsCategoryEmpty(ScriptContext, ScriptArgs* args) {
    // With no active selector FindCategory returns null, so the answer is 1.
    const SlotCategory* c = FindCategory(Active(), Second(args));
    return Answer(c ? SlotCategory_IsCategoryEmpty(c) : 1);
}

ScriptValue SetActiveCategoryCB(ScriptContext, ScriptArgs* args) {
    SetActiveCategory(Second(args));
    return Answer(0);
}

// The owner hears of a filled slot; the page closes whatever was clicked.
ScriptValue ItemClicked(ScriptContext, ScriptArgs* args) {
    const int32_t slot = Second(args);
    SlotSelector* s = Active();
    SlotCategory* c = ActiveCategory();
    // An item is found only through the active selector's category, so s is not null inside this
    // branch.
    if (int32_t* item = SlotCategory_GetItem(c, slot)) {
        if (SlotSelectorClickFn click = SlotCategory_GetClickCallback(c)) click(&s->tQTask, &c->tQTask, item, slot);
    }
    // The page closes even when the slot was empty or had no click callback.
    DeactiveateCategory();
    return Answer(0);
}

ScriptValue Deactivate(ScriptContext, ScriptArgs*) {
    DeactiveateCategory();
    return Answer(0);
}

constexpr ScriptExport kFunctions[] = {
    {"SlotSelector_SetSlotText", SetSlotText, 2, SCRIPT_EXPORT_INT},
    {"SlotSelector_SetSlotCategoryName", SetSlotCategoryName, 1, SCRIPT_EXPORT_INT},
    {"SlotSelector_isSlotEnabled", IsSlotEnabled, 2, SCRIPT_EXPORT_INT},
    {"SlotSelector_isSlotVisible", IsSlotVisible, 2, SCRIPT_EXPORT_INT},
    {"SlotSelector_isCategorySelected", IsCategorySelected, 2, SCRIPT_EXPORT_INT},
    {"SlotSelector_isThisCategorySelected", IsThisCategorySelected, 1, SCRIPT_EXPORT_INT},
    {"SlotSelector_isCategoryEmpty", IsCategoryEmpty, 2, SCRIPT_EXPORT_INT},
    {"SlotSelector_SetActiveCategory", SetActiveCategoryCB, 2, SCRIPT_EXPORT_INT},
    {"SlotSelector_ItemClicked", ItemClicked, 2, SCRIPT_EXPORT_INT},
    {"SlotSelector_Deactivate", Deactivate, 1, SCRIPT_EXPORT_INT},
};

}  // namespace

void SlotSelector_Open() {
    SlotSelector_t.eType = QTask_NewQTaskType("SlotSelector", sizeof(SlotSelector), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(SlotSelector_t.eType, QTASK_EVENT_CREATE, Create);
    QTask_LinkQTaskEventHandlerNoContextFn(SlotSelector_t.eType, QTASK_EVENT_RUN, QTask_NullHandlerNoContext);
    QTask_LinkQTaskEventHandlerNoContextFn(SlotSelector_t.eType, QTASK_EVENT_DELETE, Delete);
    // Script functions are registered before the table is installed, and Close undoes both in the
    // reverse order.
    for (const ScriptExport& f : kFunctions) Script_RegisterExport(&f);
    SlotSelector_SetTable(&kTable);
}

void SlotSelector_Close() {
    SlotSelector_SetTable(nullptr);
    for (const ScriptExport& f : kFunctions) Script_RemoveSymbol(f.zName);
    if (SlotSelector_t.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(SlotSelector_t.eType);
    // Resetting the module also forgets the active selector, so later operations find none.
    SlotSelector_t = SlotSelectorModule{};
}

SlotSelector* SlotSelector_GetActiveSlotSelector() { return SlotSelector_t.ptActiveSelector; }

void SlotSelector_BasicClickHandler(QTask*, QTask* category, int32_t*, int32_t slot) {
    // snprintf cuts the line if the fixed text and the two numbers exceed 96 bytes.
    char line[96];
    std::snprintf(line, sizeof line, "SlotSelector_BasicClickHandler(): cat=%d,slot=%d\n",
                  category ? reinterpret_cast<const SlotCategory*>(category)->nID : -1, slot);
    DebugConsole_PrintCString(line);
}
