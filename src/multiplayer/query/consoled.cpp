/*
 * Runs the remote text console as a task. Consoled_CB takes each "/" datagram from the transport,
 * cuts off the "/" and a final line feed, and passes the line to Consoled_ProcessInput. For a
 * logged-in sender the line is run as a command, with the sender marked as the console being
 * evaluated. For anyone else the line is a password try. Password tries pass two limiters kept in
 * Consoled_t: a table of failing addresses with lock-outs, and a server-wide token bucket. The
 * players' rcon uses the same limiters through the Password functions. Users sit in the
 * ConsoledQTask under the network manager, and the run handler logs out idle ones. Consoled_Open
 * must register the type before Consoled_New.
 */
#include "multiplayer/query/consoled.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "foundation/app.h"
#include "foundation/ldebug.h"
#include "foundation/timer.h"
#include "multiplayer/query/queryutil.h"
#include "multiplayer/query/serverinfo.h"

namespace {

// An address whose logins failed lately.
struct ConsoledFailure {
    // Kept as Network_GetAddressIP returns it; CountFailure prints its bytes in memory order.
    uint32_t nIP;
    // A failure more than CONSOLED_FAILURE_WINDOW after this restarts the count at zero from that
    // failure.
    int32_t nFirst;  // ms of the first failure counted
    int32_t nCount;
    int32_t nLockedAt;  // ms
    // Once set, it stays set until the entry is dropped (isUsed = 0) or taken over by NewFailure.
    int32_t isLocked;
    int32_t nSeen;  // ms, for replacing the least recent
    int32_t isUsed;
};

// The limiter state is shared by every console task. Tokens are counted in thousandths of a try,
// so a rate of 2 per ms gives one try back every 500 ms. The cap is 8000, which is 8 tries.
struct ConsoledState {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ConsoledFailure atFailures[CONSOLED_FAILURE_SOURCES] = {};
    int32_t nGlobalTokens = CONSOLED_GLOBAL_FAILURE_BURST * 1000;  // thousandths of a try
    int32_t nGlobalRefill = 0;
};

// Consoled_Open and Consoled_Close reset it whole; the create handler resets the limiters.
ConsoledState Consoled_t;

// This cast relies on tQTask being the first member of ConsoledQTask.
ConsoledQTask* AsConsoled(QTask* task) { return reinterpret_cast<ConsoledQTask*>(task); }

void Log(const char* format, ...) LDEBUG_PRINTF(1, 2);
// Formats into 512 bytes, so longer text is cut short, then hands it to the server's log callback.
void Log(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Query_GetServerInfo()->pfLog(text);
}

// Milliseconds from then to now across the timer's wrap.
int32_t Since(int32_t now, int32_t then) { return int32_t(uint32_t(now) - uint32_t(then)); }

void Answer(const NetworkAddress* to, const char* text) { Network_SendConsoleMessage(to, text); }

// A linear search; only used entries match, so a dropped entry with the same address is ignored.
ConsoledFailure* FindFailure(uint32_t ip) {
    for (ConsoledFailure& f : Consoled_t.atFailures)
        if (f.isUsed && f.nIP == ip) return &f;
    return nullptr;
}

// NewFailure uses this to keep running lock-outs out of reach of replacement.
bool IsLockActive(const ConsoledFailure& f, int32_t now) {
    return f.isUsed && f.isLocked && Since(now, f.nLockedAt) < CONSOLED_LOCKOUT;
}

// A free entry, else the least recently seen that is not locked out: a lock
// is never forgotten before it ends. Null when every entry is locked.
ConsoledFailure* NewFailure(uint32_t ip, int32_t now) {
    // A free entry ends the search at once. Otherwise the slot keeps the least recently seen entry
    // that is not locked.
    ConsoledFailure* slot = nullptr;
    for (ConsoledFailure& f : Consoled_t.atFailures) {
        if (!f.isUsed) {
            slot = &f;
            break;
        }
        if (IsLockActive(f, now)) continue;
        // Since(slot->nSeen, f.nSeen) > 0 means f was seen earlier, and the test holds across the
        // timer wrap. Example: slot seen at 5000, f at 3000: 2000 > 0, so f takes the slot.
        if (!slot || Since(slot->nSeen, f.nSeen) > 0) slot = &f;
    }
    // In that case CountFailure only spends the global token for this address.
    if (!slot) return nullptr;
    *slot = ConsoledFailure{ip, now, 0, 0, 0, now, 1};
    return slot;
}

// Logins from strangers for the server as a whole: rotating source addresses
// gets no more tries than this. 1: the try may be checked (and costs a token
// when it fails).
bool IsGlobalTryAllowed(int32_t now) {
    // When the elapsed time is not positive, nothing is added and the refill time stays as it is.
    int32_t elapsed = Since(now, Consoled_t.nGlobalRefill);
    if (elapsed > 0) {
        // This is widened to 64 bits so a long quiet spell times the rate cannot overflow.
        // Example: 0 tokens and 300 ms gives 600 (refused); after 500 ms it gives 1000 (allowed).
        int64_t tokens = int64_t(Consoled_t.nGlobalTokens) + int64_t(elapsed) * CONSOLED_GLOBAL_FAILURE_RATE;
        Consoled_t.nGlobalTokens = tokens > CONSOLED_GLOBAL_FAILURE_BURST * 1000 ? CONSOLED_GLOBAL_FAILURE_BURST * 1000
                                                                                 : int32_t(tokens);
        Consoled_t.nGlobalRefill = now;
    }
    // Checking spends nothing; only CountFailure takes the 1000.
    return Consoled_t.nGlobalTokens >= 1000;
}

// 1 while the address is locked out; an ended lock-out is forgotten.
bool IsLockedOut(uint32_t ip, int32_t now) {
    // An address with no entry, or with failures but no lock, is not locked out.
    ConsoledFailure* f = FindFailure(ip);
    if (!f || !f->isLocked) return false;
    if (Since(now, f->nLockedAt) < CONSOLED_LOCKOUT) return true;
    // An ended lock drops the whole entry, so the address starts again with a new window and no
    // failures.
    f->isUsed = 0;
    return false;
}

void CountFailure(uint32_t ip, int32_t now) {
    // This is spent even when the address gets no entry. The count may go below zero, and later
    // refills must pay that back first.
    Consoled_t.nGlobalTokens -= 1000;
    ConsoledFailure* f = FindFailure(ip);
    if (!f) f = NewFailure(ip, now);
    if (!f) return;
    f->nSeen = now;
    // Example: the first failure at 0 and another at 61000: the window has passed, so the count
    // restarts and this failure becomes 1.
    if (Since(now, f->nFirst) > CONSOLED_FAILURE_WINDOW) {
        f->nFirst = now;
        f->nCount = 0;
    }
    // Example: the fifth failure within the window makes nCount 5, which is not below 5, so the
    // address is locked from now.
    if (++f->nCount < CONSOLED_MAX_FAILURES) return;
    f->isLocked = 1;
    f->nLockedAt = now;
    const uint8_t* o = reinterpret_cast<const uint8_t*>(&ip);
    Log("Consoled: %u.%u.%u.%u ignored for %d s after %d failed logins\n", o[0], o[1], o[2], o[3],
        CONSOLED_LOCKOUT / 1000, CONSOLED_MAX_FAILURES);
}

// Called after a good password; this also frees the entry for other addresses.
void ForgetFailures(uint32_t ip) {
    if (ConsoledFailure* f = FindFailure(ip)) f->isUsed = 0;
}

// A null context gives the default check interval and idle timeout. The failure table and bucket
// are emptied so a new task starts with no lock-outs and a full burst.
void* Consoled_CreateHandler(QTask* task, void* context) {
    ConsoledQTask* c = AsConsoled(task);
    const auto* p = static_cast<const ConsoledParams*>(context);
    c->nUsers = 0;
    c->isEvalProgress = 0;
    c->tEvalAddress = NetworkAddress{};
    // The first idle sweep comes one interval after creation.
    c->nLastCheck = Timer_Read();
    c->nCheckInterval = p ? p->nCheckInterval : CONSOLED_CHECK_INTERVAL;
    c->nIdleTimeout = p ? p->nIdleTimeout : CONSOLED_IDLE_TIMEOUT;
    for (ConsoledFailure& f : Consoled_t.atFailures) f = ConsoledFailure{};
    Consoled_t.nGlobalTokens = CONSOLED_GLOBAL_FAILURE_BURST * 1000;
    Consoled_t.nGlobalRefill = Timer_Read();
    // From here on, datagrams beginning with '/' reach Consoled_CB.
    Network_SetConsoleReceiveHandler('/', Consoled_CB);
    Log("Consoled created\n");
    return nullptr;
}

// The idle sweep runs at most once per interval, however often the task runs.
void* Consoled_RunHandler(QTask* task) {
    ConsoledQTask* c = AsConsoled(task);
    const int32_t now = Timer_Read();
    if (Since(now, c->nLastCheck) > c->nCheckInterval) {
        Consoled_RemoveAllIdleUsers();
        c->nLastCheck = now;
    }
    return nullptr;
}

void* Consoled_DeleteHandler(QTask* task) {
    // Unhooking first stops further "/" datagrams being routed to a task that is going away.
    Network_SetConsoleReceiveHandler(0, nullptr);
    AsConsoled(task)->nUsers = 0;
    Log("Consoled was shut down\n");
    return nullptr;
}

}  // namespace

// This must come before Consoled_New, since the task type is only made here.
void Consoled_Open() {
    Consoled_t = ConsoledState{};
    Consoled_t.eType = QTask_NewQTaskType("Consoled", sizeof(ConsoledQTask), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(Consoled_t.eType, QTASK_EVENT_CREATE, Consoled_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(Consoled_t.eType, QTASK_EVENT_RUN, Consoled_RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(Consoled_t.eType, QTASK_EVENT_DELETE, Consoled_DeleteHandler);
}

void Consoled_Close() {
    if (Consoled_t.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(Consoled_t.eType);
    Consoled_t = ConsoledState{};
}

QTaskType Consoled_GetQTaskType() { return Consoled_t.eType; }

// QTask_NewFn takes a plain context; the create handler only reads the params through it.
QTask* Consoled_New(QTask* parent, const ConsoledParams* params) {
    return QTask_NewFn(parent, Consoled_t.eType, const_cast<ConsoledParams*>(params));
}

// Null before Consoled_Open, after Consoled_Close, or without a manager task.
ConsoledQTask* Consoled_GetConsoled() {
    QTask* manager = Query_GetServerInfo()->pfGetManager();
    if (!manager || Consoled_t.eType == QTASK_TYPE_UNDEFINED) return nullptr;
    return AsConsoled(QTask_GetFirstChildOfType(manager, Consoled_t.eType));
}

// A trailing line feed is replaced in the caller's buffer. The "/" is skipped by passing text + 1
// and length - 1.
void Consoled_CB(char* text, int32_t length, const NetworkAddress* from) {
    if (!text || length <= 0 || text[0] != '/' || !from) return;
    if (text[length - 1] == '\n') text[--length] = 0;
    uint8_t octets[4];
    int32_t port = 0;
    // The octets and port are only used in log lines.
    Network_SetSocketData(from, octets, &port);
    Consoled_ProcessInput(text + 1, length - 1, from, octets, port);
}

void Consoled_ProcessInput(const char* line, int32_t length, const NetworkAddress* from, const uint8_t octets[4],
                           int32_t port) {
    if (!line || !from || length < 0) return;
    // n stops at the first zero byte within length. A password needs n to equal length, so a line
    // with a zero inside is rejected.
    const size_t n = strnlen(line, static_cast<size_t>(length));
    const int32_t now = Timer_Read();
    if (ConsoledUser* user = Consoled_GetUser(from)) {
        char shown[256];
        // The line is logged only after Query_MaskSecrets has masked it.
        Query_MaskSecrets(line, shown, sizeof shown);
        Log("Consoled: '%s' run from %u.%u.%u.%u:%d\n", shown, octets[0], octets[1], octets[2], octets[3], port);
        // This is a copy, because Consoled_RemoveUser shifts the array and user would then point
        // at another seat.
        const NetworkAddress address = user->tAddress;
        if (n == sizeof CONSOLED_LOGOUT_LINE - 1 && std::memcmp(line, CONSOLED_LOGOUT_LINE, n) == 0) {
            Consoled_RemoveUser(&address);
            Answer(&address, CONSOLED_LOGOUT_ANSWER);
            return;
        }
        // The mark lets Consoled_ConfigListMessage report this console while its command runs.
        Console_SetRemoteConsoleEval(&address);
        // This four-byte line gets a fixed answer instead of being run.
        if (n == 4 && std::memcmp(line, "food", 4) == 0) {
            Answer(&address, "ITSWEIQTF!");
        } else {
            // The evaluator reads a terminated line of its own.
            char text[NETWORK_BUFFER_SIZE];
            std::memcpy(text, line, n);
            text[n] = 0;
            Query_GetServerInfo()->pfRunCommandLine(text);
        }
        // The command may have stopped the console or changed its users.
        Console_ClearConsoleEval();
        // The user is looked up again, since the command may have removed it. A fresh time keeps
        // an active user from the idle sweep.
        if (ConsoledUser* again = Consoled_GetUser(&address)) again->nLastLine = Timer_Read();
        return;
    }
    // A console leaving after its seat was already freed: nothing to do.
    if (n == sizeof CONSOLED_LOGOUT_LINE - 1 && std::memcmp(line, CONSOLED_LOGOUT_LINE, n) == 0) return;
    // A stranger: every answer is dearer than the datagram, so strangers pass
    // the transport's limiter too.
    if (!Consoled_IsLoginTryAllowed(from, now)) return;
    if (!Network_IsSourceAllowed(from)) return;
    Log("Consoled: login attempt from %u.%u.%u.%u:%d\n", octets[0], octets[1], octets[2], octets[3], port);
    // A line with a zero byte inside is no password.
    const bool isValid = n == static_cast<size_t>(length) && Consoled_IsSuperUserPassword(line, n);
    Log(isValid ? "Authentication OK\n" : "Authentication failed\n");
    if (isValid) {
        // This may take the seat of a long-silent user; null means every seat is held by a recent
        // one.
        if (!Consoled_AddUser(from)) {
            Log("Consoled: No room for another user\n");
            Answer(from, "Too many console users, try again later");
            return;
        }
        // A good password clears this address's failure record.
        ForgetFailures(Network_GetAddressIP(from));
        char text[64];
        // snprintf cuts a long version string to fit the 64 bytes.
        std::snprintf(text, sizeof text, "Access granted to VAQ2 server (v.%s)", App_GetVersionNumberString());
        Answer(from, text);
        return;
    }
    // A wrong password gets the same text as a prompt, and the failure is counted after the
    // answer.
    Answer(from, "Please enter password + <enter>");
    Log("Unauthenticated user accessing console\n");
    Consoled_CountFailedLogin(from, now);
}

int32_t Consoled_IsLoginTryAllowed(const NetworkAddress* from, int32_t now) {
    // The lock-out is tested first, so the global bucket is only refilled and read for unlocked
    // addresses.
    return from && !IsLockedOut(Network_GetAddressIP(from), now) && IsGlobalTryAllowed(now) ? 1 : 0;
}

void Consoled_CountFailedLogin(const NetworkAddress* from, int32_t now) {
    if (from) CountFailure(Network_GetAddressIP(from), now);
}

// Works like Consoled_IsLoginTryAllowed, but on a bare address with the timer read here.
int32_t Consoled_IsPasswordTryAllowed(uint32_t ip) {
    const int32_t now = Timer_Read();
    return !IsLockedOut(ip, now) && IsGlobalTryAllowed(now) ? 1 : 0;
}

void Consoled_CountPasswordFailure(uint32_t ip) { CountFailure(ip, Timer_Read()); }

void Consoled_ForgetPasswordFailures(uint32_t ip) { ForgetFailures(ip); }

// Matches the whole address, port included.
ConsoledUser* Consoled_GetUser(const NetworkAddress* address) {
    ConsoledQTask* c = Consoled_GetConsoled();
    if (!c || !address) return nullptr;
    for (int32_t i = 0; i < c->nUsers; ++i)
        if (Network_IsSameAddress(&c->atUsers[i].tAddress, address)) return &c->atUsers[i];
    return nullptr;
}

ConsoledUser* Consoled_AddUser(const NetworkAddress* address) {
    ConsoledQTask* c = Consoled_GetConsoled();
    if (!c || !address) return nullptr;
    const int32_t now = Timer_Read();
    if (c->nUsers >= CONSOLED_MAX_USERS) {
        // Seats held by consoles that went away without a word must not lock
        // the operator out until they time out.
        int32_t oldest = 0;
        // Since(...) > 0 here means user i spoke earlier than the current oldest, and the test
        // holds across the timer wrap.
        for (int32_t i = 1; i < c->nUsers; ++i)
            if (Since(c->atUsers[oldest].nLastLine, c->atUsers[i].nLastLine) > 0) oldest = i;
        // Example: the oldest user silent 4000 ms is under 10000, so the login is refused; at
        // 12000 ms the seat is taken.
        if (Since(now, c->atUsers[oldest].nLastLine) < CONSOLED_SEAT_RECLAIM) return nullptr;
        // Copied, because removal shifts the array under the index.
        const NetworkAddress silent = c->atUsers[oldest].tAddress;
        Consoled_RemoveUser(&silent);
        Answer(&silent, "Timed out, please log in again");
        Log("Consoled: Seat of the longest silent user given to a new login\n");
    }
    // After a reclaim, nUsers is one below the limit, so this index is in range.
    ConsoledUser* user = &c->atUsers[c->nUsers++];
    user->tAddress = *address;
    user->nLastLine = now;
    Log("Consoled: User added\n");
    return user;
}

int32_t Consoled_RemoveUser(const NetworkAddress* address) {
    ConsoledQTask* c = Consoled_GetConsoled();
    if (!c || !address) return 0;
    for (int32_t i = 0; i < c->nUsers; ++i) {
        if (!Network_IsSameAddress(&c->atUsers[i].tAddress, address)) continue;
        // The seats after this one move down a place, keeping their order.
        for (int32_t j = i + 1; j < c->nUsers; ++j) c->atUsers[j - 1] = c->atUsers[j];
        --c->nUsers;
        Log("Consoled: User logged out\n");
        return 1;
    }
    return 0;
}

int32_t Consoled_RemoveIdleUser() {
    ConsoledQTask* c = Consoled_GetConsoled();
    if (!c) return 0;
    const int32_t now = Timer_Read();
    for (int32_t i = 0; i < c->nUsers; ++i) {
        // A user is idle only when silent strictly longer than the timeout.
        if (Since(now, c->atUsers[i].nLastLine) <= c->nIdleTimeout) continue;
        const NetworkAddress address = c->atUsers[i].tAddress;
        for (int32_t j = i + 1; j < c->nUsers; ++j) c->atUsers[j - 1] = c->atUsers[j];
        --c->nUsers;
        Answer(&address, "Timed out, please log in again");
        Log("Consoled: User timed out\n");
        return 1;
    }
    return 0;
}

void Consoled_RemoveAllIdleUsers() {
    // Each call removes at most one user, so 17 calls are enough to empty 16 seats and then find
    // none idle.
    for (int32_t i = 0; i <= CONSOLED_MAX_USERS && Consoled_RemoveIdleUser(); ++i) {
    }
}

int32_t Consoled_IsSuperUserPassword(const char* text, size_t length) {
    int32_t fieldSize = 0;
    // fieldSize is the configured size of the password field.
    const char* secret = Query_GetServerInfo()->pfGetRConPass(&fieldSize);
    const size_t kSize = static_cast<size_t>(fieldSize);
    const size_t secretLength = strnlen(secret, kSize);
    // Every byte of both is looked at, whatever they hold.
    uint32_t diff = (length >= kSize ? 1u : 0u) | (secretLength == 0 ? 1u : 0u);
    // The loop always runs kSize times; bytes past either length count as zero. Example: field 16,
    // secret "abc", text "abcd": at i = 3, 'd' ^ 0 is nonzero, so no match.
    for (size_t i = 0; i < kSize; ++i) {
        const uint8_t a = i < length ? static_cast<uint8_t>(text[i]) : 0;
        const uint8_t b = i < secretLength ? static_cast<uint8_t>(secret[i]) : 0;
        diff |= static_cast<uint32_t>(a ^ b);
    }
    return diff == 0 ? 1 : 0;
}

int32_t Consoled_IsAuthenticationValid(const char* text) {
    // strlen stops at the first zero, unlike the length given to Consoled_ProcessInput.
    if (text && Consoled_IsSuperUserPassword(text, std::strlen(text))) {
        Log("Authentication OK\n");
        return 1;
    }
    Log("Authentication failed\n");
    return 0;
}

int32_t Consoled_IsEvalProgress() {
    ConsoledQTask* c = Consoled_GetConsoled();
    return c && c->isEvalProgress ? 1 : 0;
}

const NetworkAddress* Consoled_GetConsoleAddress() {
    ConsoledQTask* c = Consoled_GetConsoled();
    return c ? &c->tEvalAddress : nullptr;
}

void Console_SetRemoteConsoleEval(const NetworkAddress* address) {
    ConsoledQTask* c = Consoled_GetConsoled();
    if (!c || !address) return;
    c->tEvalAddress = *address;
    c->isEvalProgress = 1;
}

void Console_ClearConsoleEval() {
    if (ConsoledQTask* c = Consoled_GetConsoled()) c->isEvalProgress = 0;
}

// With no evaluation running, only the flag is cleared and the address bytes stay as they were.
void Consoled_ConfigListMessage(uint8_t* message) {
    if (!message) return;
    uint8_t* field = message + CONSOLED_LIST_ADDRESS_OFFSET;
    if (!Consoled_IsEvalProgress()) {
        message[CONSOLED_LIST_FLAG_OFFSET] = 0;
        return;
    }
    Log("Consoled_ConfigListMessage: Console eval observed\n");
    message[CONSOLED_LIST_FLAG_OFFSET] = 1;
    // The address as the wire keeps it: family (little-endian), port and IPv4
    // address in network order, eight zero bytes.
    const NetworkAddress* a = Consoled_GetConsoleAddress();
    std::memset(field, 0, CONSOLED_LIST_ADDRESS_SIZE);
    // The family is written low byte first.
    field[0] = static_cast<uint8_t>(Network_GetIPv4Family() & 0xFF);
    field[1] = static_cast<uint8_t>((Network_GetIPv4Family() >> 8) & 0xFF);
    const uint16_t port = static_cast<uint16_t>(Network_GetAddressPort(a));
    // The port is written high byte first.
    field[2] = static_cast<uint8_t>(port >> 8);
    field[3] = static_cast<uint8_t>(port & 0xFF);
    const uint32_t ip = Network_GetAddressIP(a);
    // The address keeps the byte order Network_GetAddressIP holds.
    std::memcpy(field + 4, &ip, 4);
}

void Consoled_ReadListMessageAddress(const uint8_t* message, NetworkAddress* address) {
    if (!message || !address) return;
    const uint8_t* field = message + CONSOLED_LIST_ADDRESS_OFFSET;
    const uint8_t octets[4] = {field[4], field[5], field[6], field[7]};
    // Example: field[2] = 0x1F and field[3] = 0x90 give port 8080; the family bytes are not read.
    Network_MakeAddress(address, octets, (int32_t(field[2]) << 8) | field[3]);
}

void Consoled_WarnDefaultPassword() {
    if (!Query_GetServerInfo()->pfIsDefaultRConPass()) return;
    static const char kWarning[] = "Warning: rconpass is the default password; set your own in networkconfig.cfg\n";
    Query_GetServerInfo()->pfLog(kWarning);
    std::fputs(kWarning, stderr);
    // And with the run's other warnings (its file adds the line end).
    LDebug_Warning("%.*s", int(sizeof kWarning - 2), kWarning);
}
