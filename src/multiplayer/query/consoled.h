// Remote text console: operators send lines beginning with "/" to the game
// port, log in with the super-user password ("rconpass") and then run the
// same commands as the in-game console; the line "logout" gives the seat
// back. Answers go back as kind-8 packets.
#pragma once
#include <cstddef>
#include <cstdint>

#include "foundation/qtask.h"
#include "multiplayer/network/network.h"

// Logged-in users at once; a login beyond them is refused.
constexpr int32_t CONSOLED_MAX_USERS = 16;
// Failed logins from one IPv4 address within the window lock it out for the
// lock-out time; the table of failing addresses forgets the least recent first,
// but never an address still locked out.
constexpr int32_t CONSOLED_MAX_FAILURES = 5;
constexpr int32_t CONSOLED_FAILURE_WINDOW = 60000;
constexpr int32_t CONSOLED_LOCKOUT = 60000;
constexpr int32_t CONSOLED_FAILURE_SOURCES = 64;
// Failed logins from all strangers together: CONSOLED_GLOBAL_FAILURE_RATE
// thousandths of a try per millisecond, at most CONSOLED_GLOBAL_FAILURE_BURST
// at once; beyond them logins are neither checked nor answered.
constexpr int32_t CONSOLED_GLOBAL_FAILURE_RATE = 2;  // 2 a second
constexpr int32_t CONSOLED_GLOBAL_FAILURE_BURST = 8;
// What NetManager_StartConsoleListener gives the task: a script's one-shot
// console that dies without logging out gives its seat back within about a
// minute.
constexpr int32_t CONSOLED_CHECK_INTERVAL = 5000;
constexpr int32_t CONSOLED_IDLE_TIMEOUT = 60000;
// A login finding every seat taken takes the seat of the user silent longest
// when that one has been silent this long.
constexpr int32_t CONSOLED_SEAT_RECLAIM = 10000;
// The line a user sends to leave; the seat is freed and the answer says so.
constexpr char CONSOLED_LOGOUT_LINE[] = "logout";
constexpr char CONSOLED_LOGOUT_ANSWER[] = "Logged out";
// The console fields of a LIST message.
constexpr int32_t CONSOLED_LIST_FLAG_OFFSET = 24;
constexpr int32_t CONSOLED_LIST_ADDRESS_OFFSET = 26;
constexpr int32_t CONSOLED_LIST_ADDRESS_SIZE = 16;

struct ConsoledParams {
    int32_t nCheckInterval;  // ms between idle checks
    int32_t nIdleTimeout;  // ms of silence before a user is logged out
};

// A user is the whole sender address: another port is another user.
struct ConsoledUser {
    NetworkAddress tAddress;
    int32_t nLastLine;  // ms
};

struct ConsoledQTask {
    QTask tQTask;
    ConsoledUser atUsers[CONSOLED_MAX_USERS];
    int32_t nUsers;
    NetworkAddress tEvalAddress;  // the console whose line is being evaluated
    int32_t isEvalProgress;
    int32_t nLastCheck;  // ms
    int32_t nCheckInterval;
    int32_t nIdleTimeout;
};

void Consoled_Open();
void Consoled_Close();
QTaskType Consoled_GetQTaskType();
QTask* Consoled_New(QTask* parent, const ConsoledParams* params);
// The first console task under the network manager, or null.
ConsoledQTask* Consoled_GetConsoled();

// The transport's hand-off of a datagram whose first byte is "/".
void Consoled_CB(char* text, int32_t length, const NetworkAddress* from);
// One line (without the "/" and a final line feed) from the sender.
void Consoled_ProcessInput(const char* line, int32_t length, const NetworkAddress* from, const uint8_t octets[4],
                           int32_t port);
ConsoledUser* Consoled_GetUser(const NetworkAddress* address);
// When every seat is taken, the seat of the user silent longest once that one
// has been silent CONSOLED_SEAT_RECLAIM (told it timed out); else null.
ConsoledUser* Consoled_AddUser(const NetworkAddress* address);
// Frees the user's seat; 1 when it was a user.
int32_t Consoled_RemoveUser(const NetworkAddress* address);
// Logs out the first idle user: 1, or 0 when none is idle.
int32_t Consoled_RemoveIdleUser();
void Consoled_RemoveAllIdleUsers();
// The guard on password tries from strangers: 0 while the sender's address is
// locked out after failures or the server-wide rate of failed tries is used up.
int32_t Consoled_IsLoginTryAllowed(const NetworkAddress* from, int32_t now);
// Counts a failed try against the sender's address and the server-wide rate;
// the address is locked out after CONSOLED_MAX_FAILURES within the window.
void Consoled_CountFailedLogin(const NetworkAddress* from, int32_t now);
// The whole text against "rconpass", in constant time; logs the outcome.
int32_t Consoled_IsAuthenticationValid(const char* text);
// The whole text of the length against "rconpass" in a time that depends on
// neither; an empty configured password never matches.
int32_t Consoled_IsSuperUserPassword(const char* text, size_t length);
// Password tries from an IPv4 address, the console's logins and the players'
// in-game "rcon" alike: 1 when a try may be checked now (the address is not
// locked out and the server-wide rate is not spent); a failed try counts
// toward both; a good one forgets the address's failures.
int32_t Consoled_IsPasswordTryAllowed(uint32_t ip);
void Consoled_CountPasswordFailure(uint32_t ip);
void Consoled_ForgetPasswordFailures(uint32_t ip);

int32_t Consoled_IsEvalProgress();
const NetworkAddress* Consoled_GetConsoleAddress();
void Console_SetRemoteConsoleEval(const NetworkAddress* address);
void Console_ClearConsoleEval();
// Fills the console flag (byte 24) and address (bytes 26 to 41) of an outgoing
// LIST message of at least 48 bytes.
void Consoled_ConfigListMessage(uint8_t* message);
// The address of a LIST message's console fields (family, port and IPv4
// address; the rest zero).
void Consoled_ReadListMessageAddress(const uint8_t* message, NetworkAddress* address);

// Writes the start warning while "rconpass" is the built-in default.
void Consoled_WarnDefaultPassword();
