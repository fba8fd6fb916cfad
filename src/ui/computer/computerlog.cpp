/*
 * Keeps the map computer's log and draws its page. The log is a module-wide vector of heap copies
 * of message texts, stored oldest first and shown newest first. RegisterLog copies each text in
 * and drops the oldest copy once the limit is reached; ClearLog and Close free every copy. The
 * page records itself in a module pointer on creation, so the scroll buttons' callback can reach
 * its scroll offset. Until Open makes the vector, RegisterLog ignores input and the count reads 0.
 */
#include "ui/computer/computerlog.h"

#include <cstring>

#include "foundation/memory.h"
#include "foundation/vector.h"
#include "presentation/qsprite.h"
#include "presentation/screen.h"
#include "ui/computer/computerbuttonitem.h"
#include "ui/computer/computermenu.h"
#include "ui/computer/computerobjectives.h"
#include "ui/computer/computerpage.h"

namespace {

QTaskType ComputerLog_eQTaskType = QTASK_TYPE_UNDEFINED;
// Holds owned char copies; each element is freed with Mem_DeAlloc before it is removed or the
// vector is emptied.
QVector* ComputerLog_ptQVector = nullptr;
// The page the scroll callback works on: the most recently created one, until it is deleted.
ComputerLog* ComputerLog_ptComputerLog = nullptr;

constexpr float kDepth = 522.48f;
constexpr int32_t kLineWidth = 400;

ComputerLog* AsPage(QTask* task) { return reinterpret_cast<ComputerLog*>(task); }

void* Create(QTask* task, void* /*context*/) {
    ComputerLog* page = AsPage(task);
    ComputerLog_ptComputerLog = page;
    page->nScroll = 0;
    const ComputerPageSize s = ComputerPage_GetDisplaySize();
    // Passes 3, the number the header gives the log page; the scroll buttons go into the returned
    // container.
    QTask* container = ComputerMenu_CreateScreenMenuItems(nullptr, nullptr, task, 3);
    page->ptTitle = ComputerPage_NewTitle("computer/LOG", s);
    // Positions are fractions of the display size: on 640x480 the scroll buttons sit at x 94, y
    // 68.
    const float x = 0.146875f * s.w, y = 0.14166667f * s.h;
    ComputerPage_NewScrollButtons(container, x, y, ComputerLog_ButtonItemActivateCB);
    return nullptr;
}

void* Delete(QTask* task) {
    ComputerLog* page = AsPage(task);
    // Clears the module pointer only if it still names this page, so deleting an older page leaves
    // a newer one reachable.
    if (ComputerLog_ptComputerLog == page) ComputerLog_ptComputerLog = nullptr;
    ComputerPage_DeleteText(&page->ptTitle);
    return nullptr;
}

void* Draw(QTask* task) {
    ComputerLog* page = AsPage(task);
    const ComputerPageSize s = ComputerPage_GetDisplaySize();
    ComputerPage_DrawBackground(page->ptTitle, s);
    // Entries start 146 pixels across on a 640-wide display and 58 pixels down on a 480-high one.
    const int32_t x = int32_t(0.228125f * s.w);
    int32_t y = int32_t(0.12083333333333333 * double(s.h));
    QSprite* font = ComputerPage_GetFont("font1.fnt");
    const int32_t c = ComputerLog_GetCount();
    for (int32_t i = 0; i < c && i < COMPUTERLOG_LINES; ++i) {
        // Walks back from the newest entry. With 20 entries and nScroll 2, row 0 shows entry 17
        // and row 14 shows entry 3. Scrolling past the oldest entry ends the loop early.
        const int32_t entry = c - page->nScroll - 1 - i;
        if (entry < 0) break;
        // Print returns the y below the wrapped text. A 100-pixel rule is drawn 2 pixels under it,
        // and the next entry starts 4 pixels lower.
        y = ComputerObjectives_Print(x, y, kDepth, kLineWidth, 0, ComputerLog_GetEntry(entry), font, 1);
        QSprite_RegisterLine(float(x), float(y + 2), kDepth, float(x + 100), float(y + 2), kDepth, 48.0f, 96.0f,
                             48.0f, 0.0f, 16.0f, 0.0f, 1.0f, 1.0f, 0x40040000, -1);
        y += 4;
    }
    // The child items, such as the scroll buttons, are drawn over the entries.
    QTask_TriggerQTaskEventChildrenNoContext(task, Screen_GetDrawQTaskEvent());
    return nullptr;
}

}  // namespace

void ComputerLog_ButtonItemActivateCB(MenuItem* item, const MenuItemActivation* r) {
    if (!ComputerPage_PressButton(item, r)) return;
    // One step per press, however long it is held.
    if (reinterpret_cast<ComputerButtonItem*>(item)->wasPressed) return;
    // Found through the module pointer because the callback is given only the item, not the page.
    ComputerLog* page = ComputerLog_ptComputerLog;
    if (!page) return;
    // Steps nScroll by the button's ID. The bound is the number of entries beyond the 15 shown, so
    // 20 entries allow a scroll of up to 5.
    ComputerPage_ScrollStep(item->nID, &page->nScroll, ComputerLog_GetCount() - COMPUTERLOG_LINES);
}

void ComputerLog_RegisterLog(const char* text) {
    if (!ComputerLog_ptQVector) return;
    // At 1024 entries the oldest, index 0, is freed and removed first, so the size never goes past
    // the limit.
    if (int32_t(QVector_GetSize(ComputerLog_ptQVector)) >= COMPUTERLOG_MAX_ENTRIES) {
        Mem_DeAlloc(QVector_GetElement(ComputerLog_ptQVector, 0));
        QVector_RemoveElement(ComputerLog_ptQVector, 0);
    }
    // A null text is stored as an empty string. Each entry is a private copy that includes the
    // terminator, so the caller keeps its own text.
    const char* s = text ? text : "";
    const size_t n = std::strlen(s) + 1;
    char* copy = static_cast<char*>(Mem_Alloc(n));
    std::memcpy(copy, s, n);
    QVector_AddElement(ComputerLog_ptQVector, copy);
}

// Frees each copy, then empties the vector, which stays in place for later entries.
void ComputerLog_ClearLog() {
    if (!ComputerLog_ptQVector) return;
    const uint32_t n = QVector_GetSize(ComputerLog_ptQVector);
    for (uint32_t i = 0; i < n; ++i) Mem_DeAlloc(QVector_GetElement(ComputerLog_ptQVector, i));
    QVector_Empty(ComputerLog_ptQVector);
}

int32_t ComputerLog_GetCount() { return ComputerLog_ptQVector ? int32_t(QVector_GetSize(ComputerLog_ptQVector)) : 0; }

// Index 0 is the oldest entry. Indices out of range, including any used before Open, give null.
const char* ComputerLog_GetEntry(int32_t index) {
    if (index < 0 || index >= ComputerLog_GetCount()) return nullptr;
    return static_cast<const char*>(QVector_GetElement(ComputerLog_ptQVector, uint32_t(index)));
}

void ComputerLog_Open() {
    ComputerLog_eQTaskType =
        ComputerPage_NewQTaskType("ComputerLog", sizeof(ComputerLog), Create, ComputerPage_RunItems, Delete, Draw);
    ComputerLog_ptQVector = QVector_New(128, 32, 1);
}

void ComputerLog_Close() {
    // Entries are freed before the vector is deleted, and the pointer is nulled so later calls
    // find no log.
    ComputerLog_ClearLog();
    if (ComputerLog_ptQVector) QVector_Delete(ComputerLog_ptQVector);
    ComputerLog_ptQVector = nullptr;
    ComputerPage_DeleteQTaskType(&ComputerLog_eQTaskType);
}

QTaskType ComputerLog_GetQTaskType() { return ComputerLog_eQTaskType; }
ComputerLog* ComputerLog_GetComputerLog() { return ComputerLog_ptComputerLog; }

QTask* ComputerLog_New(QTask* menu) {
    return ComputerPage_NewQTask(menu, ComputerLog_eQTaskType);
}
