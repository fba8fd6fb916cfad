// Computer pages: objectives, log and plans.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

struct MenuItem;
struct MenuItemActivation;

// Page 1 of the map computer when the level has plan pictures.
struct ComputerPlanMenu {
    QTask tQTask;
    int32_t nPlan;  // the plan shown
};

void ComputerPlanMenu_Open();
void ComputerPlanMenu_Close();

QTaskType ComputerPlanMenu_GetQTaskType();
QTask* ComputerPlanMenu_New(QTask* menu);
// The plans page while it exists, else null.
ComputerPlanMenu* ComputerPlanMenu_GetQTask();

void ComputerPlanMenu_ButtonItemActivateCB(MenuItem* item, const MenuItemActivation* r);
