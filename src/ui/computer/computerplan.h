// Computer pages: objectives, log and plans.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

struct Picture;

// A plan picture of the level, shown full-screen on the plans page.
struct ComputerPlan {
    QTask tQTask;
    Picture* ptPicture;  // null when the file does not exist
    char zFileName[256];  // "Picture filename"
};

void ComputerPlan_Open();
void ComputerPlan_Close();

QTaskType ComputerPlan_GetQTaskType();
// The level's plans in creation order.
int32_t ComputerPlan_GetNumberOfQTasks();
// The plan at an index below the number of plans, else null.
QTask* ComputerPlan_GetQTask(int32_t index);
void ComputerPlan_DeleteResources(QTask* plan);
