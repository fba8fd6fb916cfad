/*
 * The map computer's plans page shows one level plan at a time, chosen by nPlan, and has two
 * scroll arrows that step through the plans. The arrow callback receives only the item, so Create
 * records the page in a file-level pointer for it, and Delete clears that pointer only if it still
 * names this page. Drawing triggers the current plan's draw handler and then the page's children.
 */
#include "ui/computer/computerplanmenu.h"

#include "presentation/screen.h"
#include "ui/computer/computerbuttonitem.h"
#include "ui/computer/computerlog.h"
#include "ui/computer/computermenu.h"
#include "ui/computer/computerpage.h"
#include "ui/computer/computerplan.h"

namespace {

QTaskType ComputerPlanMenu_eQTaskType = QTASK_TYPE_UNDEFINED;
// The page the arrow callback steps; null while none exists.
ComputerPlanMenu* ComputerPlanMenu_ptQTask = nullptr;

ComputerPlanMenu* AsPage(QTask* task) { return reinterpret_cast<ComputerPlanMenu*>(task); }

void* Create(QTask* task, void* /*context*/) {
    ComputerPlanMenu* page = AsPage(task);
    ComputerPlanMenu_ptQTask = page;
    page->nPlan = 0;
    const ComputerPageSize s = ComputerPage_GetDisplaySize();
    QTask* container = ComputerMenu_CreateScreenMenuItems(nullptr, nullptr, task, 1);
    // On a 640 x 480 display the arrows start at 94, 68.
    const float x = 0.146875f * s.w, y = 0.14166667f * s.h;
    ComputerPage_NewScrollButtons(container, x, y, ComputerPlanMenu_ButtonItemActivateCB);
    return nullptr;
}

void* Delete(QTask* task) {
    // Deleting an older page after a newer one was created keeps the newer page recorded.
    if (ComputerPlanMenu_ptQTask == AsPage(task)) ComputerPlanMenu_ptQTask = nullptr;
    return nullptr;
}

void* Draw(QTask* task) {
    const QTaskEvent draw = Screen_GetDrawQTaskEvent();
    // With no plans, or nPlan out of range, only the children are drawn.
    if (QTask* plan = ComputerPlan_GetQTask(AsPage(task)->nPlan)) QTask_TriggerQTaskEventNoContext(plan, draw);
    QTask_TriggerQTaskEventChildrenNoContext(task, draw);
    return nullptr;
}

}  // namespace

void ComputerPlanMenu_ButtonItemActivateCB(MenuItem* item, const MenuItemActivation* r) {
    if (!ComputerPage_PressButton(item, r)) return;
    // PressButton stays true while the arrow is held, and wasPressed is set after the first frame,
    // so one hold moves exactly one plan.
    if (reinterpret_cast<ComputerButtonItem*>(item)->wasPressed) return;
    ComputerPlanMenu* page = ComputerPlanMenu_ptQTask;
    if (!page) return;
    // With 3 plans last is 2: the older arrow climbs to 2 and the newer falls back to 0.
    ComputerPage_ScrollStep(item->nID, &page->nPlan, ComputerPlan_GetNumberOfQTasks() - 1);
}

void ComputerPlanMenu_Open() {
    ComputerPlanMenu_eQTaskType = ComputerPage_NewQTaskType("ComputerPlanMenu", sizeof(ComputerPlanMenu), Create,
                                                            ComputerPage_RunItems, Delete, Draw);
}

void ComputerPlanMenu_Close() {
    ComputerPage_DeleteQTaskType(&ComputerPlanMenu_eQTaskType);
}

QTaskType ComputerPlanMenu_GetQTaskType() { return ComputerPlanMenu_eQTaskType; }
ComputerPlanMenu* ComputerPlanMenu_GetQTask() { return ComputerPlanMenu_ptQTask; }

QTask* ComputerPlanMenu_New(QTask* menu) {
    return ComputerPage_NewQTask(menu, ComputerPlanMenu_eQTaskType);
}
