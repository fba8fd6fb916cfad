// Screen fades: a start task and an end task bracket the drawing of a
// viewport's children; what is drawn between them adds a colour and a
// darkening with FadeOut_Register, and the end task draws the result over the
// viewport's clip rectangle.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "presentation/rendercontext.h"

constexpr int32_t FADEOUT_NO_DARKENING = 255;
// Render flags of the darkening and of the added colour.
constexpr uint32_t FADEOUT_DARKEN_FLAGS = 16;
constexpr uint32_t FADEOUT_ADD_FLAGS = 8;

struct FadeOutQTask {
    QTask tQTask;
    int32_t nRed, nGreen, nBlue;  // added colour, 128 full intensity
    int32_t nDarkening;           // 255 none; smaller darkens more
    RenderContext tRenderContext;  // start tasks only
};

void FadeOut_Open();
void FadeOut_Close();
QTaskType FadeOutStart_GetQTaskType();
QTaskType FadeOutEnd_GetQTaskType();

QTask* FadeOutStart_New(QTask* parent);
QTask* FadeOutEnd_New(QTask* parent);
// Adds to the fade being drawn; ignored while none is.
void FadeOut_Register(int32_t red, int32_t green, int32_t blue, int32_t factor);

void FadeOutQTask_Alloc(FadeOutQTask* fade);
void FadeOutQTask_DeAlloc(FadeOutQTask* fade);
void FadeOutQTask_StartDraw(FadeOutQTask* fade);
void FadeOutQTask_EndDraw(FadeOutQTask* fade, int32_t red, int32_t green, int32_t blue, int32_t darkening);

void* FadeOutStart_DeleteHandler(QTask* task);
void* FadeOutStart_DrawHandler(QTask* task);
void* FadeOutEnd_DrawHandler(QTask* task);
