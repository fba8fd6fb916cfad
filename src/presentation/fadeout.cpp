/*
 * Collects one screen tint per frame. A start task's draw resets the fade values and makes itself
 * the active fade. Anything drawn after it and before the end task adds colour and darkening
 * through FadeOut_Register. The end task's draw then paints the totals as two blank rectangles
 * over the clip rectangle the start task copied. The active pointer is the only link between the
 * two tasks, so the start must draw before the end in each frame.
 */
#include "presentation/fadeout.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "presentation/qsprite.h"
#include "presentation/screen.h"

namespace {
// Module state: the two task types, and the start task whose fade is being gathered, which is null
// outside a start-to-end bracket.
struct FadeOutModule {
    QTaskType eStartType = QTASK_TYPE_UNDEFINED;
    QTaskType eEndType = QTASK_TYPE_UNDEFINED;
    FadeOutQTask* ptActive = nullptr;
};
FadeOutModule FadeOut_t;

FadeOutQTask* AsFade(QTask* task) { return reinterpret_cast<FadeOutQTask*>(task); }

// Truncated toward zero to a 16-bit integer.
float Whole16(float v) { return static_cast<float>(static_cast<int16_t>(std::trunc(v))); }
}  // namespace

void FadeOutQTask_Alloc(FadeOutQTask* fade) { RenderContext_Alloc(&fade->tRenderContext, 1); }
void FadeOutQTask_DeAlloc(FadeOutQTask* fade) { RenderContext_DeAlloc(&fade->tRenderContext); }

// The fade covers the render context active now: the viewport's.
void FadeOutQTask_StartDraw(FadeOutQTask* fade) {
    const RenderContext& active = RenderContext_tActiveRenderContext;
    const RenderRect clip{active.fClipX, active.fClipY, active.fClipWidth, active.fClipHeight};
    RenderContext_SetClippingRect(&fade->tRenderContext, &clip);
}

void FadeOutQTask_EndDraw(FadeOutQTask* fade, int32_t red, int32_t green, int32_t blue, int32_t darkening) {
    // Half of the missing brightness is drawn as grey: darkening 255 gives 0 and skips the grey
    // blank, while 127 gives 64.
    const int32_t e = (255 - darkening) / 2;
    // Nothing to draw: returns before the render context is made active, so no invalidate is
    // needed.
    if (e == 0 && red == 0 && green == 0 && blue == 0) return;
    RenderContext* c = &fade->tRenderContext;
    RenderContext_SetActiveRenderContext(c, 1);
    // Whole units only: a clip x of 10.7 draws from 10.
    const float x = Whole16(c->fClipX);
    const float y = Whole16(c->fClipY);
    const float w = Whole16(c->fClipWidth);
    const float h = Whole16(c->fClipHeight);
    if (e != 0) {
        const float grey = static_cast<float>(e & 0xFF);
        QSprite_RegisterBlank(x, y, w, h, grey, grey, grey, FADEOUT_DARKEN_FLAGS, 0);
    }
    // The added colour is a second blank with the additive flags, drawn after the darkening.
    if (red != 0 || green != 0 || blue != 0)
        QSprite_RegisterBlank(x, y, w, h, static_cast<float>(red & 0xFF), static_cast<float>(green & 0xFF),
                              static_cast<float>(blue & 0xFF), FADEOUT_ADD_FLAGS, 0);
    RenderContext_InvalidateActiveRenderContext();
}

void FadeOut_Register(int32_t red, int32_t green, int32_t blue, int32_t factor) {
    FadeOutQTask* fade = FadeOut_t.ptActive;
    if (!fade) return;
    // Darkening multiplies by factor/256, so calls compound: two calls with factor 128 take 255 to
    // 127, then 63.
    fade->nDarkening = (factor * fade->nDarkening) >> 8;
    fade->nRed += red;
    fade->nGreen += green;
    fade->nBlue += blue;
}

void* FadeOutStart_DeleteHandler(QTask* task) {
    // Clears the active pointer first, so a later Register or end draw does not reach a deleted
    // task.
    if (FadeOut_t.ptActive == AsFade(task)) FadeOut_t.ptActive = nullptr;
    FadeOutQTask_DeAlloc(AsFade(task));
    return nullptr;
}

void* FadeOutStart_DrawHandler(QTask* task) {
    FadeOutQTask* fade = AsFade(task);
    // Becomes the fade that Register and the end task use, replacing any earlier start task.
    FadeOut_t.ptActive = fade;
    fade->nDarkening = FADEOUT_NO_DARKENING;
    fade->nRed = fade->nGreen = fade->nBlue = 0;
    FadeOutQTask_StartDraw(fade);
    return nullptr;
}

void* FadeOutEnd_DrawHandler(QTask* /*task*/) {
    FadeOutQTask* fade = FadeOut_t.ptActive;
    if (!fade) return nullptr;
    // Sums from many Register calls can pass 255, so each channel is capped here.
    FadeOutQTask_EndDraw(fade, std::min(fade->nRed, 255), std::min(fade->nGreen, 255), std::min(fade->nBlue, 255),
                         fade->nDarkening);
    // Cleared so that Register calls after the end task are ignored until the next start draw.
    FadeOut_t.ptActive = nullptr;
    return nullptr;
}

void FadeOut_Open() {
    const QTaskType base = QTask_GetBaseQTaskType();
    FadeOut_t.eStartType = QTask_NewQTaskType("FadeOutStart", sizeof(FadeOutQTask), base, 0);
    FadeOut_t.eEndType = QTask_NewQTaskType("FadeOutEnd", sizeof(FadeOutQTask), base, 0);
    // Only start tasks own a render context, so only they free one on delete.
    QTask_LinkQTaskEventHandlerNoContextFn(FadeOut_t.eStartType, QTASK_EVENT_DELETE, FadeOutStart_DeleteHandler);
    const QTaskEvent draw = Screen_GetDrawQTaskEvent();
    // Without a screen draw event the tasks exist but never fade anything.
    if (draw != QTASK_EVENT_NULL) {
        QTask_LinkQTaskEventHandlerNoContextFn(FadeOut_t.eStartType, draw, FadeOutStart_DrawHandler);
        QTask_LinkQTaskEventHandlerNoContextFn(FadeOut_t.eEndType, draw, FadeOutEnd_DrawHandler);
    }
    FadeOut_t.ptActive = nullptr;
}

void FadeOut_Close() {
    for (QTaskType* type : {&FadeOut_t.eStartType, &FadeOut_t.eEndType}) {
        if (*type != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(*type);
        *type = QTASK_TYPE_UNDEFINED;
    }
    FadeOut_t.ptActive = nullptr;
}

QTaskType FadeOutStart_GetQTaskType() { return FadeOut_t.eStartType; }
QTaskType FadeOutEnd_GetQTaskType() { return FadeOut_t.eEndType; }

QTask* FadeOutStart_New(QTask* parent) {
    QTask* task = QTask_NewFn(parent, FadeOut_t.eStartType, nullptr);
    FadeOutQTask* fade = AsFade(task);
    fade->nRed = fade->nGreen = fade->nBlue = 0;
    fade->nDarkening = FADEOUT_NO_DARKENING;
    // The render context is allocated only here, so end tasks, made below, have nothing to free.
    FadeOutQTask_Alloc(fade);
    return task;
}

QTask* FadeOutEnd_New(QTask* parent) { return QTask_NewFn(parent, FadeOut_t.eEndType, nullptr); }
