// Buildings, rooms and portal counters; the room query and the building's
// traces; interior objects registered with the rooms that hold them.
//
// A building (SectorObject) is a rigid model object whose model's attach
// points include rooms (Sector): rigid objects of their own, kept in the
// building's room container and never linked into the cube tree, so the
// building answers the world's queries for them.
#pragma once
#include <cstdint>

#include "foundation/objectvector.h"
#include "foundation/qtask.h"
#include "foundation/real.h"
#include "models/rigiddyncubeobj.h"
#include "presentation/clipping.h"
#include "presentation/shadowvolume.h"

struct Hazinglayer;
struct World;

constexpr int32_t SECTOR_PORTALS = 64;
constexpr int8_t SECTOR_PORTAL_OPEN_MAX = 127;
// Draw queues of buildings, and of rooms and interior objects.
constexpr int32_t SECTOROBJECT_DRAW_CALL_QUEUE = 3;
constexpr int32_t SECTOR_DRAW_CALL_QUEUE = 12;
// Both probes of the room query start this much (0.1 m) above the point when asked.
constexpr double SECTOR_PROBE_RAISE = 409.6;
constexpr uint32_t SECTORINTERIOROBJECT_GROUP = 0x8000000;
constexpr int32_t SECTOROBJECT_INTERIOR_RECORDS = 1000;
constexpr int32_t SECTOROBJECT_DRAW_REQUESTS = 20;

// A screen rectangle a room is seen through.
using SectorClipWindow = ClippingRect;

struct Sector {
    RigidDynCubeObj tRigid;
    QObjectVector* ptInterior;     // QTask* elements: the objects standing in the room
    QObjectVector* ptClipWindows;  // SectorClipWindow, filled while drawing
    int8_t anPortalOpen[SECTOR_PORTALS];  // open while non-zero
    int32_t isDrawn;
    // A sphere holding every collision vertex of the model (model space);
    // lines that miss it cannot hit the room. Negative radius: no collision.
    Real32x3 vTraceCentre;
    float fTraceRadius;
};

struct SectorObject {
    Sector tSector;
    QTask* ptRoomContainer;  // a MagicObjContainer whose children are the rooms; null before a model
    Real32x3 vInsideAmbient;
    Real32x3 vInsideCentre;  // model space
    float fInsideRadius;
    ShadowVolumeProtect tProtect;
};

inline Sector* Sector_Get(QTask* task) { return reinterpret_cast<Sector*>(task); }
inline SectorObject* SectorObject_Get(QTask* task) { return reinterpret_cast<SectorObject*>(task); }

// The context of "GetSector": which room of which building holds a point.
// The caller sets the point, the raise flag and clears room and building.
struct GetSectorRequest {
    const Real64x3* ptPoint;
    int32_t isRaise;
    QTask* ptSector;        // out: the room
    QTask* ptSectorObject;  // out: its building
    Real64x3 vCentre;       // out: the building's inside sphere, world coordinates
    float fRadius;
    double fDistance;  // the accepted room's nearer probe distance; valid while a building is set
};

// One registered interior object: the element of its room's interior vector
// that holds it, the room and the room's building.
struct SectorInteriorRecord {
    QTask** pptSlot;
    QTask* ptSector;
    QTask* ptSectorObject;
};

struct SectorSphere {
    Real32x3 vCentre;
    float fRadius;
};

// ---- Module ----
void SectorObject_Open();
void SectorObject_Close();
QTaskType Sector_GetQTaskType();
QTaskType SectorObject_GetQTaskType();
QTaskType SectorInteriorObject_GetQTaskType();
QTaskEvent SectorObject_GetRegisterInteriorQTaskEvent();
QTaskEvent SectorObject_GetRemoveInteriorQTaskEvent();
// Interior records in use (at most SECTOROBJECT_INTERIOR_RECORDS).
int32_t SectorObject_GetInteriorRecordCount();

// ---- Buildings and rooms ----
void SectorObject_SetModel(QTask* building, LODVirModel* slot);
void SectorObject_SetOrientation(QTask* building, const Real32x9* orientation);
void SectorObject_UpdateAttachObjects(QTask* building);
void Sector_SetLODVirModel(QTask* room, LODVirModel* slot);
// Portal numbers outside 0 to 63 change nothing.
void Sector_SetPortalOpen(QTask* room, int32_t portal, int32_t isOpen);
void Sector_SetPortalOpenAdditive(QTask* room, int32_t portal, int32_t isOpen);
int32_t Sector_IsPortalOpen(const QTask* room, int32_t portal);
// The mean of the portal's vertices over the active building and its rooms
// (model space) added to the object's position; returns the object's position.
const Real64x3* SectorObject_GetAveragePortalPos(QTask* object, int32_t portal, Real64x3* out);
QTask* Sector_GetFirstAttachObject(QTask* room);
// The building the drawing most recently entered; none on a server.
extern QTask* SectorObject_ptActiveSectorObject;

// ---- Bounding spheres ----
void SectorObject_AddSphere(QObjectVector* set, QTask* task);
void SectorObject_GetOptimalInsideSphere(QTask* building, Real32x3* centre, float* radius);
void SectorObject_GetOptimalOutsideSphere(QTask* building, Real32x3* centre, float* radius);
// Merges pairwise, closest centres first, into the first sphere; returns the
// count left (1 unless the set was empty).
int32_t SectorObject_MergeSpheres(SectorSphere* spheres, int32_t count);

// ---- Interior objects ----
int32_t SectorObject_RegisterInteriorDynCubeObj(World* world, QTask* object, const Real64x3* point);
int32_t SectorObject_RegisterInteriorDynCubeObjSpecificSectorObject(World* world, QTask* building, QTask* object,
                                                                    const Real64x3* point);
void SectorObject_MoveInteriorDynCubeObj(World* world, QTask* object, const Real64x3* point);
void SectorObject_RemoveInteriorDynCubeObj(QTask* object);
void Sector_CleanUpReferences(QTask* room);
void SectorInteriorObject_CheckConditionalStatus(QTask* object, QTask* candidate);

// ---- Drawing ----
// A room reached by the portal pass this frame, with the union of the
// rectangles it was seen through.
struct SectorDrawRequest {
    SectorClipWindow tRect;
    QTask* ptSector;
};
// What the render mode's "DrawRigidMesh" receives for a room.
struct SectorDrawContext {
    QTask* ptObject;
    const int32_t* anLights;
    int32_t nLights;
    Hazinglayer* const* aptFog;
    int32_t nFog;
};
// Records (or widens) the room's request and follows its visible portals.
// Past SECTOROBJECT_DRAW_REQUESTS rooms in one building's frame a new room is
// dropped and counted. The flag is not used.
void SectorObject_RequestSector(QTask* room, const Real32x2* viewMin, const Real32x2* viewMax, int32_t level,
                                int32_t flag);
void SectorObject_TraverseSector(QTask* room, const Real32x2* viewMin, const Real32x2* viewMax, int32_t level);
// 1 when portal `portal` (an index into the level's portals) of the room is
// open, faces the camera (or the camera stands within 0.1 m of its plane) and
// its screen rectangle, written out unclipped, meets the view rectangle.
int32_t Sector_IsPortalVisible(QTask* room, int32_t level, int32_t portal, const Real32x2* viewMin,
                               const Real32x2* viewMax, Real32x2* outMin, Real32x2* outMax);
// Grows the rectangle by the part of the triangle inside the display area
// and beyond the near distance.
void SectorObject_CheckTriangle(const ClippingVertex* a, const ClippingVertex* b, const ClippingVertex* c,
                                ClippingRect* rect, float nearDistance);
void SectorObject_DrawSector(const SectorDrawRequest* request);
// Portals are not drawn: does nothing.
void Sector_DrawPortal();
// Rooms dropped because the request pool was full, since the module opened.
int32_t SectorObject_GetDroppedRequestCount();

// ---- Handlers ----
void* Sector_EnterHandler(QTask* room, void* context);
void* Sector_CreateHandler(QTask* room, void* record);
void* Sector_DeleteHandler(QTask* room);
void* Sector_RegisterHandler(QTask* room, void* request);
void* Sector_RemoveHandler(QTask* room, void* request);
void* Sector_UpdateAttachmentHandler(QTask* room);
// Linked to nothing: places the room at the pose the record's two pointers give.
struct SectorMoveRecord {
    const Real64x3* ptPosition;
    const Real32x9* ptOrientation;
};
void* Sector_MoveHandler(QTask* room, void* record);

void* SectorObject_EnterHandler(QTask* building, void* context);
void* SectorObject_CreateHandler(QTask* building, void* context);
void* SectorObject_DeleteHandler(QTask* building);
void* SectorObject_GetNextZHandler(QTask* building, void* request);
void* SectorObject_TraceLinesHandler(QTask* building, void* request);
void* SectorObject_LineOfSightHandler(QTask* building, void* request);
void* SectorObject_GetMaterialHandler(QTask* building, void* request);
void* SectorObject_GetSectorHandler(QTask* building, void* request);
void* SectorObject_RunHandler(QTask* building);
void* SectorObject_GetClosestVertex(QTask* building, void* request);
void* SectorObject_RegisterHandler(QTask* building, void* request);
void* SectorObject_RemoveHandler(QTask* building, void* request);
void* SectorObject_UpdateAttachmentHandler(QTask* building);

void* SectorInteriorObject_RegisterHandler(QTask* object, void* request);
void* SectorInteriorObject_RemoveHandler(QTask* object, void* request);
void* SectorInteriorObject_RegisterInteriorHandler(QTask* object, void* building);
void* SectorInteriorObject_RemoveInteriorHandler(QTask* object, void* request);
