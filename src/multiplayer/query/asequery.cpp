/*
 * Answers All-Seeing Eye queries on one UDP socket at the game port plus ASEQUERY_PORT_OFFSET.
 * ASEQuery_check reads the waiting datagrams and answers each one that starts with 's' and comes
 * from an allowed IPv4 source. A reply is "EYE1", one status block, rule key and value pairs ended
 * by an empty string, then the player records. The ASEQuery_want callbacks fill these blocks
 * through ASEQuery_status, ASEQuery_addrule and ASEQuery_addplayer. The reply is built in one
 * fixed buffer, anything that would pass ASEQUERY_MAX_REPLY is left out, and failures are
 * described in ASEQuery_error.
 */
#include "multiplayer/query/asequery.h"

#include <cerrno>

#include <cstdio>
#include <cstring>

#include "multiplayer/network/network.h"

char ASEQuery_error[256] = "";

namespace {

// Longest string a length byte can lead.
constexpr int32_t ASEQUERY_MAX_STRING = 254;

struct AseState {
    int32_t nSocket = -1;
    int32_t nHostPort = 0;
    // The reply being built; set when something did not fit.
    uint8_t acReply[ASEQUERY_MAX_REPLY];
    int32_t nLength = 0;
    uint8_t isStatusGiven = 0;
    uint8_t acRead[512];
};

AseState AseQuery_t;

void SetError(const char* what) {
    std::snprintf(ASEQuery_error, sizeof ASEQuery_error, "%s: %s", what, std::strerror(errno));
}

bool Fits(int32_t bytes) { return AseQuery_t.nLength + bytes <= ASEQUERY_MAX_REPLY; }

// Length byte (length + 1) and the text, cut to what a length byte can lead.
int32_t StringSize(const char* text) {
    const size_t length = text ? strnlen(text, ASEQUERY_MAX_STRING) : 0;
    return static_cast<int32_t>(length) + 1;
}

void PutString(const char* text) {
    const int32_t size = StringSize(text);
    if (!Fits(size)) return;
    AseQuery_t.acReply[AseQuery_t.nLength++] = static_cast<uint8_t>(size);
    if (size > 1) std::memcpy(AseQuery_t.acReply + AseQuery_t.nLength, text, static_cast<size_t>(size - 1));
    AseQuery_t.nLength += size - 1;
}

void PutInt(int32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    PutString(text);
}

void Answer(const NetworkAddress* to) {
    AseQuery_t.nLength = 0;
    AseQuery_t.isStatusGiven = 0;
    std::memcpy(AseQuery_t.acReply, "EYE1", 4);
    AseQuery_t.nLength = 4;
    ASEQuery_wantstatus();
    // An empty status block is written when the callback gave none, so the rules always follow a
    // status block.
    if (!AseQuery_t.isStatusGiven) ASEQuery_status("", "", "", "", 0, 0, 0);
    ASEQuery_wantrules();
    PutString("");  // end of the rules
    ASEQuery_wantplayers();
    Network_SendTo(AseQuery_t.nSocket, AseQuery_t.acReply, AseQuery_t.nLength, to);
}

}  // namespace

int32_t ASEQuery_initialize(int32_t hostport, int32_t /*internet*/, const char* address) {
    // A repeated call first closes the earlier socket.
    ASEQuery_shutdown();
    ASEQuery_error[0] = 0;
    const int32_t port = hostport + ASEQUERY_PORT_OFFSET;
    // Both the game port and the query port derived from it must be valid port numbers.
    if (hostport < 1 || port > 65535) {
        std::snprintf(ASEQuery_error, sizeof ASEQuery_error, "port %d out of range", port);
        return 0;
    }
    uint8_t octets[4];
    if (!address || !Network_ParseAddressText(address, octets)) {
        std::snprintf(ASEQuery_error, sizeof ASEQuery_error, "bad address '%s'", address ? address : "");
        return 0;
    }
    NetworkAddress local;
    Network_MakeAddress(&local, octets, port);
    const char* failed = nullptr;
    const int32_t s = Network_OpenSideSocket(&local, 0, &failed);
    if (s < 0) {
        SetError(failed);
        return 0;
    }
    AseQuery_t.nSocket = s;
    AseQuery_t.nHostPort = hostport;
    return 1;
}

int32_t ASEQuery_check() {
    if (AseQuery_t.nSocket < 0) {
        std::snprintf(ASEQuery_error, sizeof ASEQuery_error, "not initialized");
        return 0;
    }
    // At most ASEQUERY_MAX_READS datagrams are handled in one call, which bounds the work per
    // call.
    for (int32_t i = 0; i < ASEQUERY_MAX_READS; ++i) {
        NetworkAddress from;
        const int32_t n = Network_ReceiveFrom(AseQuery_t.nSocket, AseQuery_t.acRead, sizeof AseQuery_t.acRead, &from);
        if (n < 0) {
            // Nothing waiting, or an error report of an earlier send: not the socket's failure.
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNREFUSED || errno == EHOSTUNREACH ||
                errno == ENETUNREACH)
                return 1;
            SetError("recvfrom");
            return 0;
        }
        if (n < 1 || AseQuery_t.acRead[0] != 's' || !Network_IsIPv4Address(&from)) continue;
        if (!Network_IsSourceAllowed(&from)) continue;
        Answer(&from);
    }
    return 1;
}

void ASEQuery_shutdown() {
    Network_CloseSocket(AseQuery_t.nSocket);
    AseQuery_t.nSocket = -1;
    AseQuery_t.nHostPort = 0;
}

int32_t ASEQuery_getsocket() { return AseQuery_t.nSocket; }

void ASEQuery_status(const char* hostname, const char* gametype, const char* mapname, const char* gamever,
                     int32_t password, int32_t numplayers, int32_t maxplayers) {
    // Only the first call for each reply writes; a later call would put a second block after the
    // first.
    if (AseQuery_t.isStatusGiven) return;
    AseQuery_t.isStatusGiven = 1;
    PutString(ASEQUERY_GAME_NAME);
    PutInt(AseQuery_t.nHostPort);
    PutString(hostname);
    PutString(gametype);
    PutString(mapname);
    PutString(gamever);
    PutInt(password);
    PutInt(numplayers);
    PutInt(maxplayers);
}

void ASEQuery_addrule(const char* key, const char* value) {
    // A rule goes whole or not at all, and never an empty key (it ends the list).
    if (!key || !key[0] || !Fits(StringSize(key) + StringSize(value))) return;
    PutString(key);
    PutString(value);
}

void ASEQuery_addplayer(const char* name, const char* team, const char* skin, const char* score, const char* ping,
                        const char* time) {
    const char* fields[] = {name, team, skin, score, ping, time};
    uint8_t flags = 0;
    int32_t size = 1;
    // Each field that is present sets its bit, in the order name, team, skin, score, ping, time:
    // name, team, score and ping give flags 0x1B. The size starts at 1 for the flags byte.
    for (int32_t i = 0; i < 6; ++i) {
        if (!fields[i]) continue;
        flags = static_cast<uint8_t>(flags | (1u << i));
        size += StringSize(fields[i]);
    }
    // A player goes whole or not at all.
    if (!Fits(size)) return;
    AseQuery_t.acReply[AseQuery_t.nLength++] = flags;
    for (const char* field : fields)
        if (field) PutString(field);
}
