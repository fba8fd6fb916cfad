// Computer map camera.
#pragma once
#include <cstdint>

#include "foundation/qreference.h"
#include "foundation/qtask.h"
#include "foundation/real.h"

// Zoom levels: four fields of view.
constexpr int32_t COMPUTERMAP_ZOOM_LEVELS = 4;
// Camera height above the ground and the ground search below the camera.
constexpr double COMPUTERMAP_HEIGHT = 921600.0;
constexpr double COMPUTERMAP_GROUND_SEARCH = 1843200.0;
// Two clicks of a button within this many ticks are a double click.
constexpr int32_t COMPUTERMAP_DOUBLE_CLICK_TICKS = 13;
// A remote mine clicked in single player goes off after this many ticks.
constexpr int32_t COMPUTERMAP_MINE_TICKS = 9;

// Page 1 of the map computer without plan pictures: the satellite view.
struct ComputerMap {
    QTask tQTask;
    Real32x9 tOrientation;  // the camera's: -pi about x
    Real32x9 tTilt;  // -pi/2 about x; its middle column is the viewing direction
    float vFOV;  // view tangent, eased toward the zoom level's
    float vNoise;  // screen noise; nothing reads it
    int32_t nNoiseTicks;
    int32_t nSelectClickTicks;  // double-click windows, ticks
    int32_t nAltClickTicks;
    float vLockX, vLockY;  // the screen point of the last pick
    QReference* ptFollowQTaskRef;
    QReference* ptMoveSoundRef;
    QTask* ptComputerObject;  // draws the map's objects
    QTask* ptPickedLens;
    int32_t nLastMouseButtons;
    QTask* ptMenuItemQTask;  // the container of the page links
};

void ComputerMap_Open();
void ComputerMap_Close();

QTask* ComputerMap_New(QTask* menu);
// The satellite-map task, null when none exists.
QTask* ComputerMap_GetComputerMap();
QTaskEvent ComputerMap_GetFollowQTaskEvent();
QTaskType ComputerMap_GetQTaskType();
// 0 (widest) to 3; scripts read and write it as "Computer_nZoomLevel".
int16_t ComputerMap_GetZoomLevel();
void ComputerMap_ClearZoomLevel();
// The task to centre on when the page is next made, or null.
void ComputerMap_SetPositionTask(QTask* task);
// The camera position, kept across openings.
const Real64x3* ComputerMap_GetCameraPos();
void ComputerMap_SetCameraPos(const Real64x3* position);
// The point the camera glides to; (0, 0, 0) none.
const Real64x3* ComputerMap_GetTargetPos();

void ComputerMap_SetFOV(QTask* map, float tangent);
void ComputerMap_SetNoise(QTask* map, float noise, int32_t ticks);
float ComputerMap_SetZoomDelta(float target, float current);
void ComputerMap_PlayZoomSound(QTask* map);
void ComputerMap_SetCameraPosFromWorldPos(QTask* map, const Real64x3* position);
void ComputerMap_SetCameraPosRelativeToTerrain(QTask* map);
void ComputerMap_SetCameraPosFromTask(QTask* map, QTask* task);
void ComputerMap_SetFollowQTaskRef(QTask* map, QTask* task);
void ComputerMap_DeleteFollowQTaskRef(QTask* map);
// 1 when there is no limit or the point's x and y lie in the limit's square.
int32_t ComputerMap_CheckCameraPosAgainstLimit(QTask* map, const Real64x3* position);
void ComputerMap_ClipCameraPosAgainstLimit();
// The tick's input and picking.
void ComputerMap_Trace(QTask* map);
void ComputerMap_LoadBarsCallback(QTask* map, int32_t kind);
