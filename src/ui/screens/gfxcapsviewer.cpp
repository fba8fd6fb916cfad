/*
 * Registers a saved editor object type whose PrintQTaskInfo event fills one module-wide buffer
 * with the active render mode's capability text and returns a pointer to that buffer, so each
 * answer overwrites the previous one.
 */
#include "ui/screens/gfxcapsviewer.h"

#include "level/level.h"
#include "presentation/display.h"
#include "presentation/rendermode.h"

namespace {

struct GFXCapsViewerModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    char zText[GFXCAPSVIEWER_TEXT_SIZE] = {};
};
GFXCapsViewerModule GFXCapsViewer_t;

}  // namespace

void* GFXCapsViewer_PrintQTaskInfoHandler(QTask*, void* context) {
    // Cleared first: a back end without the query leaves the buffer as it is.
    GFXCapsViewer_t.zText[0] = '\0';
    RenderMode_CallActive(Display_GetGetGFXCapsMethod(), GFXCapsViewer_t.zText);
    // Ends the text at the buffer's last byte even when the back end fills all of it.
    GFXCapsViewer_t.zText[GFXCAPSVIEWER_TEXT_SIZE - 1] = '\0';
    // With a null context the buffer is still refreshed but no pointer is handed back.
    if (context) *static_cast<const char**>(context) = GFXCapsViewer_t.zText;
    return nullptr;
}

void GFXCapsViewer_Open() {
    // The object carries no data of its own beyond the base QTask.
    GFXCapsViewer_t.eType = QTask_NewQTaskType("GFXCapsViewer", sizeof(QTask), QTASK_TYPE_UNDEFINED, 0);
    Level_SetQTaskTypeSaved(GFXCapsViewer_t.eType);
    QTask_LinkQTaskEventHandlerFn(GFXCapsViewer_t.eType, Level_GetPrintQTaskInfoQTaskEvent(),
                                  GFXCapsViewer_PrintQTaskInfoHandler);
}

void GFXCapsViewer_Close() {
    if (GFXCapsViewer_t.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(GFXCapsViewer_t.eType);
    GFXCapsViewer_t.eType = QTASK_TYPE_UNDEFINED;
}

QTaskType GFXCapsViewer_GetQTaskType() { return GFXCapsViewer_t.eType; }
