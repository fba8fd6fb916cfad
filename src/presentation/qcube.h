// World draw traversal.
#pragma once
#include "foundation/qtask.h"

// Creates the system events 15 to 18 at their fixed numbers and binds property
// bits 7 and 8 to events 15 and 16.
void QCube_Open();
void QCube_Close();

extern QTaskEvent QCube_eGetSectorQTaskEvent;
extern QTaskEvent QCube_eGetClosestVertexQTaskEvent;
QTaskEvent QCube_GetGetSectorQTaskEvent();
QTaskEvent QCube_GetGetClosestVertexQTaskEvent();
// The draw traversal's cube hash: emptied with its data when the world loads
// or unloads its terrain cube data, its frames reset by the terrain loader.
void QCube_AllocHashCubeData();
void QCube_FreeHashCubeData();
void QCube_EmptyHash();
