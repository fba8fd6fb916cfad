// Who matters to whom: projection into a player's view, the priority of one
// player for another, and the send intervals chosen by a client's bandwidth.
#pragma once
#include <cstdint>

#include "foundation/real.h"

struct NetworkClient;
struct QTask;

// The screen a dedicated server projects into.
constexpr int32_t CLIENT_SCREEN_WIDTH = 640;
constexpr int32_t CLIENT_SCREEN_HEIGHT = 480;

// Depth along the viewer's view; the screen position only when depth > 0.
void Client_ProjectWorldPos(Real32x2* screen, float* depth, QTask* viewer, const Real64x3* position);
int32_t Client_IsClientVisible(NetworkClient* viewer, NetworkClient* subject);
// 1 high, 0 low; near and far in world units.
int32_t Client_GetClientPriority(NetworkClient* receiver, NetworkClient* subject, double nearDistance,
                                 double farDistance);
// 1 when any other client rates this machine's player high.
int32_t Client_GetGlobalPriority(double nearDistance, double farDistance);

// Milliseconds between high and low priority sends, and the change of
// velocity that forces an update sooner.
int32_t Client_GetHighDelay(const NetworkClient* client);
int32_t Client_GetLowDelay(const NetworkClient* client);
int32_t Client_GetDeltaSpeedForceUpdate(const NetworkClient* client);
