// What one player may do to the others' game, judged on the server before a
// player's message is applied or relayed: the places his body can have
// reached, how often he activates, talks and changes his settings, and names
// kept apart. Refusals are counted with the session's dropped messages.
#pragma once
#include <cstdint>

#include "foundation/real.h"

struct NetworkClient;
struct ClientUpdate;
struct QTask;

// How fast a body's place may change, metres per second: twice a run along
// the ground (lag and lost packets), a zip-wire slide, up and down. A body
// saves up what it did not use for a few seconds (updates lost on the way),
// and starts from a small allowance at a place the server set. A slide's
// speed tends to 99 times twice the gravity per tick times its wire's drop
// per metre; its part along the ground is at most 32.3 m/s (at 45 degrees).
constexpr double SERVERGUARD_GROUND_SPEED = 12.0;
constexpr double SERVERGUARD_SLIDE_SPEED = 40.0;
constexpr double SERVERGUARD_UP_SPEED = 8.0;
constexpr double SERVERGUARD_DOWN_SPEED = 60.0;
constexpr double SERVERGUARD_SAVED_SECONDS = 3.0;
constexpr double SERVERGUARD_MAX_DROP = 20.0;  // metres saved up for falling
constexpr double SERVERGUARD_START_METRES = 4.0;
// A slide moves at its speed only hanging under a sloping wire (0.75 m below
// its line) and only from a place that already hung there: the grab itself
// is a move along the ground. The fall after it keeps the slide's speed for
// as long as a fall from a wire lasts (4 s fall 150 m in the air).
constexpr double SERVERGUARD_WIRE_REACH = 3.0;  // metres from the wire's line
constexpr int32_t SERVERGUARD_SLIDE_FALL_MS = 4000;
// A body stands on the rigid object found under its feet, probing from this
// far above them to this far below (its copy of a carrier may lag or lead the
// server's by a tick or two); the object carries its last accepted place.
constexpr double SERVERGUARD_CARRIER_ABOVE = 1.5;  // metres
constexpr double SERVERGUARD_CARRIER_BELOW = 1.0;
// Beyond a terrain's rectangle grown by half its larger side and this, no body stands.
constexpr double SERVERGUARD_WORLD_MARGIN = 64.0 * 4096.0;
// Metres under the ground a body may stand (a cellar); deeper it went through the ground.
constexpr double SERVERGUARD_MAX_UNDERGROUND = 10.0;

// What a player does a limited number of times: takes per second and burst.
enum ServerGuardRate : int32_t {
    SERVERGUARD_RATE_ACTIVATE,
    SERVERGUARD_RATE_CHAT,
    SERVERGUARD_RATE_SETTINGS,
    SERVERGUARD_RATES
};
constexpr int32_t SERVERGUARD_ACTIVATE_PER_SECOND = 4;
constexpr int32_t SERVERGUARD_ACTIVATE_BURST = 8;
constexpr int32_t SERVERGUARD_CHAT_PER_SECOND = 1;
constexpr int32_t SERVERGUARD_CHAT_BURST = 4;
constexpr int32_t SERVERGUARD_SETTINGS_PER_SECOND = 1;
constexpr int32_t SERVERGUARD_SETTINGS_BURST = 5;

// Forgets every player's allowances (a new session).
void ServerGuard_Reset();
// Lets go of what the players stood on (the session's messages close).
void ServerGuard_Close();

// Whether the player's own update may move his body on the server: the body
// alive, the place inside the world and within what the body can have covered
// since its last accepted place (HumanRemote's last record, or a place the
// server set), carried on by what it stood on there (a lift, a vehicle).
// Accepting spends the allowance; a refusal is counted (dead or position) and
// the body keeps its last accepted place. now in ms (Timer_Read).
int32_t ServerGuard_AcceptsUpdate(NetworkClient* client, const ClientUpdate* record, int32_t now);
// The server set the body's place (a spawn): the next update starts from the
// small allowance, standing on and hanging under nothing.
void ServerGuard_StartReference(NetworkClient* client, int32_t now);
// Whether a position (world units) lies inside the world's bounds.
int32_t ServerGuard_IsInsideWorld(const Real64x3* position);
// Whether a place (world units) lies deeper under the active terrain's ground
// than a cellar reaches; 0 without a terrain.
int32_t ServerGuard_IsUnderground(const Real64x3* position);

// 1 when the player may do one more of the kind now; 0 (counted as a flood)
// when he is beyond its rate.
int32_t ServerGuard_Take(const NetworkClient* client, int32_t rate, int32_t now);

// Makes the name (size bytes with its terminator) differ from every other
// player's, ignoring case: a taken name gets " (2)", " (3)" and so on, cut to
// fit. 1 when it was changed.
int32_t ServerGuard_MakeNameUnique(char* name, int32_t size, int32_t ownID);
