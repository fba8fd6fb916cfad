// Vehicle base.
#pragma once

struct QTaskList;

void Vehicle_Open();
void Vehicle_Close();

// Vehicle_SetQTaskList has an empty body and ignores the list it is given.
void Vehicle_SetQTaskList(QTaskList* list);
