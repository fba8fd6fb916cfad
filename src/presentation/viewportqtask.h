// Viewport task.
#pragma once
#include "foundation/qtask.h"

struct QCamera;
struct World;

void ViewportQTask_Open();
void ViewportQTask_Close();

QTask* ViewportQTask_AttachMicrophone(QTask* parent, QTask* viewport, World* world);

// Called by each viewport with its camera before it draws.
using ViewportQTask_DrawCallbackFn = void (*)(QCamera* camera);
constexpr int32_t VIEWPORTQTASK_MAX_DRAW_CALLBACKS = 15;
// A full table, or a function already registered, ignores the call.
void ViewportQTask_RegisterDrawCallback(ViewportQTask_DrawCallbackFn fn);
// Calls every registered function with the camera, in registration order.
void ViewportQTask_CallDrawCallbacks(QCamera* camera);
