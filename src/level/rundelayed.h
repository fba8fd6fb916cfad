// Delayed runs: a task asks to be called once more ("RunDelayed") at the end
// of the current tick of the level's "Dynamic" branch, after all objects
// there have run.
#pragma once
#include "foundation/qtask.h"

void RunDelayed_DelayQTask(QTask* task);
QTaskEvent RunDelayed_GetQTaskEvent();
// Calls the queued tasks in the order they asked, a task queued meanwhile in
// the same pass; a task deleted since is skipped. The Dynamic branch calls it
// every tick it is not paused.
void RunDelayed_Run();

void RunDelayed_Open();
void RunDelayed_Close();
