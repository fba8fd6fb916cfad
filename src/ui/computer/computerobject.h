// Computer objects drawing: the map page's task that asks the world's objects
// to draw themselves on the satellite map ("DrawComputerObject" with one
// ComputerObjectInfo for the whole pass), and the sprite, marker and label
// drawing they answer with.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
// ComputerObjectInfo, the drawing events and the drawing calls, which the world uses.
#include "presentation/uilink.h"

// The groups a draw pass asks, by bit of nDrawFlags.
constexpr int32_t COMPUTEROBJECT_DRAW_HUMANS = 0x01;
constexpr int32_t COMPUTEROBJECT_DRAW_VEHICLES = 0x02;
constexpr int32_t COMPUTEROBJECT_DRAW_HILIGHTS = 0x04;
// Security camera lenses: only for the defending team of a network game, above zoom level 0.
constexpr int32_t COMPUTEROBJECT_DRAW_CAMERAS = 0x08;
// The notify list and the AI mounted guns.
constexpr int32_t COMPUTEROBJECT_DRAW_NOTIFIED = 0x10;
constexpr int32_t COMPUTEROBJECT_DRAW_ALL = 0x1F;

constexpr int32_t COMPUTEROBJECT_MARKER_COLORS = 6;
// Markers smaller than this (0.75 m) are drawn this size.
constexpr float COMPUTEROBJECT_MIN_MARKER_SIZE = 3072.0f;
constexpr float COMPUTEROBJECT_DEPTH = 532.48f;
constexpr uint32_t COMPUTEROBJECT_FLAGS = 0x400C0000u;
constexpr uint32_t COMPUTEROBJECT_SPRITE_MARKER_FLAGS = 0x400C0008u;
// Sprites snap to the ground between 500 m above and 100 m below the object.
constexpr double COMPUTEROBJECT_SNAP_ABOVE = 2048000.0;
constexpr double COMPUTEROBJECT_SNAP_BELOW = 409600.0;

struct ComputerObject {
    QTask tQTask;
    int32_t nDrawFlags;
};

// Red, yellow, green, light green, blue, light blue (0 to 255).
extern const Real32x3 ComputerObject_atMarkerColor[COMPUTEROBJECT_MARKER_COLORS];

void ComputerObject_Open();
void ComputerObject_Close();

QTaskType ComputerObject_GetQTaskType();
// The map page's drawing task, drawing nothing until its flags are set.
QTask* ComputerObject_New(QTask* parent);
void ComputerObject_SetDrawFlags(QTask* task, int32_t flags);
int32_t ComputerObject_GetDrawFlags(const QTask* task);

// The ground under the record's object: the first surface a line from 500 m
// above to 100 m below it meets, else the lower end.
void ComputerObject_SnapToObject(const ComputerObjectInfo* info, Real64x3* out);
// Screen point of a camera-space point (x, y, depth); the depth counts as at
// least 1. With isClamped the point is held inside the map's screen margins.
void ComputerObject_ProjectRotatedPos(float* x, float* y, const Real32x3* point, const ComputerObjectInfo* info,
                                      int32_t isClamped);
// Screen point (and depth, when asked) of a world point.
void ComputerObject_ProjectWorldPos(float* x, float* y, float* depth, const Real64x3* point,
                                    const ComputerObjectInfo* info);

// Every rigid model object: its sprite, marker and label in the record's look.
void* RigidDynCubeObj_DrawComputerObjectHandler(QTask* object, void* info);
// Vehicles: a yellow box at zoom levels 1 and 2 while in the world.
void* ComputerObject_VehicleDrawComputerObjectHandler(QTask* vehicle, void* info);
