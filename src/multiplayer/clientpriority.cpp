/*
 * Decides how much one player matters to another and how often a client is sent updates. Bodies
 * are taken from client records and projected into a viewer's eye, using a fixed turn and a
 * 640x480 screen. A subject rates high when it is spectated, nearer than the near distance, or
 * inside a zoom-scaled far distance and on screen. Client_GetGlobalPriority finds the local client
 * and asks whether any other client rates it high. The three delay getters map the client's
 * bandwidth through one step-table lookup.
 */
#include "multiplayer/clientpriority.h"

#include <cmath>
#include <iterator>

#include "foundation/qreference.h"
#include "humans/human.h"
#include "humans/humanview.h"
#include "multiplayer/client.h"
#include "multiplayer/netmanager.h"

namespace {


// A null client yields a null body, so callers test only the returned task.
QTask* BodyOf(NetworkClient* client) { return client ? QReference_GetQTask(client->ptHuman) : nullptr; }

// A body counts only when it exists and is registered as a dynamic cube object; an unregistered
// body gives low priority.
bool IsInWorld(QTask* body) { return body && DynCubeObj_IsRegistered(body); }

// Rows are kept in ascending bandwidth order, and Lookup depends on that order.
struct IntervalRow {
    int32_t nBandwidth;  // the row holds up to this bandwidth
    int32_t nValue;
};

// Bandwidth 0 takes row 0, whose bound is never compared; otherwise rows from index 1 are scanned
// and the first bound at or above the bandwidth wins. Example: HIGH_DELAY at 120 passes 100 and
// stops at 150, giving 110. A negative bandwidth stops at the first scanned row. Above the last
// bound, the fallback is returned.
int32_t Lookup(const IntervalRow* rows, int32_t count, int32_t otherwise, int32_t bandwidth) {
    if (bandwidth == 0) return rows[0].nValue;
    for (int32_t i = 1; i < count; ++i)
        if (bandwidth <= rows[i].nBandwidth) return rows[i].nValue;
    return otherwise;
}

// More bandwidth shortens the high-priority interval; beyond 499 the fallback of 30 matches the
// zero row.
constexpr IntervalRow HIGH_DELAY[] = {{0, 30},   {100, 150}, {150, 110}, {200, 90}, {250, 80},
                                      {300, 70}, {350, 60},  {400, 50},  {450, 45}, {499, 40}};
constexpr IntervalRow LOW_DELAY[] = {{0, 450}, {100, 1000}, {200, 900}, {300, 800}, {400, 700}, {499, 600}};
// Example: bandwidth 250 passes 100, stops at 299 and gives 200; above 499 the fallback is 50.
constexpr IntervalRow FORCE_UPDATE[] = {{0, 3}, {100, 400}, {299, 200}, {499, 100}};

// Where the position falls on the screen of the eye, and its depth.
void ProjectFromEye(Real32x2* screen, float* depth, const HumanViewEye& view, const Real64x3* position) {
    // The view turned by -π/2 about its alpha axis; the turn itself is fixed.
    static const Real32x9 turn = [] {
        Real32x9 r;
        Real32x9_CreateAlpha(&r, -REAL32_PI_HALF);
        return r;
    }();
    Real32x9 m;
    Real32x9_Multiply(&m, &view.tOrientation, &turn);
    const float dx = static_cast<float>(position->x - view.vPosition.x);
    const float dy = static_cast<float>(position->y - view.vPosition.y);
    const float dz = static_cast<float>(position->z - view.vPosition.z);
    // The transposed orientation: one column per component.
    const float x = dx * m.m00 + dy * m.m10 + dz * m.m20;
    const float y = dx * m.m01 + dy * m.m11 + dz * m.m21;
    const float d = dx * m.m02 + dy * m.m12 + dz * m.m22;
    *depth = d;
    // Depth is written before this test, so a point behind the eye (or a NaN depth) reports its
    // depth and leaves the screen output as the caller set it.
    if (!(d > 0.0f)) return;
    // A zero or negative zoom is treated as 1, so the division below never divides by it.
    const float zoom = view.fZoom > 0.0f ? view.fZoom : 1.0f;
    const float w = static_cast<float>(CLIENT_SCREEN_WIDTH), h = static_cast<float>(CLIENT_SCREEN_HEIGHT);
    // A point on the view axis (x = 0) lands at 320,240; with x equal to d and zoom 1 it lands at
    // 320 + 320 = 640, the right edge.
    screen->x = x / d * (w / 2.0f) / zoom + w / 2.0f;
    screen->y = y / d * (w / 2.0f) / zoom + h / 2.0f;  // aspect 1
}

// The bounds are strict, so a point exactly on an edge counts as off screen.
bool IsOnScreen(const HumanViewEye& view, QTask* seen) {
    Real32x2 screen{-1.0f, -1.0f};
    float depth = 0.0f;
    ProjectFromEye(&screen, &depth, view, Human_GetPos(seen));
    return depth > 0.0f && screen.x > 0.0f && screen.x < CLIENT_SCREEN_WIDTH && screen.y > 0.0f &&
           screen.y < CLIENT_SCREEN_HEIGHT;
}

}  // namespace

void Client_ProjectWorldPos(Real32x2* screen, float* depth, QTask* viewer, const Real64x3* position) {
    HumanViewEye view;
    HumanView_GetEye(&view, viewer);
    ProjectFromEye(screen, depth, view, position);
}

// Gives 0 when either body is missing; unlike the priority test, registration in the world is not
// checked.
int32_t Client_IsClientVisible(NetworkClient* viewer, NetworkClient* subject) {
    QTask* eye = BodyOf(viewer);
    QTask* seen = BodyOf(subject);
    if (!eye || !seen) return 0;
    HumanViewEye view;
    HumanView_GetEye(&view, eye);
    return IsOnScreen(view, seen) ? 1 : 0;
}

// Check order matters. A subject out of the world is never high, even when spectated. Spectating
// is tested before the receiver's body, so a spectator without a body still rates it high. The
// near test ignores the view. Example: far 100 with zoom mode at zoom 4 becomes 25.
int32_t Client_GetClientPriority(NetworkClient* receiver, NetworkClient* subject, double nearDistance,
                                 double farDistance) {
    QTask* seen = BodyOf(subject);
    if (!IsInWorld(seen)) return 0;
    if (receiver->nSpectateTarget == subject->nNetworkID) return 1;
    QTask* eye = BodyOf(receiver);
    if (!IsInWorld(eye)) return 0;
    const double d = Real64x3_Distance(Human_GetPos(eye), Human_GetPos(seen));
    if (d < nearDistance) return 1;
    HumanViewEye view;
    HumanView_GetEye(&view, eye);
    if (view.isZoomMode && view.fZoom > 0.0f) farDistance /= view.fZoom;
    // The eye just read is the one the visibility test would read again.
    return d < farDistance && IsOnScreen(view, seen) ? 1 : 0;
}

int32_t Client_GetGlobalPriority(double nearDistance, double farDistance) {
    // The first pass stops at the first client flagged local.
    NetworkClient* self = nullptr;
    for (NetworkClient* c = NetManager_GetNextClient(nullptr); c && !self; c = NetManager_GetNextClient(c))
        if (c->bFlags & CLIENT_FLAG_LOCAL) self = c;
    if (!self) return 0;
    // The local client is the subject, and every other client is tried as receiver; the first high
    // rating ends the search.
    for (NetworkClient* c = NetManager_GetNextClient(nullptr); c; c = NetManager_GetNextClient(c))
        if (c != self && Client_GetClientPriority(c, self, nearDistance, farDistance)) return 1;
    return 0;
}

int32_t Client_GetHighDelay(const NetworkClient* client) {
    return Lookup(HIGH_DELAY, static_cast<int32_t>(std::size(HIGH_DELAY)), 30, client->tStats.nBandwidth);
}

int32_t Client_GetLowDelay(const NetworkClient* client) {
    return Lookup(LOW_DELAY, static_cast<int32_t>(std::size(LOW_DELAY)), 550, client->tStats.nBandwidth);
}

int32_t Client_GetDeltaSpeedForceUpdate(const NetworkClient* client) {
    return Lookup(FORCE_UPDATE, static_cast<int32_t>(std::size(FORCE_UPDATE)), 50, client->tStats.nBandwidth);
}
