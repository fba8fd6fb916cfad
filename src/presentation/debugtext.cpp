#include "presentation/debugtext.h"

#include "foundation/resource.h"

namespace {

// No debug-text task type is registered: the handlers do nothing.
void DebugText_CreateHandler(QTask* /*task*/) {}
void DebugText_RunHandler(QTask* /*task*/) {}
void DebugText_DrawHandler(QTask* /*task*/) {}
void DebugText_DeleteHandler(QTask* /*task*/) {}

}  // namespace

void DebugText_Open() {
    (void)DebugText_CreateHandler;
    (void)DebugText_RunHandler;
    (void)DebugText_DrawHandler;
    (void)DebugText_DeleteHandler;
    Resource_NewROMResource(DEBUGTEXT_FONT_NAME, DebugText_abFont_nSize, DebugText_abFont);
}

void DebugText_Close() {}
QTask* DebugText_New() { return nullptr; }
int32_t DebugText_IsEnabled() { return 0; }
void DebugText_Enable(int32_t /*flag*/) {}
void DebugText_print(const char* /*text*/) {}
void DebugText_printf(const char* /*format*/, ...) {}
void DebugText_vprintf(const char* /*format*/, va_list /*args*/) {}
void DebugText_SetCursor(int32_t /*x*/, int32_t /*y*/) {}
void DebugText_Clear() {}
void DebugText_Show() {}
void DebugText_ModeChangeCB() {}
