/*
 * Provides tree open, close, enter and draw entries that do nothing; both handlers return null.
 */
#include "presentation/treeqobj.h"

void TreeQObj_Open() {}
void TreeQObj_Close() {}
void* TreeQObj_EnterHandler(QTask*, void*) { return nullptr; }
void* TreeQObj_DrawHandler(QTask*, void*) { return nullptr; }
