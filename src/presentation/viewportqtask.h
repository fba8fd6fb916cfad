// Viewport task.
#pragma once
#include "foundation/qtask.h"

struct World;

void ViewportQTask_Open();
void ViewportQTask_Close();

QTask* ViewportQTask_AttachMicrophone(QTask* parent, QTask* viewport, World* world);
