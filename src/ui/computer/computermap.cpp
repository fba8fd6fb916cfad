#include "ui/computer/computermap.h"

#include "script/symbol.h"

namespace {
int16_t ComputerMap_nZoomLevel = 0;
constexpr char kZoomLevelSymbol[] = "Computer_nZoomLevel";
}  // namespace

// STAND-IN: the module's registrations replace these bodies, which only export the zoom level.
void ComputerMap_Open() {
    ComputerMap_nZoomLevel = 0;
    Script_RegisterDynamicInt16(kZoomLevelSymbol, &ComputerMap_nZoomLevel);
}
void ComputerMap_Close() { Script_RemoveDynamicSymbol(kZoomLevelSymbol); }

// STAND-IN: the map computer's satellite map replaces this: none exists.
QTask* ComputerMap_GetComputerMap() { return nullptr; }

// STAND-IN: the map computer's satellite map replaces this: no page is built.
QTask* ComputerMap_New(QTask* /*menu*/) { return nullptr; }

// STAND-IN: the map computer's satellite map replaces this: nothing to centre on.
void ComputerMap_SetPositionTask(QTask* /*task*/) {}

// STAND-IN: the map computer's satellite map replaces this: its type is not registered.
QTaskType ComputerMap_GetQTaskType() { return QTASK_TYPE_UNDEFINED; }

// STAND-IN: the map page's zoom replaces this; until then the level a script last set.
int16_t ComputerMap_GetZoomLevel() { return ComputerMap_nZoomLevel; }
