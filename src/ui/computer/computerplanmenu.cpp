#include "ui/computer/computerplanmenu.h"

#include "presentation/screen.h"
#include "ui/computer/computerbuttonitem.h"
#include "ui/computer/computerlog.h"
#include "ui/computer/computermenu.h"
#include "ui/computer/computerpage.h"
#include "ui/computer/computerplan.h"

namespace {

QTaskType ComputerPlanMenu_eQTaskType = QTASK_TYPE_UNDEFINED;
ComputerPlanMenu* ComputerPlanMenu_ptQTask = nullptr;

ComputerPlanMenu* AsPage(QTask* task) { return reinterpret_cast<ComputerPlanMenu*>(task); }

void* Create(QTask* task) {
    ComputerPlanMenu* page = AsPage(task);
    ComputerPlanMenu_ptQTask = page;
    page->nPlan = 0;
    const ComputerPageSize s = ComputerPage_GetDisplaySize();
    QTask* container = ComputerMenu_CreateScreenMenuItems(nullptr, nullptr, task, 1);
    const float x = 0.146875f * s.w, y = 0.14166667f * s.h;
    ComputerPage_NewScrollButtons(container, x, y, ComputerPlanMenu_ButtonItemActivateCB);
    return nullptr;
}

void* Run(QTask* task) {
    QTask_TriggerQTaskEventChildrenNoContext(task, QTASK_EVENT_RUN);
    return nullptr;
}

void* Delete(QTask* task) {
    if (ComputerPlanMenu_ptQTask == AsPage(task)) ComputerPlanMenu_ptQTask = nullptr;
    return nullptr;
}

void* Draw(QTask* task) {
    const QTaskEvent draw = Screen_GetDrawQTaskEvent();
    if (QTask* plan = ComputerPlan_GetQTask(AsPage(task)->nPlan)) QTask_TriggerQTaskEventNoContext(plan, draw);
    QTask_TriggerQTaskEventChildrenNoContext(task, draw);
    return nullptr;
}

}  // namespace

void ComputerPlanMenu_ButtonItemActivateCB(MenuItem* item, const MenuItemActivation* r) {
    if (!ComputerPage_PressButton(item, r)) return;
    if (reinterpret_cast<ComputerButtonItem*>(item)->wasPressed) return;
    ComputerPlanMenu* page = ComputerPlanMenu_ptQTask;
    if (!page) return;
    ComputerPage_ScrollStep(item->nID, &page->nPlan, ComputerPlan_GetNumberOfQTasks() - 1);
}

void ComputerPlanMenu_Open() {
    const QTaskType t = QTask_NewQTaskType("ComputerPlanMenu", sizeof(ComputerPlanMenu), QTask_GetBaseQTaskType(), 0);
    ComputerPlanMenu_eQTaskType = t;
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_CREATE, Create);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_RUN, Run);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, Delete);
    const QTaskEvent draw = Screen_GetDrawQTaskEvent();
    if (draw != QTASK_EVENT_NULL) QTask_LinkQTaskEventHandlerNoContextFn(t, draw, Draw);
}

void ComputerPlanMenu_Close() {
    if (ComputerPlanMenu_eQTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(ComputerPlanMenu_eQTaskType);
    ComputerPlanMenu_eQTaskType = QTASK_TYPE_UNDEFINED;
}

QTaskType ComputerPlanMenu_GetQTaskType() { return ComputerPlanMenu_eQTaskType; }
ComputerPlanMenu* ComputerPlanMenu_GetQTask() { return ComputerPlanMenu_ptQTask; }

QTask* ComputerPlanMenu_New(QTask* menu) {
    if (ComputerPlanMenu_eQTaskType == QTASK_TYPE_UNDEFINED) return nullptr;
    return QTask_NewFn(menu, ComputerPlanMenu_eQTaskType, nullptr);
}
