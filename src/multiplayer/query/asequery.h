// The server's All-Seeing Eye query layer: its own UDP socket at the game port
// + ASEQUERY_PORT_OFFSET answers the status query "s" with an "EYE1" reply of
// strings each led by a length byte (length + 1): the game name, the game
// port, the server's status from ASEQuery_wantstatus, the rules from
// ASEQuery_wantrules ending with an empty string, then per player from
// ASEQuery_wantplayers a byte of present fields and those fields. Every reply
// passes the per-source limiter. The game defines the three want functions.
#pragma once
#include <cstdint>

constexpr int32_t ASEQUERY_PORT_OFFSET = 123;
constexpr char ASEQUERY_GAME_NAME[] = "dorozidozo2d";
// Field flags of a player entry.
enum : uint8_t {
    ASEQUERY_PLAYER_NAME = 1,
    ASEQUERY_PLAYER_TEAM = 2,
    ASEQUERY_PLAYER_SKIN = 4,
    ASEQUERY_PLAYER_SCORE = 8,
    ASEQUERY_PLAYER_PING = 16,
    ASEQUERY_PLAYER_TIME = 32,
};
constexpr int32_t ASEQUERY_MAX_REPLY = 8192;
// Datagrams read by one check.
constexpr int32_t ASEQUERY_MAX_READS = 64;

// Binds the query socket on the address (dotted IPv4 text, "0.0.0.0" for all)
// at hostport + ASEQUERY_PORT_OFFSET. Non-zero on success; else
// ASEQuery_error tells why. internet is kept for the call's shape: this
// layer announces to no master.
int32_t ASEQuery_initialize(int32_t hostport, int32_t internet, const char* address);
// Answers every waiting query. 0 when the socket failed (ASEQuery_error).
int32_t ASEQuery_check();
void ASEQuery_shutdown();
// The query socket, -1 when none (for the server's socket wait).
int32_t ASEQuery_getsocket();
extern char ASEQuery_error[256];

// Inside ASEQuery_wantstatus: the server's status.
void ASEQuery_status(const char* hostname, const char* gametype, const char* mapname, const char* gamever,
                     int32_t password, int32_t numplayers, int32_t maxplayers);
// Inside ASEQuery_wantrules: one rule.
void ASEQuery_addrule(const char* key, const char* value);
// Inside ASEQuery_wantplayers: one player; a null field is left out.
void ASEQuery_addplayer(const char* name, const char* team, const char* skin, const char* score, const char* ping,
                        const char* time);

// Defined by the game.
void ASEQuery_wantstatus();
void ASEQuery_wantrules();
void ASEQuery_wantplayers();
