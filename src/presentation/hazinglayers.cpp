/*
 * Haze layers live in the world's cube tree. Their camera-cube and enter/leave events push and pop
 * them on a shared stack of at most ten layers while a world is drawn. ResetList empties the stack
 * and the snapshot buffer. CreateHazingList copies the current stack into a 10000-slot buffer, and
 * those copies stay valid until the next reset. TraceLine sums density times in-slab length along
 * a segment and blends the layer colours by the same amounts. World_GetFogValue adds a depth term
 * and clamps the result to 0..1.
 */
#include "presentation/hazinglayers.h"

#include <algorithm>
#include <cmath>

#include "presentation/transcontext.h"
#include "presentation/viewport.h"
#include "world/qobj.h"
#include "world/world.h"

Hazinglayer* Hazinglayers_aptHazingStack[HAZINGLAYERS_STACK_SIZE] = {};
int32_t Hazinglayers_iHazingStack = 0;
int32_t Hazinglayers_iHazingBuffer = 0;

namespace {

// The fade band is 30% of the layer's height. For a layer 10 units thick, the fade reaches 1 once
// the start lies 3 units inside the boundary the segment leaves through.
constexpr float kFadeThickness = 0.3f;  // of the layer's thickness
// Scales both the summed fog amount and the log-depth term by 1/65536 before clamping.
constexpr float kFixedScale = 1.0f / 65536.0f;
// Subtracted from Viewport_GetLogZ's result before that result is scaled.
constexpr int32_t kLogZBias = 130;

struct HazinglayersModule {
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
    Hazinglayer* aptHazingBuffer[HAZINGLAYERS_BUFFER_SIZE]{};
};
HazinglayersModule Hazinglayers_t;

Hazinglayer* Layer(QTask* task) { return reinterpret_cast<Hazinglayer*>(task); }

// The stack has room for the layers one view can be in; more are not fogged.
void Push(Hazinglayer* layer) {
    if (Hazinglayers_iHazingStack < HAZINGLAYERS_STACK_SIZE)
        Hazinglayers_aptHazingStack[Hazinglayers_iHazingStack++] = layer;
}
void Pop() {
    if (Hazinglayers_iHazingStack > 0) --Hazinglayers_iHazingStack;
}

void* Hazinglayers_EnterCameraCubeHandler(QTask* task, void* /*context*/) {
    Hazinglayer* h = Layer(task);
    // A layer that already holds the camera is not pushed twice. When the stack is full, the flag
    // stays clear, so the matching LeaveCameraCube pops nothing.
    if (h->isInsideCamera || Hazinglayers_iHazingStack >= HAZINGLAYERS_STACK_SIZE) return nullptr;
    Push(h);
    h->isInsideCamera = 1;
    return nullptr;
}

void* Hazinglayers_LeaveCameraCubeHandler(QTask* task, void* /*context*/) {
    Hazinglayer* h = Layer(task);
    if (!h->isInsideCamera) return nullptr;
    Pop();
    h->isInsideCamera = 0;
    return nullptr;
}

void* Hazinglayers_EnterHandler(QTask* task, void* /*context*/) {
    // Layers that hold the camera already sit on the stack from EnterCameraCube. Only other layers
    // are pushed here and popped in LeaveHandler.
    if (!Layer(task)->isInsideCamera) Push(Layer(task));
    return nullptr;
}

void* Hazinglayers_LeaveHandler(QTask* task, void* /*context*/) {
    if (!Layer(task)->isInsideCamera) Pop();
    return nullptr;
}

Real64x3 Centre(const Real64x3* boxMin, const Real64x3* boxMax) {
    return Real64x3{(boxMin->x + boxMax->x) * 0.5, (boxMin->y + boxMax->y) * 0.5, (boxMin->z + boxMax->z) * 0.5};
}

void Store(Hazinglayer* h, const Real32x3* colour, float density, double bottom, double top) {
    h->vColour = colour ? *colour : Real32x3{0.0f, 0.0f, 0.0f};
    h->fDensity = density;
    h->fBottom = bottom;
    h->fTop = top;
}

// The length of the segment inside the slab; false when the cases miss it
// (only a coordinate that is not a number gets there).
bool InsideLength(double z1, double z2, double b, double t, float length, float dz, float* inside) {
    // Path length per unit of height change. For a segment of length 10 that rises 5 units, each
    // unit of slab crossed counts as 2.
    const double perUnit = dz != 0.0f ? length / std::fabs(dz) : 0.0;
    const bool startIn = b < z1 && z1 < t, endIn = b < z2 && z2 < t;
    // The segment crosses the whole slab, up or down, so the slab's thickness times perUnit is
    // used.
    if ((z1 <= b && z2 >= t) || (z1 >= t && z2 <= b)) {
        *inside = static_cast<float>(std::fabs(t - b) * perUnit);
    } else if (startIn && endIn) {
        *inside = length;
    } else if (startIn) {
        *inside = static_cast<float>(std::fabs((b >= z2 ? b : t) - z1) * perUnit);
    } else if (endIn) {
        *inside = static_cast<float>(std::fabs((b >= z1 ? b : t) - z2) * perUnit);
    } else {
        return false;
    }
    return true;
}

}  // namespace

void Hazinglayers_Open() {
    const QTaskType type = QTask_NewQTaskType("Hazinglayers", sizeof(Hazinglayer), QObj_GetQTaskType(), 0);
    Hazinglayers_t.eQTaskType = type;
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_ENTER_CAMERA_CUBE, Hazinglayers_EnterCameraCubeHandler);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_LEAVE_CAMERA_CUBE, Hazinglayers_LeaveCameraCubeHandler);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_ENTER, Hazinglayers_EnterHandler);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_LEAVE, Hazinglayers_LeaveHandler);
}

void Hazinglayers_Close() {
    QTask_DeleteQTaskType(Hazinglayers_t.eQTaskType);
    Hazinglayers_t.eQTaskType = QTASK_TYPE_UNDEFINED;
    Hazinglayers_iHazingStack = 0;
    Hazinglayers_iHazingBuffer = 0;
}

QTaskType Hazinglayers_GetQTaskType() { return Hazinglayers_t.eQTaskType; }

QTask* Hazinglayers_New(const Real64x3* boxMin, const Real64x3* boxMax, const Real32x3* colour, float settings,
                        double bottom, double top) {
    QTask* task = QTask_NewFn(nullptr, Hazinglayers_t.eQTaskType, nullptr);
    Hazinglayer* h = Layer(task);
    // The cube object is initialised before the draw queue and the layer fields are set.
    World_InitDynCubeObj(task);
    h->tDynCubeObj.nDrawCallQueue = 0;
    Store(h, colour, settings, bottom, top);
    h->ptWorld = World_ptActiveWorld;
    h->isInsideCamera = 0;
    // Without an active world the layer is never registered, and Update and Delete then skip their
    // world calls as well.
    if (h->ptWorld) {
        const Real64x3 centre = Centre(boxMin, boxMax);
        World_RegisterDynCubeObjFirstTimeMinMaxXYZ(h->ptWorld, task, &centre, boxMin, boxMax,
                                                   DYNCUBEOBJ_REGISTRATION_CLASS);
    }
    return task;
}

void Hazinglayers_Update(QTask* layer, const Real64x3* boxMin, const Real64x3* boxMax, const Real32x3* colour,
                         float settings, double bottom, double top) {
    if (!layer) return;
    Hazinglayer* h = Layer(layer);
    Store(h, colour, settings, bottom, top);
    if (!h->ptWorld) return;
    const Real64x3 centre = Centre(boxMin, boxMax);
    World_MoveDynCubeObjMinMaxXYZ(h->ptWorld, layer, &centre, boxMin, boxMax);
}

void Hazinglayers_Delete(QTask* layer) {
    if (!layer) return;
    Hazinglayer* h = Layer(layer);
    // A layer deleted mid-draw must not stay on the stack.
    int32_t kept = 0;
    // Compacts the stack in place, keeping the order of the other layers and removing every
    // occurrence of h.
    for (int32_t i = 0; i < Hazinglayers_iHazingStack; ++i)
        if (Hazinglayers_aptHazingStack[i] != h) Hazinglayers_aptHazingStack[kept++] = Hazinglayers_aptHazingStack[i];
    Hazinglayers_iHazingStack = kept;
    if (h->ptWorld) World_RemoveDynCubeObj(h->ptWorld, layer);
    QTask_Delete(layer);
}

// The draw sends no Leave to the layers, so the stack starts empty with every draw.
void Hazinglayers_ResetList() {
    // The flags are cleared because no LeaveCameraCube arrives for these layers. Left set, they
    // would make the next EnterCameraCube refuse to push the layer.
    for (int32_t i = 0; i < Hazinglayers_iHazingStack; ++i) Hazinglayers_aptHazingStack[i]->isInsideCamera = 0;
    Hazinglayers_iHazingStack = 0;
    Hazinglayers_iHazingBuffer = 0;
}

Hazinglayer* const* Hazinglayers_CreateHazingList(Hazinglayer* const** list, int32_t* count) {
    const int32_t n = Hazinglayers_iHazingStack;
    // Snapshots accumulate until the next reset. For example, with 9995 slots used, a stack of 6
    // does not fit and the caller gets an empty list.
    if (Hazinglayers_iHazingBuffer + n > HAZINGLAYERS_BUFFER_SIZE) {
        *list = nullptr;
        *count = 0;
        return nullptr;
    }
    Hazinglayer** copy = Hazinglayers_t.aptHazingBuffer + Hazinglayers_iHazingBuffer;
    std::copy_n(Hazinglayers_aptHazingStack, n, copy);
    Hazinglayers_iHazingBuffer += n;
    *list = copy;
    *count = n;
    return copy;
}

void Hazinglayers_TraceLine(Real32x3* colour, float* fog, const Real64x3* start, const Real64x3* end,
                            Hazinglayer* const* list, int32_t count) {
    const Real32x3 d{static_cast<float>(end->x - start->x), static_cast<float>(end->y - start->y),
                     static_cast<float>(end->z - start->z)};
    *colour = Real32x3{0.0f, 0.0f, 0.0f};
    *fog = 0.0f;
    float weight = 0.0f;
    const double z1 = start->z, z2 = end->z;
    for (int32_t i = 0; i < count; ++i) {
        const Hazinglayer* h = list[i];
        const double b = h->fBottom, t = h->fTop;
        float fade = 1.0f;
        // k turns distance into fade: 1 over 30% of the layer's thickness.
        const auto k = static_cast<float>(1.0 / ((t - b) * kFadeThickness));
        // A segment rising out through the top fades by how far its start lies below the top. A
        // segment sinking out through the bottom fades by how far its start lies above the bottom.
        if (d.z > 0.0f && z2 > t) fade = std::clamp(static_cast<float>(t - z1) * k, 0.0f, 1.0f);
        if (d.z < 0.0f && b > z2) fade = std::clamp(static_cast<float>(z1 - b) * k, 0.0f, 1.0f);
        const float length = Real32x3_FastLen(&d);
        if (!(length > 0.0f)) continue;
        // A segment wholly below or wholly above the slab adds nothing.
        if ((b >= z1 && b >= z2) || (z1 >= t && z2 >= t)) continue;
        float inside;
        if (!InsideLength(z1, z2, b, t, length, d.z, &inside)) continue;
        const float amount = inside * h->fDensity;
        *fog += amount * fade;
        // The colour is the average of the layer colours, weighted by each layer's unfaded amount.
        // For example, amounts 1 and 3 give 25% of the first colour and 75% of the second. The
        // first contributing layer sets the colour outright, since the weight starts at 0.
        if (amount != 0.0f) {
            const float total = weight + amount;
            colour->x = (weight * colour->x + amount * h->vColour.x) / total;
            colour->y = (weight * colour->y + amount * h->vColour.y) / total;
            colour->z = (weight * colour->z + amount * h->vColour.z) / total;
            weight = total;
        }
    }
}

void World_GetFogValue(float* fog, const Real64x3* point, float depth, float depthFactor, Hazinglayer* const* list,
                       int32_t count) {
    // When no list is given, a fresh snapshot of the current stack is taken, which uses up buffer
    // slots until the next reset.
    if (!list) Hazinglayers_CreateHazingList(&list, &count);
    Real32x3 colour;
    float amount;
    Hazinglayers_TraceLine(&colour, &amount, &TransContext_tActiveTransContext.vCamera, point, list, count);
    // k is 0.17 at zoom 0 and 1 at zoom 1. Below 1 it shortens the depth; for example, zoom 0.5
    // gives k = 0.585.
    const float k = TransContext_tActiveTransContext.fZoom * 0.83f + 0.17f;
    if (k < 1.0f) depth *= k;
    // The fog amount and the biased log depth times depthFactor are summed, and both are scaled by
    // 1/65536.
    const float value =
        amount * kFixedScale + static_cast<float>(Viewport_GetLogZ(depth) - kLogZBias) * depthFactor * kFixedScale;
    *fog = std::clamp(value, 0.0f, 1.0f);
}
