// Session start and end on both sides: the server search with its found
// sessions, the server's decision on each connect request, the client's
// connection and its own player, leaving and quitting; and the players' join
// and leave messages (CRPL, DEPL, INIT) with the session settings record.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <span>
#include <type_traits>

#include "foundation/app.h"
#include "foundation/node.h"
#include "foundation/pc_appcontext.h"
#include "foundation/qreference.h"
#include "foundation/timer.h"
#include "level/flowclock.h"
#include "level/gamestate.h"
#include "level/level.h"
#include "humans/human.h"
#include "humans/humanview.h"
#include "multiplayer/client.h"
#include "multiplayer/mapcontrol.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/netmanager_internal.h"
#include "multiplayer/netmanagermaps.h"
#include "multiplayer/netmanagertraffic.h"
#include "multiplayer/netmission.h"
#include "multiplayer/netshop.h"
#include "multiplayer/network/network.h"
#include "multiplayer/networkconfig.h"
#include "multiplayer/server.h"
#include "multiplayer/serverguard.h"
#include "multiplayer/serverhandlers.h"
#include "multiplayer/spawnarea.h"
#include "multiplayer/teammanager.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"

namespace {

// The zoom factor a CRPL carries of a body: its view's, 1 without one.
float ZoomOf(const QTask* body) {
    // A missing body returns 1 without asking the view; otherwise the zoom is whatever
    // HumanView_GetEye writes into the eye record for that body.
    if (!body) return 1.0f;
    HumanViewEye eye;
    HumanView_GetEye(&eye, body);
    return eye.fZoom;
}

// Capacity of the found-session pool: once a search has filled 64 slots, the enumeration handler
// drops every further reply.
constexpr int32_t SESSION_MAX = 64;
// A DEPL is four little-endian 32-bit words: code, time stamp, the leaving player's id and the
// reason (16 bytes).
constexpr int32_t DEPL_SIZE = 16;
// A SETT is six 32-bit words followed by a 64-byte name at offset 24, so 24 + 64 = 88 bytes.
constexpr int32_t SETT_SIZE = 88;
// Each per-category array in CRPL takes 13 × 4 = 52 bytes: anWeapon spans 28..79 and anRounds
// spans 80..131.
constexpr int32_t WEAPON_CATEGORIES = 13;

// The session clock is set this far ahead of a server clock read from a
// message (the settings' time stamp, the connect response).
constexpr int32_t CLOCK_BASE_LEAD_MS = 150;

// Round fields of the settings the server does not send (the round has not
// started) carry these; a client leaves its own state alone for them.
constexpr uint8_t SETTINGS_BYTE_NOT_SENT = 255;  // objective, team scores, objective states
// The spawn area's -1 also fails the `>= 0` test in the INIT handler, so a client does not look up
// an area when this value arrives.
constexpr int32_t SETTINGS_WORD_NOT_SENT = -1;   // end times, spawn area
// The highest objective number or team score a byte field carries.
constexpr uint8_t SETTINGS_BYTE_MAX = SETTINGS_BYTE_NOT_SENT - 1;
// An objective no player achieved.
constexpr int32_t SETTINGS_NO_ACHIEVER = -1;
// A weapon category without a weapon, or no weapon in hand, in CRPL.
constexpr int32_t CRPL_NO_WEAPON = -1;

// ---- Wire records ----
// Each record has one table of its fields that its writer and its reader
// both walk: the field's offset in the message and its member in the
// record's in-memory form; how it travels follows from the member's type.

// Byte-sized members travel as they are, 16- and 32-bit ones (integers, or
// a real's bits) little-endian, char arrays as texts whose last byte is
// always the terminator.
enum class WireKind : uint8_t { BYTES, LE16, LE32, TEXT };

// The offsets are 16-bit, so a message or record laid out by a table must stay below 65536 bytes.
// nCount is a byte, so a field holds at most 255 elements.
struct WireField {
    uint16_t nAt;      // offset in the message
    uint16_t nMember;  // offset in the in-memory record
    // Chooses the copy that Wire_CopyField performs: raw bytes, a 16- or 32-bit little-endian
    // shuffle, or a text with a forced terminator.
    WireKind eKind;
    uint8_t nCount;  // elements (bytes of a text)
};

// The kind comes from the element type once all array extents are removed. char becomes TEXT, any
// other 1-byte type becomes BYTES, and a float becomes LE32, so its bit pattern travels. The
// static_assert rejects 8-byte members such as int64_t or double.
template <typename Member>
constexpr WireKind WireKindOf() {
    using Element = std::remove_all_extents_t<Member>;
    static_assert(sizeof(Element) == 1 || sizeof(Element) == 2 || sizeof(Element) == 4);
    if constexpr (std::is_same_v<Element, char>)
        return WireKind::TEXT;
    else if constexpr (sizeof(Element) == 1)
        return WireKind::BYTES;
    else if constexpr (sizeof(Element) == 2)
        return WireKind::LE16;
    else
        return WireKind::LE32;
}

// A scalar gives 1, char[64] gives 64 and int32_t[13] gives 13. The count is stored in a byte.
template <typename Member>
constexpr uint8_t WireCountOf() {
    return uint8_t(sizeof(Member) / sizeof(std::remove_all_extents_t<Member>));
}

// A table entry: the record's member at that offset of the message.
#define WIRE_FIELD(at, Record, member)                                                                    \
    WireField {                                                                                           \
        uint16_t(at), uint16_t(offsetof(Record, member)), WireKindOf<decltype(Record::member)>(),         \
            WireCountOf<decltype(Record::member)>()                                                       \
    }

// Bytes a field occupies, the same in the message and in the record. For example, anWeapon is 13 ×
// 4 = 52, and zName is 64 × 1.
constexpr int32_t WireWidth(const WireField& f) {
    return f.nCount * (f.eKind == WireKind::LE32 ? 4 : f.eKind == WireKind::LE16 ? 2 : 1);
}

// The fields lie in order, apart, inside a message of size bytes and inside
// the record.
template <typename Record>
constexpr bool WireFits(std::span<const WireField> fields, int32_t size) {
    // `end` is where the previous field stopped. Each field must start at or after it, so fields
    // may leave gaps but never overlap.
    int32_t end = 0;
    for (const WireField& f : fields) {
        // A zero-count field, or one whose member would run past the end of the record, fails the
        // check. For example, a member at offset 200 of width 52 in a 224-byte record would fail.
        if (f.nAt < end || f.nCount == 0 || f.nMember + WireWidth(f) > int32_t(sizeof(Record))) return false;
        end = f.nAt + WireWidth(f);
    }
    // Only the last field's end is compared with the message size. Gaps between fields are
    // allowed, and the writers zero them.
    return end <= size;
}

// The table's field for a member; a member the table lacks does not compile.
template <size_t N>
consteval const WireField& WireFieldOf(const WireField (&fields)[N], size_t member) {
    // This is a linear search by member offset, evaluated at compile time because the function is
    // consteval.
    for (const WireField& f : fields)
        if (f.nMember == member) return f;
    // Reached only when no entry matches. Indexing one past the array is not a constant
    // expression, so the consteval call fails to build.
    return fields[N];
}

// Copies count integers of width bytes from host order at from to
// little-endian at to, or back: the byte shuffle is the same both ways.
void Wire_CopyLE(uint8_t* to, const uint8_t* from, int32_t width, int32_t count) {
    // memcpy into a local reads the value at any alignment. This matters because wire offsets such
    // as 87 or 290 are not multiples of the width.
    for (int32_t i = 0; i < count; ++i, to += width, from += width) {
        if (width == 4) {
            uint32_t v;
            std::memcpy(&v, from, 4);
            Network_WriteU32LE(to, v);
        } else {
            uint16_t v;
            std::memcpy(&v, from, 2);
            // The low byte goes first, matching the 32-bit writer. For example, 0x1234 is written
            // as 34 12.
            to[0] = uint8_t(v);
            to[1] = uint8_t(v >> 8);
        }
    }
}

// The same routine serves both directions. Wire_WriteField and Wire_ReadField only swap which
// pointer is the message side and which is the record side.
void Wire_CopyField(const WireField& f, uint8_t* to, const uint8_t* from) {
    switch (f.eKind) {
        case WireKind::BYTES:
            std::memcpy(to, from, f.nCount);
            break;
        case WireKind::TEXT:
            std::memcpy(to, from, f.nCount);
            // The last byte is forced to 0 even when the source filled it. A 64-character name
            // therefore arrives as 63 characters plus a terminator, and received texts are always
            // terminated.
            to[f.nCount - 1] = 0;
            break;
        case WireKind::LE16:
            Wire_CopyLE(to, from, 2, f.nCount);
            break;
        case WireKind::LE32:
            Wire_CopyLE(to, from, 4, f.nCount);
            break;
    }
}

// The message bytes at nAt receive the record's member at nMember.
void Wire_WriteField(const WireField& f, const void* record, uint8_t* out) {
    Wire_CopyField(f, out + f.nAt, static_cast<const uint8_t*>(record) + f.nMember);
}

// The mirror of Wire_WriteField: the record's member at nMember is filled from the message bytes
// at nAt.
void Wire_ReadField(const WireField& f, const uint8_t* in, void* record) {
    Wire_CopyField(f, static_cast<uint8_t*>(record) + f.nMember, in + f.nAt);
}

// Writes the fields only: the bytes between them are the caller's.
void Wire_Write(std::span<const WireField> fields, const void* record, uint8_t* out) {
    // Bytes that no field covers are left untouched. NetManager_WriteServerSettings and
    // FillCreatePlayer zero the whole message first, and the CRPL relay keeps the received bytes.
    for (const WireField& f : fields) Wire_WriteField(f, record, out);
}

void Wire_Read(std::span<const WireField> fields, const uint8_t* in, void* record) {
    // Only members listed in the table are written. Any other member keeps its earlier value,
    // which is why NetManager_ReadServerSettings value-initializes the record first.
    for (const WireField& f : fields) Wire_ReadField(f, in, record);
}

// The wire layout of the settings record, in ascending offsets. Any gap between one field's end
// and the next field's start travels as zero, because the writer clears the whole buffer.
constexpr WireField SETTINGS_FIELDS[] = {
    WIRE_FIELD(0, ServerSettings, zName),
    WIRE_FIELD(64, ServerSettings, zVersion),
    WIRE_FIELD(76, ServerSettings, nMissionID),
    WIRE_FIELD(80, ServerSettings, isPassword),
    WIRE_FIELD(81, ServerSettings, nPlayers),
    WIRE_FIELD(82, ServerSettings, nMaxPlayers),
    WIRE_FIELD(83, ServerSettings, nObjective),
    WIRE_FIELD(84, ServerSettings, anTeamScore),
    WIRE_FIELD(86, ServerSettings, nLoadingHosts),
    WIRE_FIELD(87, ServerSettings, anObjectiveState),
    WIRE_FIELD(96, ServerSettings, anObjectiveAchiever),
    WIRE_FIELD(128, ServerSettings, abTeamTerminals),
    WIRE_FIELD(160, ServerSettings, anLevelTimers),
    WIRE_FIELD(224, ServerSettings, aacLifts),
    WIRE_FIELD(288, ServerSettings, nMapRound),
    WIRE_FIELD(289, ServerSettings, nMapRoundLimit),
    WIRE_FIELD(290, ServerSettings, nTeamScoreLimit),
    WIRE_FIELD(292, ServerSettings, nObjectiveEndTime),
    WIRE_FIELD(296, ServerSettings, nMissionEndTime),
    WIRE_FIELD(300, ServerSettings, nObjectiveTime),
    WIRE_FIELD(304, ServerSettings, nWarmUpEndTime),
    WIRE_FIELD(308, ServerSettings, nWarmUp),
    WIRE_FIELD(312, ServerSettings, nMapEndTime),
    WIRE_FIELD(316, ServerSettings, nMapTimeLimit),
    WIRE_FIELD(320, ServerSettings, nSpawnAreaID),
    WIRE_FIELD(324, ServerSettings, nSpawnTimer),
    WIRE_FIELD(328, ServerSettings, nSpawnCost),
    WIRE_FIELD(332, ServerSettings, isShop),
    WIRE_FIELD(333, ServerSettings, isTeamDamage),
    WIRE_FIELD(334, ServerSettings, isAutoBalance),
    WIRE_FIELD(336, ServerSettings, nSpecMode),
    WIRE_FIELD(340, ServerSettings, nTimeStamp),
    WIRE_FIELD(344, ServerSettings, nAutoKick),
    WIRE_FIELD(348, ServerSettings, nBombRepositionTime),
    WIRE_FIELD(352, ServerSettings, isForceFirstSpec),
    WIRE_FIELD(356, ServerSettings, nSpawnSafeTime),
    WIRE_FIELD(360, ServerSettings, isSniperRifles),
};
// Changing a member so that it widens past the next field's offset, or past SERVERSETTINGS_SIZE,
// stops the build here rather than corrupting messages.
static_assert(WireFits<ServerSettings>(SETTINGS_FIELDS, SERVERSETTINGS_SIZE));

// CRPL: a player joins, or is present when another joins.
struct CreatePlayerMessage {
    // Holds NetManager_Code("CRPL") when written. Receivers do not check it here.
    int32_t nCode;
    int32_t nTimeStamp;
    int32_t nNetworkID;
    int32_t nTeam;
    // The id of the weapon in hand, or CRPL_NO_WEAPON when there is no inventory or no current
    // weapon.
    int32_t nCurrentWeapon;
    int32_t anWeapon[WEAPON_CATEGORIES];  // each category's first enabled weapon
    int32_t anRounds[WEAPON_CATEGORIES];  // the rounds held of it
    // Travels as its 32-bit pattern (LE32), not as text.
    float fZoom;
    // Normalized to 0 or 1 by FillCreatePlayer and read back as a 0/1 flag.
    uint8_t isDead;
    uint8_t isAnnounce;
    int32_t nBandwidth;
    // Occupies bytes 144..207. The reader forces byte 63 to 0.
    char zName[64];
    char zModelName[16];
};
// The last field, zModelName, starts at 208 and is 16 bytes wide, so the message ends exactly at
// 224.
constexpr int32_t CRPL_SIZE = 224;
// Bytes 16..23 and 138..139 belong to no field. A freshly built CRPL carries zeros there, while
// the host's relay copies them from the received message.
constexpr WireField CRPL_FIELDS[] = {
    WIRE_FIELD(0, CreatePlayerMessage, nCode),
    WIRE_FIELD(4, CreatePlayerMessage, nTimeStamp),
    WIRE_FIELD(8, CreatePlayerMessage, nNetworkID),
    WIRE_FIELD(12, CreatePlayerMessage, nTeam),
    WIRE_FIELD(24, CreatePlayerMessage, nCurrentWeapon),
    WIRE_FIELD(28, CreatePlayerMessage, anWeapon),
    WIRE_FIELD(80, CreatePlayerMessage, anRounds),
    WIRE_FIELD(132, CreatePlayerMessage, fZoom),
    WIRE_FIELD(136, CreatePlayerMessage, isDead),
    WIRE_FIELD(137, CreatePlayerMessage, isAnnounce),
    WIRE_FIELD(140, CreatePlayerMessage, nBandwidth),
    WIRE_FIELD(144, CreatePlayerMessage, zName),
    WIRE_FIELD(208, CreatePlayerMessage, zModelName),
};
// Fails the build if any CRPL field overlaps the next one or runs past 224 bytes.
static_assert(WireFits<CreatePlayerMessage>(CRPL_FIELDS, CRPL_SIZE));

// INIT: its head, then the settings record.
struct InitMessage {
    // Holds NetManager_Code("INIT") when written. The receiving handler checks only the size.
    int32_t nCode;
    int32_t nTimeStamp;
    int32_t nReserved;  // 0
};
// The head is three 32-bit words, 3 × 4 = 12 bytes. The settings record starts right after it.
constexpr int32_t INIT_SETTINGS_AT = 12;
// The head plus the full settings record. The INIT handler rejects any payload of a different
// length.
constexpr int32_t INIT_SIZE = INIT_SETTINGS_AT + SERVERSETTINGS_SIZE;
constexpr WireField INIT_FIELDS[] = {
    WIRE_FIELD(0, InitMessage, nCode),
    WIRE_FIELD(4, InitMessage, nTimeStamp),
    WIRE_FIELD(8, InitMessage, nReserved),
};
// Checked against 12 rather than INIT_SIZE, so the head's fields cannot spill into the settings
// record.
static_assert(WireFits<InitMessage>(INIT_FIELDS, INIT_SETTINGS_AT));

#undef WIRE_FIELD

// tNode is what a search links into the destination list. isLinked records whether that happened,
// so a slot holding an incompatible reply is never treated as a found session.
struct GameSession {
    Node tNode;
    NetworkAddress tAddress;
    ServerSettings tSettings;
    int32_t isLinked;
};

struct SessionState {
    // A fixed pool. A search fills it from slot 0 upward, and its entries stay readable after the
    // search ends.
    GameSession atSessions[SESSION_MAX]{};
    // Reset to 0 after every search, so the next search starts filling from slot 0 again.
    int32_t nCurrent = 0;  // entries filled by the current search
    // Index of the chosen slot in atSessions, or -1 when none is chosen. Every accessor checks for
    // a non-negative value before indexing.
    int32_t nSelected = -1;
    List tSessionList{};
    List tSortedSessionList{};
    // Non-null only while NetManager_FindSession runs. Outside a search, replies fill slots
    // without being linked anywhere.
    List* ptDestination = nullptr;  // where a search links usable replies
    // Rewritten by each NetManager_UpdateServerSettings. The server entry points its info payload
    // at this buffer, so info replies carry the latest refresh.
    uint8_t aWire[SERVERSETTINGS_SIZE]{};  // the settings as the info reply sends them
    // Reset to -1 by NetManager_OpenSession and NetManager_Quit.
    int32_t nRequestedTeam = -1;
    // The team picked for this machine's own player when its record is created.
    int32_t nLocalTeam = -1;
};
// The single session state shared by the search, the connect path and the settings refresh.
SessionState Session_t;

// The list heads are re-initialized without unlinking each node. Clearing every slot's isLinked
// keeps the slots consistent with the now-empty lists.
void ClearLists() {
    List_Init(&Session_t.tSessionList);
    List_Init(&Session_t.tSortedSessionList);
    for (GameSession& s : Session_t.atSessions) s.isLinked = 0;
}

// The team's tag and a player's model name "%s%d_1" (model 0, face 1 until
// the player set-up chooses others).
const char* TeamTag(int32_t team) { return team == 1 ? "Vevivadora" : "VAQ"; }

// Passes model 0 and face 1, converting the buffer size to the callee's int32_t.
void TeamModelName(char* out, size_t size, int32_t team) { NetManager_GetTeamModelName(out, int32_t(size), team, 0, 1); }

// This machine's own record: dead until it spawns, no weapons yet, normal view.
void LocalClientParams(NetworkClientParams* p, int32_t id, int32_t team, int32_t bandwidth) {
    // The local flag marks the record as this machine's own. The host's CRPL relay skips flagged
    // records.
    p->bFlags = CLIENT_FLAG_LOCAL;
    p->nNetworkID = id;
    p->nTeam = team;
    p->isDead = 1;
    // Points at the configured player name, not at a buffer inside the params.
    p->zName = ClientConfig_tClientConfig.zPlayerName;
    p->zSideName = TeamTag(team);
    TeamModelName(p->zModelName, sizeof p->zModelName, team);
    // -1 means no weapon is active. Each of the 13 categories below is also set to -1.
    p->nActivateWeaponType = -1;
    for (int32_t k = 0; k < WEAPON_CATEGORIES; ++k) p->anWeaponType[k] = -1;
    p->fZoom = 1.0f;
    p->nBandwidth = bandwidth;
}

// A CRPL describing the player, as the server sends it about players present.
void FillCreatePlayer(uint8_t* m, int32_t id, int32_t team, int32_t bandwidth, const char* name, const char* model,
                      int32_t isDead, int32_t isAnnounce, float zoom, WeaponHandler* inventory) {
    // Value-initialization zeroes every member, so bytes after a short name or model name's
    // terminator are zero.
    CreatePlayerMessage c{};
    c.nCode = NetManager_Code("CRPL");
    c.nTimeStamp = NetManager_GetTimer();
    c.nNetworkID = id;
    c.nTeam = team;
    const WeaponType* current = inventory ? Weapon_GetCurrentWeaponType(inventory) : nullptr;
    c.nCurrentWeapon = current ? current->iWeaponID : CRPL_NO_WEAPON;
    for (int32_t k = 0; k < WEAPON_CATEGORIES; ++k) {
        // Asks for the first enabled weapon in category k (starting from null). The item lookup
        // runs only when such a type exists.
        WeaponType* type = inventory ? Weapon_GetNextEnabledWeaponTypeFromCategory(inventory, k, nullptr) : nullptr;
        const WeaponItem* item = type ? Weapon_GetWeaponTypeItemFromWeaponType(inventory, type) : nullptr;
        c.anWeapon[k] = type ? type->iWeaponID : CRPL_NO_WEAPON;
        // The category's rounds come from the item's first clip entry. The count is 0 when there
        // is no item.
        c.anRounds[k] = item ? item->anClip[0] : 0;
    }
    c.fZoom = zoom;
    c.isDead = uint8_t(isDead ? 1 : 0);
    c.isAnnounce = uint8_t(isAnnounce ? 1 : 0);
    c.nBandwidth = bandwidth;
    // Truncates to 63 characters plus a terminator. A null name or model becomes an empty text.
    std::snprintf(c.zName, sizeof c.zName, "%s", name ? name : "");
    std::snprintf(c.zModelName, sizeof c.zModelName, "%s", model ? model : "");
    // Zeroes the gaps and the tail, because Wire_Write writes only the table's fields.
    std::memset(m, 0, CRPL_SIZE);
    Wire_Write(CRPL_FIELDS, &c, m);
}

// A received CRPL and the params of the record made from it (its texts
// terminated when read).
struct ReceivedPlayer {
    // CreatePlayerParams points tParams.zName into this message's zName, so the params are usable
    // only while this struct lives.
    CreatePlayerMessage tMessage;
    NetworkClientParams tParams;
};

// Every member of CreatePlayerMessage appears in CRPL_FIELDS, so a read fills the whole record
// from the 224 bytes.
void ReadCreatePlayer(const uint8_t* m, ReceivedPlayer* out) { Wire_Read(CRPL_FIELDS, m, &out->tMessage); }

void CreatePlayerParams(ReceivedPlayer* player) {
    const CreatePlayerMessage& c = player->tMessage;
    NetworkClientParams& p = player->tParams;
    // Starts from a value-initialized record. bFlags 0 then marks the player as remote.
    p = NetworkClientParams{};
    p.bFlags = 0;
    p.nNetworkID = c.nNetworkID;
    p.nTeam = c.nTeam;
    // Any non-zero byte received counts as 1.
    p.isDead = c.isDead ? 1 : 0;
    p.isAnnounce = c.isAnnounce ? 1 : 0;
    p.zName = c.zName;
    p.zSideName = TeamTag(p.nTeam);
    std::memcpy(p.zModelName, c.zModelName, sizeof p.zModelName);
    p.nActivateWeaponType = c.nCurrentWeapon;
    std::memcpy(p.anWeaponType, c.anWeapon, sizeof p.anWeaponType);
    std::memcpy(p.anRounds, c.anRounds, sizeof p.anRounds);
    p.fZoom = c.fZoom;
    p.nBandwidth = c.nBandwidth;
}

// Can return null. Every caller here checks the result, and several fetch it again after running
// the network.
NetManagerQTask* Manager() { return NetManager_GetManager(); }

// Address text "[a.b.c.d:port]".
void FormatAddress(char* out, size_t size, const NetworkAddress* a) {
    uint8_t o[4];
    int32_t port;
    Network_SetSocketData(a, o, &port);
    std::snprintf(out, size, "[%u.%u.%u.%u:%d]", o[0], o[1], o[2], o[3], port);
}

// Compares the first 8 characters of the two passwords in time that does not
// depend on where they differ.
int32_t IsSameEight(const char* a, const char* b) {
    uint8_t diff = 0;
    bool endA = false, endB = false;
    // The loop always makes all 8 passes, whatever the input.
    for (int32_t i = 0; i < 8; ++i) {
        // Once a string's terminator has been seen, later positions count as 0 without reading
        // past that terminator. For example, "abc" is read as a, b, c and then five zeros.
        const uint8_t ca = endA ? 0 : uint8_t(a[i]);
        const uint8_t cb = endB ? 0 : uint8_t(b[i]);
        // Any differing byte leaves bits set in diff for good. "abc" against "abcd" differs at
        // position 3, and "abcdefghX" against "abcdefghY" compares equal.
        diff |= uint8_t(ca ^ cb);
        endA = endA || ca == 0;
        endB = endB || cb == 0;
    }
    return diff == 0 ? 1 : 0;
}

}  // namespace

// ---- Settings record ----

void NetManager_WriteServerSettings(const ServerSettings* s, uint8_t* out) {
    // Clearing all SERVERSETTINGS_SIZE bytes first means the gaps between settings fields go out
    // as zero.
    std::memset(out, 0, SERVERSETTINGS_SIZE);
    Wire_Write(SETTINGS_FIELDS, s, out);
}

// Value-initializing first leaves any member outside the table at zero rather than at its earlier
// value.
void NetManager_ReadServerSettings(const uint8_t* in, ServerSettings* s) {
    *s = ServerSettings{};
    Wire_Read(SETTINGS_FIELDS, in, s);
}

// The buffer last filled by NetManager_UpdateServerSettings. It is all zero until the first
// refresh.
const uint8_t* NetManager_GetServerSettingsWire() { return Session_t.aWire; }

// Copies the server configuration into the active settings, adds either the running round's state
// or the not-sent markers, stamps the time and encodes the result into the session's wire buffer.
void NetManager_UpdateServerSettings() {
    ServerSettings* s = NetManager_GetActiveSettngs();
    const ServerConfig& cfg = ServerConfig_tServerConfig;
    std::snprintf(s->zVersion, sizeof s->zVersion, "%s", App_GetVersionNumberString());
    s->nSpawnCost = cfg.nSpawnCost;
    s->nSpawnTimer = cfg.nSpawnTimer;
    // Always 1 here. NetManager_StartServerClient then calls Netshop_FillShop with 0 when this is
    // set.
    s->isShop = 1;
    s->isTeamDamage = uint8_t(cfg.nTeamDamage);
    s->isAutoBalance = uint8_t(cfg.nAutoBalance);
    s->nMaxPlayers = uint8_t(ServerConfig_GetPlayerLimit());
    s->nSpecMode = cfg.nSpecMode;
    s->nAutoKick = cfg.nAutoKick;
    s->nBombRepositionTime = cfg.nBombRepostime;
    s->isForceFirstSpec = uint8_t(cfg.nForceFirstSpec);
    s->isPassword = cfg.zSvPassword[0] ? 1 : 0;
    // At most 63 characters plus a terminator are kept.
    std::snprintf(s->zName, sizeof s->zName, "%.63s", cfg.zName);
    s->nObjectiveTime = cfg.nObjTime;
    s->nWarmUp = cfg.nWarmUp;
    s->nSpawnSafeTime = cfg.nSpawnSafeTimer;
    s->isSniperRifles = uint8_t(cfg.nAllowSniperRifles);
    const int32_t loading = Network_NumberOfLoadingHosts();
    // Clamped into the byte field. For example, 300 loading hosts are reported as 255.
    s->nLoadingHosts = uint8_t(loading > 255 ? 255 : loading);
    // Reset before the branch. In a running round, an objective that is neither complete nor
    // failed keeps 255 as its state.
    for (int32_t i = 0; i < 8; ++i) {
        s->anObjectiveState[i] = SETTINGS_BYTE_NOT_SENT;
        s->anObjectiveAchiever[i] = SETTINGS_NO_ACHIEVER;
    }
    if (NetManager_IsShouldSendServerInfo()) {
        // The round runs: its state travels, so a joining player sees it.
        const int32_t objective = NetMission_GetCurrentObjective();
        // A value outside 0..254 becomes 255, which the INIT handler skips. For example, -1 or 300
        // both go out as 255.
        s->nObjective = uint8_t(objective < 0 || objective > SETTINGS_BYTE_MAX ? SETTINGS_BYTE_NOT_SENT : objective);
        s->nObjectiveEndTime = NetMission_GetObjectiveEndTime();
        s->nMissionEndTime = NetMission_GetMissionEndTime();
        s->nWarmUpEndTime = NetMission_GetWarmupEndTime();
        // The spawn area is sent as its level id, which the receiver turns back into a task with
        // Level_GetQTaskFromLevelQTaskID.
        s->nSpawnAreaID = Level_GetLevelQTaskIDFromQTask(SpawnArea_GetActiveAreaTask());
        for (int32_t team = 0; team < 2; ++team) {
            const int32_t score = TeamManager_GetScore(team);
            // Clamped to 0..254 so 255 keeps meaning not sent. For example, 300 goes out as 254
            // and -5 as 0.
            s->anTeamScore[team] = uint8_t(score < 0 ? 0 : score > SETTINGS_BYTE_MAX ? SETTINGS_BYTE_MAX : score);
        }
        for (int32_t i = 0; i < 8; ++i) {
            // Objectives are numbered from 1, so slot i holds objective i+1. Missing objectives
            // leave their slot at its defaults.
            const QTask* task = NetMission_GetObjective(i + 1);
            if (!task) continue;
            const auto* o = reinterpret_cast<const NetObjective*>(task);
            // The state byte records the team that gained. A team-1 objective completed gives 1, a
            // team-0 objective completed gives 0, and failure gives the opposite. The receiver
            // checks state == nTeam, which turns these back into complete or failed.
            if (o->isComplete)
                s->anObjectiveState[i] = uint8_t(o->nTeam == 1 ? 1 : 0);
            else if (o->isFailed)
                s->anObjectiveState[i] = uint8_t(o->nTeam == 1 ? 0 : 1);
            // Written for every existing objective, whether or not it is complete.
            s->anObjectiveAchiever[i] = o->nWhoDidIt;
        }
        // The INIT handler calls the same three helpers with 1 as the last argument.
        NetManager_UpdateTeamTerminals(s, 0);
        NetManager_UpdateLevelTimers(s, 0);
        NetManager_UpdateLifts(s, 0);
    } else {
        s->nObjective = SETTINGS_BYTE_NOT_SENT;
        s->nObjectiveEndTime = s->nMissionEndTime = s->nWarmUpEndTime = SETTINGS_WORD_NOT_SENT;
        s->nSpawnAreaID = SETTINGS_WORD_NOT_SENT;
        s->anTeamScore[0] = s->anTeamScore[1] = SETTINGS_BYTE_NOT_SENT;
    }
    // A client sets its clock base to this stamp plus CLOCK_BASE_LEAD_MS when it copies the
    // selected settings.
    s->nTimeStamp = NetManager_GetTimer();
    // Encodes the record into the buffer the server's info reply points at.
    NetManager_WriteServerSettings(s, Session_t.aWire);
}

// ---- Server search ----

void NetManager_ClearClientSessionLists() {
    ClearLists();
    Session_t.nSelected = -1;
    Session_t.nCurrent = 0;
}

// Each info reply takes the next slot even when it is unusable. It is counted in nCurrent but left
// unlinked.
int32_t NetManager_EnumerateHandler(void* /*user*/, int32_t event, NetworkEventInfo* info) {
    if (event != NETWORKEVENT_SERVERINFO || !info || !info->ptPayload) return 0;
    if (Session_t.nCurrent >= SESSION_MAX) return 0;
    GameSession& e = Session_t.atSessions[Session_t.nCurrent++];
    e.tAddress = info->tAddress;
    e.isLinked = 0;
    // The first two payload bytes are a little-endian length. For example, 6C 01 reads as 364. A
    // payload shorter than 2 bytes gives -1, which matches nothing.
    const int32_t size = info->nLength >= 2 ? int32_t(info->ptPayload[0] | (info->ptPayload[1] << 8)) : -1;
    // A reply is read only as far as it reaches: one that is too short is
    // no session even when its size field says 364.
    if (size == SERVERSETTINGS_SIZE && info->nLength >= 2 + SERVERSETTINGS_SIZE) {
        NetManager_ReadServerSettings(info->ptPayload + 2, &e.tSettings);
        // A reply is linked only while a search has set a destination.
        if (Session_t.ptDestination) {
            List_AddTail(Session_t.ptDestination, &e.tNode);
            e.isLinked = 1;
        }
    } else {
        NetManager_LogMessage("Incompatible initial data size. Setting remote version to 'no version'\n");
        e.tSettings = ServerSettings{};
        // Replaces the settings with a fixed version text. The version check on the selected
        // session then compares this text with the local version.
        std::snprintf(e.tSettings.zVersion, sizeof e.tSettings.zVersion, "NO_VER");
    }
    return 0;
}

int32_t NetManager_FindSession(const char* address, int32_t port, int32_t timeoutMs) {
    uint8_t server[4];
    // The address must parse as IPv4. Otherwise no search runs and the call reports no answer.
    const bool isAddress = address && Network_ParseIPv4(address, server);
    NetManager_LogMessageF("Requesting %s:%d for server info...\n", address ? address : "", port);
    // Empties both lists and the selection before any reply can arrive.
    NetManager_ClearClientSessionLists();
    Session_t.ptDestination = &Session_t.tSessionList;
    // Suspends the flow clock's timing for the whole search. The single exit path below resumes
    // it.
    FlowClock_SuspendTiming();
    bool isAnswered = false;
    uint8_t bind[4];
    if (isAddress && Network_ResolveBindAddress(bind)) {
        // One search from the bind address (the adapters only name it in the log).
        NetManager_LogMessageF("Trying local network interface [%d]: %u.%u.%u.%u...\n", 0, bind[0], bind[1], bind[2],
                               bind[3]);
        NetworkContext* c = Network_FindServer(bind, NetManager_EnumerateHandler, server, port,
                                               ServerConfig_tServerConfig.nClientPort);
        // Time is counted in the pauses the search makes, so it ends after the
        // same number of rounds however the pauses are spent.
        int32_t elapsed = 0;
        // A round that gets no answer counts 100 + 30 × 20 + 3000 = 3700 ms. With timeoutMs 10000,
        // requests go out at 0, 3700 and 7400, and the loop stops at 11100.
        while (c && !isAnswered && elapsed < timeoutMs) {
            Network_SendRequestInfo(c);
            FlowClock_Sleep(100);
            elapsed += 100;
            for (int32_t poll = 0; poll < 30 && !isAnswered; ++poll) {
                // The search counts as answered only when slot 0 is linked. If the first reply has
                // the wrong size, it fills slot 0 unlinked, and later replies cannot end the
                // search.
                isAnswered = Network_RunEnumeration(c) != 0 && Session_t.nCurrent > 0 &&
                             Session_t.atSessions[0].isLinked;
                if (!isAnswered) {
                    FlowClock_Sleep(20);
                    elapsed += 20;
                }
            }
            if (!isAnswered) {
                FlowClock_Sleep(3000);
                elapsed += 3000;
            }
        }
        Network_StopEnumeration(c);
        if (!isAnswered) {
            NetManager_LogMessage("Giving up on interface, closing socket\n");
            // The global UDP socket is closed only when no answer came.
            Network_CloseGlobalUDPSocket();
        }
    }
    NetManager_LogMessage(isAnswered ? "Client got response from server\n" : "Client got no response from server\n");
    FlowClock_ResumeTiming();
    Session_t.ptDestination = nullptr;
    Session_t.nCurrent = 0;
    // The answer always sits in slot 0, so the selection is slot 0 or nothing.
    Session_t.nSelected = isAnswered ? 0 : -1;
    return isAnswered ? 1 : 0;
}

int32_t NetManager_isSessionSelected() { return Session_t.nSelected >= 0 ? 1 : 0; }

const char* NetManager_GetSelectedSessionVersion() {
    return Session_t.nSelected >= 0 ? Session_t.atSessions[Session_t.nSelected].tSettings.zVersion : "";
}

int32_t NetManager_IsSelectedSessionNonFull() {
    if (Session_t.nSelected < 0) return 0;
    const ServerSettings& s = Session_t.atSessions[Session_t.nSelected].tSettings;
    // Loading hosts count as taken seats. With a limit of 16, 2 + 13 has room, while 3 + 13 is
    // full and gets logged.
    if (s.nLoadingHosts + s.nPlayers < s.nMaxPlayers) return 1;
    NetManager_LogMessageF("Server full:(%d+%d/%d)\n", s.nLoadingHosts, s.nPlayers, s.nMaxPlayers);
    return 0;
}

int32_t NetManager_IsSelectedSessionNonProtected() {
    return Session_t.nSelected >= 0 && Session_t.atSessions[Session_t.nSelected].tSettings.isPassword == 0 ? 1 : 0;
}

int32_t NetManager_IsSelectedSessionCompatible() {
    if (Session_t.nSelected < 0) return 0;
    const char* remote = Session_t.atSessions[Session_t.nSelected].tSettings.zVersion;
    const char* local = App_GetVersionNumberString();
    // Only the first 10 characters are compared, so versions that differ only after that count as
    // compatible.
    if (std::strncmp(remote, local, 10) == 0) {
        NetManager_LogMessageF("Compatible versions: '%s'\n", local);
        return 1;
    }
    NetManager_LogMessageF("Incompatible versions. Local '%s'. Server '%s'\n", local, remote);
    return 0;
}

void NetManager_CopySelectedServerSettings() {
    if (Session_t.nSelected < 0) return;
    *NetManager_GetActiveSettngs() = Session_t.atSessions[Session_t.nSelected].tSettings;
    if (NetManagerQTask* m = Manager()) {
        // The base is the server's stamp plus the 150 ms lead. nClockLocal records the local timer
        // at the same moment as the reference point.
        m->nClockBase = NetManager_GetActiveSettngs()->nTimeStamp + CLOCK_BASE_LEAD_MS;
        m->nClockLocal = Timer_Read();
    }
    NetManager_LogMessage("Initial clock synchronization\n");
    // Warm-up is evaluated with the end time the server sent, which may be -1 when not sent.
    NetMission_EvaluateWarmUp(NetManager_GetActiveSettngs()->nWarmUpEndTime);
}

int32_t NetManager_GetMissionID() {
    // Uses the chosen session's mission while a selection exists. NetManager_ChangeLocalMap clears
    // the selection, after which the active settings decide.
    if (Session_t.nSelected >= 0) return Session_t.atSessions[Session_t.nSelected].tSettings.nMissionID;
    return NetManager_GetActiveSettngs()->nMissionID;
}

const NetworkAddress* NetManager_GetSelectedSessionAddress() {
    return Session_t.nSelected >= 0 ? &Session_t.atSessions[Session_t.nSelected].tAddress : nullptr;
}

// ---- Session start ----

void NetManager_InitData() {
    Session_t.nSelected = -1;
    if (NetManagerQTask* m = Manager()) {
        // Zeroing the clock base and local reference discards any synchronization from an earlier
        // session.
        m->nClockBase = 0;
        m->nClockLocal = 0;
        m->nLastPing = 0;
    }
    NetManager_ClearPingSamples();
}

void NetManager_InitSessionData() {
    ServerSettings* s = NetManager_GetActiveSettngs();
    const int32_t first = NetManager_GetFirstActiveMap();
    // Without a map list the session hosts the game's own mission (the "Level" option).
    s->nMissionID = first >= 0 ? first : GameState_GetGameMission();
    // The refresh runs after the mission id is set, so the encoded record carries it. The map
    // control then loads the configuration and writes its own state into the same record.
    NetManager_UpdateServerSettings();
    MapControl_LoadServerConfig(&ServerConfig_tServerConfig);
    MapControl_WriteState(s);
}

void NetManager_InitCommonSettings() {
    if (NetManagerQTask* m = Manager()) {
        // -1 means no spectate target.
        m->nSpectateTarget = -1;
        m->nModeCountdown = 0;
    }
    NetManager_iSpawnPointID = 0;
    NetManager_iSpawnAreaID = 0;
}

void NetManager_SetupNetworkPartForServer(int32_t port) {
    NetManagerQTask* m = Manager();
    if (!m) return;
    // Stays 0 on every early return below. Only a completed start sets it to 1.
    m->isConnected = 0;
    // The adapters only name themselves in the log: the server binds the bind
    // address (every interface when none is set), which the transport logs
    // with the port once bound.
    Network_EnumAdapters();
    int32_t i = 0;
    for (Node* n = List_First(Network_GetAdapterList()); n; n = Node_Next(n), ++i) {
        const uint8_t* a = reinterpret_cast<NetworkAdapter*>(n)->ptAddress;
        NetManager_LogMessageF("Server: Local adapter [%d] : %u.%u.%u.%u\n", i, a[0], a[1], a[2], a[3]);
    }
    Network_FreeAdapters();
    // A port outside 1..65535 stops the setup after the adapter log.
    if (port < 1 || port > 65535) return;
    NetworkServerEntry entry{};
    if (!Network_ResolveBindAddress(entry.aBind)) return;
    entry.nPort = port;
    // Refreshing here makes the wire buffer current before it becomes the info payload of the new
    // server.
    NetManager_UpdateServerSettings();
    entry.ptInfo = Session_t.aWire;
    entry.nInfoLength = SERVERSETTINGS_SIZE;
    m->ptServer = Network_StartServer(&entry, NetManager_ServerHandler, m);
    if (!m->ptServer) return;
    NetManager_InstallNetworkWait();
    // Id 0 marks this machine as the host. Other code tests for it, such as the host branch of the
    // CRPL handler and the query refresh.
    m->nLocalNetworkID = 0;
    ServerSettings* s = NetManager_GetActiveSettngs();
    s->nObjectiveTime = ServerConfig_tServerConfig.nObjTime;
    s->nWarmUp = ServerConfig_tServerConfig.nWarmUp;
    int32_t params[SERVER_PARAM_WORDS] = {};
    params[SERVER_PARAM_CHECK_INTERVAL] = SERVER_CHECK_INTERVAL_MS;
    params[SERVER_PARAM_VOTE_INTERVAL] = SERVER_VOTE_INTERVAL_MS;
    // The server task takes the check and vote intervals through the parameter words. Its id pool
    // is initialized right after.
    NetworkServer* server = Server_New(&m->tQTask, params);
    Server_InitNIDPool(server);
    m->isConnected = 1;
}

void NetManager_SetupLocalClientNetwork() {
    NetManagerQTask* m = Manager();
    if (!m) return;
    m->isConnected = 0;
    const NetworkAddress* server = NetManager_GetSelectedSessionAddress();
    // Nothing starts without a session chosen by a search.
    if (!server) return;
    NetworkServerEntry entry{};
    entry.tServer = *server;
    m->ptClient = Network_StartClient(&entry, NetManager_ClientHandler, m);
    if (!m->ptClient) return;
    NetManager_InstallNetworkWait();
    m->isConnected = 1;
    // Starts the silence timer that NetManager_WaitUntilState measures against.
    m->nLastReceived = Timer_Read();
}

void NetManager_StartServerClient() {
    NetManagerQTask* m = Manager();
    if (!m) return;
    // A dedicated server gets no local player. Otherwise the host joins as id 0 on the fair team,
    // with bandwidth 0.
    if (!AppContext_GetServerDedicatedState()) {
        const int32_t team = TeamManager_GetFairTeam(-1);
        NetworkClientParams p{};
        LocalClientParams(&p, 0, team, 0);
        Client_New(&m->tQTask, &p);
        Session_t.nLocalTeam = team;
    }
    // The shop flag is passed inverted: isShop 1 gives 0.
    Netshop_FillShop(NetManager_GetActiveSettngs()->isShop ? 0 : 1);
}

// ---- Connect decisions ----

int32_t NetManager_IsConnectionJustSetup(const NetworkAddress* address) {
    // True only when the address already has a network id but no player record yet. An address
    // without an id, or one whose id has a record, gives false.
    const NetworkID id = Network_GetNetworkIDFromAddr(address);
    if (id < 0) return 0;
    if (NetManager_GetClientFromNetworkID(id)) return 0;
    char text[32];
    FormatAddress(text, sizeof text, address);
    NetManager_LogMessageF("Connection already set up for %s\n", text);
    return 1;
}

// Any id bound to the address counts as busy. The server handler reaches this test only after the
// previous one found a record for that id.
int32_t NetManager_IsSocketInUse(const NetworkAddress* address) {
    const NetworkID id = Network_GetNetworkIDFromAddr(address);
    if (id < 0) return 0;
    NetManager_LogMessageF("NetManager_IsSocketInUse: Client[%d] already using the input socket\n", id);
    return 1;
}

int32_t NetManager_IsPasswordCorrect(const char* password) {
    const char* wanted = ServerConfig_tServerConfig.zSvPassword;
    // An empty server password admits any client, whatever it sends.
    if (!wanted[0]) return 1;
    if (IsSameEight(wanted, password)) {
        NetManager_LogMessage("IsPasswordCorrect: Identical to 8 chars: OK\n");
        return 1;
    }
    NetManager_LogMessage("IsPasswordCorrect: Incorrect: FAILED\n");
    return 0;
}

int32_t NetManager_IsClientMapCorrect(int32_t clientMission) {
    const int32_t server = NetManager_GetActiveSettngs()->nMissionID;
    NetManager_LogMessageF("IsClientMapCorrect: Client %d Server %d\n", clientMission, server);
    // Only an exact mission id match passes. A request shorter than 4 bytes arrives here as -1.
    return clientMission == server ? 1 : 0;
}

int32_t NetManager_IsServerFullIncludingLoading() {
    const ServerSettings* s = NetManager_GetActiveSettngs();
    // Loading hosts count toward the limit. For example, 3 + 13 >= 16 reports full.
    return Network_NumberOfLoadingHosts() + s->nPlayers >= ServerConfig_GetPlayerLimit() ? 1 : 0;
}

int32_t NetManager_ServerHandler(void* /*user*/, int32_t event, NetworkEventInfo* info) {
    switch (event) {
        case NETWORKEVENT_CONNECT: {
            char address[32];
            FormatAddress(address, sizeof address, &info->tAddress);
            // The request: mission id, then the password text (terminated here).
            char password[17] = {};
            int32_t mission = -1;
            if (info->nLength >= 4) mission = Network_ReadI32LE(info->ptPayload);
            if (info->nLength > 4) {
                const int32_t n = info->nLength - 4 < 16 ? info->nLength - 4 : 16;
                std::memcpy(password, info->ptPayload + 4, size_t(n));
            }
            int32_t result;
            const char* text = nullptr;
            const ServerSettings* s = NetManager_GetActiveSettngs();
            uint8_t octets[4];
            int32_t port;
            Network_SetSocketData(&info->tAddress, octets, &port);
            // The first failing test decides the response. An already-set-up address returns at
            // once, without a status message.
            if (NetManager_IsConnectionJustSetup(&info->tAddress)) {
                return NETWORKCONNECTIONRESPONSE_ALREADY_UP;
            } else if (NetManager_IsSocketInUse(&info->tAddress)) {
                result = NETWORKCONNECTIONRESPONSE_SOCKET_BUSY;
                text = "mp/access_IN_USE";
            } else if (!NetManager_IsPasswordCorrect(password)) {
                result = NETWORKCONNECTIONRESPONSE_PASSWORD;
                text = "mp/access_password";
            } else if (Network_IsBanned(octets)) {
                result = NETWORKCONNECTIONRESPONSE_BANNED;
                text = "mp/access_banned";
            } else if (s->nPlayers >= ServerConfig_GetPlayerLimit()) {
                result = NETWORKCONNECTIONRESPONSE_SERVERFULL;
                text = "mp/access_full";
            } else if (!NetManager_IsClientMapCorrect(mission)) {
                result = NETWORKCONNECTIONRESPONSE_WRONG_MAP;
                text = "mp/access_wrongmap";
            } else {
                result = NETWORKCONNECTIONRESPONSE_SUCCESS;
                text = "mp/access_granted";
                // Room for this join among those not completed, and an id
                // for it when the pool is empty.
                int32_t keep = NETMANAGER_MAX_PENDING_JOINS - 1;
                // Worked example, with a limit of 8 pending joins and 3 pending: keep is 7, and
                // with an empty pool it becomes min(7, 2) = 2.
                if (Server_GetPoolSize() == 0) keep = std::min(keep, NetManager_NumberOfPendingJoins() - 1);
                NetManager_ReclaimPendingJoins(keep);
            }
            // Every response except ALREADY_UP shows its status text together with the address.
            NetManager_ShowStatusMessage(text, address);
            return result;
        }
        case NETWORKEVENT_INFOREQUEST:
            return 1;
        case NETWORKEVENT_UNRELIABLE:
        case NETWORKEVENT_GUARANTEED:
            // The same packet path serves both kinds. The flag tells it whether the packet was
            // guaranteed.
            NetManager_HandleReceivedPacket(info, event == NETWORKEVENT_GUARANTEED ? 1 : 0);
            return 0;
        default:
            return 0;
    }
}

// The local player's CRPL to the server.
void SendOwnCreatePlayer(NetworkClient* me) {
    // The own CRPL is sent as dead, announced and at normal zoom, addressed to id 0, the host.
    uint8_t m[CRPL_SIZE];
    QTask* body = Client_GetHuman(me);
    FillCreatePlayer(m, me->nNetworkID, me->nTeam, ClientConfig_tClientConfig.nBandwidth,
                     ClientConfig_tClientConfig.zPlayerName, me->zModelName, 1, 1, 1.0f,
                     body ? Human_Get(body)->ptWeapon : nullptr);
    NetManager_SendGameMessage(0, me->nNetworkID, 0, m, CRPL_SIZE);
}

int32_t NetManager_ClientHandler(void* /*user*/, int32_t event, NetworkEventInfo* info) {
    NetManagerQTask* m = Manager();
    if (!m) return 0;
    switch (event) {
        case NETWORKEVENT_CONNECTED: {
            // -1 means no id has been assigned yet (NetManager_StopNetwork sets it). A second
            // success for an assigned id is only logged.
            if (m->nLocalNetworkID != -1) {
                NetManager_LogMessageF("NetManager: Received client connect success, but is already connected[%d]\n",
                                       m->nLocalNetworkID);
                return 0;
            }
            const uint8_t* p = info->ptPayload;
            const int32_t team = TeamManager_GetFairTeam(-1);
            // The connect response carries the server's clock at offset 4 and this client's id at
            // offset 8, both little-endian.
            m->nLocalNetworkID = Network_ReadI32LE(p + 8);
            m->nClockBase = Network_ReadI32LE(p + 4) + CLOCK_BASE_LEAD_MS;
            m->nClockLocal = Timer_Read();
            NetworkClientParams params{};
            LocalClientParams(&params, m->nLocalNetworkID, team, ClientConfig_tClientConfig.nBandwidth);
            NetworkClient* me = Client_New(&m->tQTask, &params);
            Session_t.nLocalTeam = team;
            if (me) {
                NetManager_LogMessageF("Local client [%d] has been created\n", m->nLocalNetworkID);
                // The server learns of this player only through this CRPL, so it goes out only
                // when the record was actually created.
                SendOwnCreatePlayer(me);
            } else {
                NetManager_LogMessage("Could not create local client\n");
            }
            return 0;
        }
        case NETWORKEVENT_CONNECTFAILED:
            NetManager_LogMessage("NetManager_ClientHandler():NETWORKMESSAGE_CLIENT_CONNECTIONFAILED\n");
            return 0;
        case NETWORKEVENT_SERVERINFO:
            NetManager_LogMessage("NetManager_ClientHandler():NETWORKMESSAGE_CLIENT_SERVERINFO\n");
            return 0;
        case 5:
            NetManager_LogMessage("NetManager_ClientHandler():NETWORKMESSAGE_LOSTCONNECTION\n");
            return 0;
        case NETWORKEVENT_UNRELIABLE:
        case NETWORKEVENT_GUARANTEED:
            // Game packets are dropped until the client has an id.
            if (m->nLocalNetworkID != -1)
                NetManager_HandleReceivedPacket(info, event == NETWORKEVENT_GUARANTEED ? 1 : 0);
            return 0;
        default:
            NetManager_LogMessage("NetManager_ClientHandler(): Unknown type\n");
            return 0;
    }
}

int32_t NetManager_BlockClientConnect(float seconds, int32_t pauseMs) {
    NetManagerQTask* m = Manager();
    if (!m || !m->ptClient) return 0;
    const int32_t start = Timer_Read();
    // Retries while under the time limit and while the client is still in connect state 1. For
    // example, 5 seconds with 500 ms pauses allows roughly ten tries.
    for (int32_t tries = 1;
         NetManager_Since(Timer_Read(), start) < int32_t(seconds * 1000.0f) && Network_IsInConnectState(m->ptClient, 1);
         ++tries) {
        NetManager_LogMessageF("ClientConnect: Sending connect request # %d...\n", tries);
        Network_PostLoadServerContact(m->ptClient, ClientConfig_tClientConfig.zPassword);
        // The manager is fetched and checked again after each post. The loop stops if the manager
        // or its client is gone.
        m = Manager();
        if (!m || !m->ptClient) return 0;
        if (!Network_IsInConnectState(m->ptClient, 1)) {
            NetManager_LogMessage("ClientConnect: Got connect response\n");
            break;
        }
        NetManager_LogMessage("ClientConnect: Got no response, pausing and trying again...\n");
        FlowClock_Sleep(pauseMs);
    }
    // Returns 1 only when the client has left connect state 1.
    return m && m->ptClient && !Network_IsInConnectState(m->ptClient, 1) ? 1 : 0;
}

int32_t NetManager_IsNetworkConnected() {
    NetManagerQTask* m = Manager();
    if (!m) return 0;
    // A running server counts as connected. A client must be in connect state 2.
    return m->ptServer || Network_IsInConnectState(m->ptClient, 2) ? 1 : 0;
}

int32_t NetManager_isConnected() {
    NetManagerQTask* m = Manager();
    return m ? m->isConnected : 0;
}

// ---- Waits and map change ----

int32_t NetManager_WaitUntilState(int32_t state, int32_t steps, float seconds, float timeout) {
    NetManagerQTask* m = Manager();
    while (m) {
        // The state is checked before running the network and again after, so a state reached
        // during a run is caught.
        if (MapControl_IsLoading() == state) return 1;
        const int32_t before = m->nLastReceived;
        NetManager_BlockRunNetwork(float(steps), seconds);
        m = Manager();
        if (!m) return 0;
        if (MapControl_IsLoading() == state) return 1;
        const int32_t since = NetManager_Since(Timer_Read(), m->nLastReceived);
        // The wait is logged only when no packet arrived during this run.
        if (m->nLastReceived == before)
            NetManager_LogMessageF("WaitUntilState: Since received is %.1f seconds...\n", double(since) / 1000.0);
        // Gives up once the silence exceeds the timeout. For example, 50.0 seconds means more than
        // 50000 ms without a packet.
        if (since > int32_t(timeout * 1000.0f)) return 0;
    }
    return 0;
}

void NetManager_ChangeLocalMap(int32_t missionID) {
    NetManagerQTask* m = Manager();
    if (!m) return;
    if (m->nLocalNetworkID != 0) {
        NetManager_LogMessage("Waiting for server to start loading map...\n");
        // A client waits for loading state 1, running 2 steps of 0.2 s at a time. After 50 s
        // without a packet it leaves and quits.
        if (!NetManager_WaitUntilState(1, 2, 0.2f, 50.0f)) {
            NetManager_LogMessage("NetManager_ChangeLocalMap: Server did not send map finished, exiting game...\n");
            NetManager_LeaveGame();
            NetManager_Quit();
            return;
        }
    }
    Client_CancelLocalTalk();
    // The buffering state pushed here is popped with the same tag at the end. The steps in between
    // run on the normal path.
    NetManager_PushBufferingState(1, "NetManager_ChangeLocalMap");
    App_RunNetworkInterruptWhileLoading("Netmission restarting...");
    NetMission_Restart();
    NetManager_SetRandom();
    App_RunNetworkInterruptWhileLoading("Initiating common settings...");
    NetManager_InitCommonSettings();
    GameState_SetGameMission(missionID);
    App_RunNetworkInterruptWhileLoading("Initiating data...");
    // Clearing the selection makes NetManager_GetMissionID read the active settings from now on.
    Session_t.nSelected = -1;
    // Only the host writes the new mission into the settings. A client takes it from the server's
    // INIT.
    if (m->nLocalNetworkID == 0) NetManager_GetActiveSettngs()->nMissionID = missionID;
    GameState_SetGameStatus(1);
    NetManager_PopBufferingState("NetManager_ChangeLocalMap");
}

// ---- Session end ----

void NetManager_StopNetwork(NetManagerQTask* m) {
    if (!m) return;
    if (m->ptClient) {
        Network_StopClient(m->ptClient);
        NetManager_RemoveNetworkWait();
        m->ptClient = nullptr;
    }
    if (m->ptServer) {
        NetManager_DeleteQueryChildren();
        // The server task is deleted before the transport stops.
        if (NetworkServer* s = Server_GetServer()) QTask_Delete(&s->tQTask);
        Network_StopServer(m->ptServer);
        NetManager_RemoveNetworkWait();
        m->ptServer = nullptr;
    }
    m->isConnected = 0;
    // -1 is the "no id" mark that lets the client handler accept a new connect success.
    m->nLocalNetworkID = -1;
    m->nSpectateTarget = -1;
    NetManager_ResetPacketNumbers();
    m->nLastDisplay = m->nLast10s = m->nLast30s = 0;
    ServerSettings* s = NetManager_GetActiveSettngs();
    s->nPlayers = 0;
    s->nLoadingHosts = 0;
    m->nLastFromServer = -1;
    NetManager_ClearSession(m);
    m->isMapRestarting = 0;
    // The objective states return to not sent, and the achievers to none.
    for (int32_t i = 0; i < 8; ++i) {
        s->anObjectiveState[i] = SETTINGS_BYTE_NOT_SENT;
        s->anObjectiveAchiever[i] = SETTINGS_NO_ACHIEVER;
    }
    m->nAnnounceCount = 0;
}

void NetManager_AbortInit() {
    NetManagerQTask* m = Manager();
    if (!m) return;
    NetManager_ClearSession(m);
    NetManager_ClearBuffer();
    NetManager_StopNetwork(m);
}

void NetManager_Quit() {
    NetManagerQTask* m = Manager();
    if (!m) return;
    // Read before NetManager_StopNetwork resets the id to -1.
    const bool wasHost = m->nLocalNetworkID == 0;
    m->nLastReceived = Timer_Read();
    // Only a non-host clears its search results.
    if (m->nLocalNetworkID != 0) NetManager_ClearClientSessionLists();
    if (!NetManager_IsBufferStateEmpty()) NetManager_LogMessage("NetManager_Quit: Buffer state not empty\n");
    while (NetworkClient* c = NetManager_GetNextClient(nullptr)) QTask_Delete(&c->tQTask);
    NetManager_ClearSession(m);
    Netshop_Clear();
    NetManager_ClearBuffer();
    Session_t.nRequestedTeam = -1;
    NetManager_StopNetwork(m);
    // In game mode 0, or while the main menu is up, the event goes back to the menu, with a
    // separate event for a host. Otherwise the quit event is requested.
    if (GameState_GetGameMode() == 0 || AppContext_GetMainMenuState())
        FlowClock_RequestEvent(wasHost ? FLOW_EVENT_ABORT_TO_MENU_ALT : FLOW_EVENT_ABORT_TO_MENU);
    else
        FlowClock_RequestEvent(FLOW_EVENT_QUIT);
}

void NetManager_LeaveGame() {
    NetManagerQTask* m = Manager();
    if (!m) return;
    if (m->ptServer || m->ptClient) {
        NetManager_LogClients();
        NetManager_LogMessage("\n");
        NetManager_PrintCounter(NetManager_GetReceiveCounter(), NetManager_LogMessage);
        NetManager_LogMessage("\n");
        NetManager_PrintCounter(NetManager_GetSendCounter(), NetManager_LogMessage);
        NetManager_LogMessage("\n");
        Network_PrintNetworkStats(NetManager_LogMessage);
        NetManager_LogMessage("\n");
    }
    if (m->ptServer) {
        NetManager_LogMessage("Server removing all players...\n");
        for (NetworkClient* c = NetManager_GetNextClient(nullptr); c; c = NetManager_GetNextClient(c))
            if (c->nNetworkID != 0) Server_DestroyPlayer(c, 3);
        // Runs the network for 2 steps so the removals go out.
        NetManager_BlockRunNetwork(2.0f, 0.2f);
        m = Manager();
        if (!m) return;
    }
    if (!m->ptServer && !m->ptClient) {
        NetManager_LogMessage("LeaveGame: No net running, no player to destroy\n");
        return;
    }
    const int32_t self = m->nLocalNetworkID;
    NetManager_LogMessageF("LeaveGame: Signaling that self[%d] is leaving game\n", self);
    uint8_t message[DEPL_SIZE];
    Network_WriteI32LE(message, NetManager_Code("DEPL"));
    Network_WriteI32LE(message + 4, NetManager_GetTimer());
    Network_WriteI32LE(message + 8, self);
    // Reason 1, which the DEPL handler shows as "mp/left".
    Network_WriteI32LE(message + 12, 1);
    NetManager_SendGameMessage(0, self, 0, message, DEPL_SIZE);
    if (m->ptClient) {
        // The host's relay also returns the DEPL to the leaver, whose own record is then deleted.
        // The client waits up to 5 one-second runs for that to happen.
        for (int32_t i = 0; i < 5 && NetManager_GetClientFromNetworkID(self); ++i) {
            NetManager_BlockRunNetwork(1.0f, 0.2f);
            if (!Manager()) return;
        }
        NetManager_LogMessage(NetManager_GetClientFromNetworkID(self)
                                  ? "LeaveGame: Server did not respond to client destroy message, quitting anyway\n"
                                  : "LeaveGame: Server responded to client destroy message\n");
    }
    NetManager_ClearBuffer();
}

void NetManager_KickIdle(NetManagerQTask* /*m*/) {
    int32_t seconds = ServerConfig_tServerConfig.nAutoKick;
    // A value below 1 disables kicking, and values below 30 count as 30. For example, 10 kicks
    // after 30 s.
    if (seconds < 1) return;
    if (seconds < 30) seconds = 30;
    for (NetworkClient* c = NetManager_GetNextClient(nullptr); c; c = NetManager_GetNextClient(c)) {
        if (Client_IsRemoteIdleFor(c, seconds * 1000)) {
            NetManager_LogMessageF("NetManager: Idle Client[%d]\n", c->nNetworkID);
            // Removes at most one idle player per call, with reason 4 ("mp/idling").
            Server_DestroyPlayer(c, 4);
            return;
        }
    }
}

void NetManager_ClearVotes(int32_t networkID) {
    for (NetworkClient* c = NetManager_GetNextClient(nullptr); c; c = NetManager_GetNextClient(c))
        if (c->nKickVote == networkID) c->nKickVote = -1;
}

// ---- Join and leave messages ----

void* NetManager_CreatePlayerHandler(QTask* task, void* context) {
    auto* m = reinterpret_cast<NetManagerQTask*>(task);
    auto* args = static_cast<GameMessageArgs*>(context);
    // The envelope has an 8-byte head. The payload must be exactly 224 bytes, or the message is
    // ignored.
    if (args->nSize - 8 != CRPL_SIZE) return nullptr;
    const uint8_t* received = args->ptEnvelope + 8;
    ReceivedPlayer player;
    ReadCreatePlayer(received, &player);
    CreatePlayerMessage& crpl = player.tMessage;
    const int32_t id = crpl.nNetworkID;
    if (id < 0 || id >= NETWORK_MAX_IDS) return nullptr;
    int32_t team = crpl.nTeam;
    // A team outside the two sides is no request: the player gets the fair team.
    const int32_t fair = TeamManager_GetFairTeam(team == 0 || team == 1 ? team : -1);
    // A duplicate id is only logged, and no record or relay results.
    if (NetManager_GetClientFromNetworkID(id)) {
        if (id == m->nLocalNetworkID)
            NetManager_LogMessageF("Host received create message on self[%d]\n", id);
        else
            NetManager_LogMessageF("Createplayer: Client already exists[%d]\n", id);
        return nullptr;
    }
    const bool isServer = m->nLocalNetworkID == 0;
    if (isServer) {
        // The relay is the received message with these fields rewritten.
        uint8_t msg[CRPL_SIZE];
        // The relay starts from the received bytes, so unmapped bytes travel as the joiner sent
        // them.
        std::memcpy(msg, received, CRPL_SIZE);
        crpl.nTimeStamp = NetManager_GetTimer();
        Wire_WriteField(WireFieldOf(CRPL_FIELDS, offsetof(CreatePlayerMessage, nTimeStamp)), &crpl, msg);
        if (team != fair) {
            team = fair;
            crpl.nTeam = team;
            char model[16];
            TeamModelName(model, sizeof model, team);
            // Clears the old model text before the new one, so no stale bytes follow the
            // terminator on the wire.
            std::memset(crpl.zModelName, 0, sizeof crpl.zModelName);
            std::snprintf(crpl.zModelName, sizeof crpl.zModelName, "%s", model);
            Wire_WriteField(WireFieldOf(CRPL_FIELDS, offsetof(CreatePlayerMessage, nTeam)), &crpl, msg);
            Wire_WriteField(WireFieldOf(CRPL_FIELDS, offsetof(CreatePlayerMessage, zModelName)), &crpl, msg);
        }
        // A name another player holds gets a number; the joiner learns it from his SETT.
        if (ServerGuard_MakeNameUnique(crpl.zName, int32_t(sizeof crpl.zName), id))
            Wire_WriteField(WireFieldOf(CRPL_FIELDS, offsetof(CreatePlayerMessage, zName)), &crpl, msg);
        // Refreshes the map control state in the settings before any reply to the joiner.
        MapControl_WriteState(NetManager_GetActiveSettngs());
        // Relays the CRPL to each remote player already present. The joiner has no record yet, so
        // it is not among them.
        for (NetworkClient* c = NetManager_GetNextClient(nullptr); c; c = NetManager_GetNextClient(c))
            if (!(c->bFlags & CLIENT_FLAG_LOCAL)) NetManager_SendGameMessage(c->nNetworkID, 0, 0, msg, CRPL_SIZE);
        // Sends the joiner one CRPL per player present, the host included, marked not announced.
        // Bodyless players go as dead, at zoom 1 and without weapons.
        for (NetworkClient* c = NetManager_GetNextClient(nullptr); c; c = NetManager_GetNextClient(c)) {
            QTask* body = Client_GetHuman(c);
            uint8_t present[CRPL_SIZE];
            FillCreatePlayer(present, c->nNetworkID, c->nTeam, c->tStats.nBandwidth, c->zName, c->zModelName,
                             body ? Human_Get(body)->isDead : 1, 0, ZoomOf(body),
                             body ? Human_Get(body)->ptWeapon : nullptr);
            NetManager_SendGameMessage(id, 0, 0, present, CRPL_SIZE);
        }
        // The settings are refreshed just before INIT, so the joiner sees the current round.
        NetManager_UpdateServerSettings();
        uint8_t init[INIT_SIZE];
        const InitMessage head{NetManager_Code("INIT"), NetManager_GetTimer(), 0};
        // The head's three fields cover bytes 0..11 completely, and the settings writer clears and
        // fills the rest.
        Wire_Write(INIT_FIELDS, &head, init);
        NetManager_WriteServerSettings(NetManager_GetActiveSettngs(), init + INIT_SETTINGS_AT);
        NetManager_SendGameMessage(id, 0, 0, init, INIT_SIZE);
        Server_SendActivatedState(id);
    } else if (team != 0 && team != 1) {
        team = fair;
        crpl.nTeam = team;
    }
    CreatePlayerParams(&player);
    // The team is set again here because CreatePlayerParams copied it from the message, while the
    // relay path changed only the local variable.
    player.tParams.nTeam = team;
    player.tParams.zSideName = TeamTag(team);
    Client_New(&m->tQTask, &player.tParams);
    NetManager_LogMessageF("Client[%d][%s] created locally\n", id, crpl.zName);
    if (isServer) {
        uint8_t sett[SETT_SIZE] = {};
        Network_WriteI32LE(sett, NetManager_Code("SETT"));
        Network_WriteI32LE(sett + 4, NetManager_GetTimer());
        Network_WriteI32LE(sett + 8, id);
        Network_WriteI32LE(sett + 12, team);
        Network_WriteI32LE(sett + 16, 0);
        Network_WriteI32LE(sett + 20, 1);
        // The name is bounded to 64 bytes, ending at 24 + 64 = 88. It carries the name as possibly
        // made unique.
        std::snprintf(reinterpret_cast<char*>(sett + 24), 64, "%s", crpl.zName);
        NetManager_SendGameMessage(id, 0, 0, sett, SETT_SIZE);
    }
    return nullptr;
}

void* NetManager_DestroyPlayerHandler(QTask* task, void* context) {
    auto* m = reinterpret_cast<NetManagerQTask*>(task);
    auto* args = static_cast<GameMessageArgs*>(context);
    // Only a 16-byte DEPL payload after the 8-byte head is handled.
    if (args->nSize - 8 != DEPL_SIZE) return nullptr;
    uint8_t msg[DEPL_SIZE];
    std::memcpy(msg, args->ptEnvelope + 8, DEPL_SIZE);
    const int32_t id = Network_ReadI32LE(msg + 8);
    const int32_t reason = Network_ReadI32LE(msg + 12);
    if (m->nLocalNetworkID == 0) {
        // A player's id leaves the pool here when it is there, so the
        // record's deletion gives it back exactly once.
        if (NetManager_GetClientFromNetworkID(id)) Server_RemoveFromPool(id);
        NetManager_ClearVotes(id);
        Network_WriteI32LE(msg + 4, NetManager_GetTimer());
        // Relayed to every player except the host, including the one leaving, whose client waits
        // for this echo.
        for (NetworkClient* c = NetManager_GetNextClient(nullptr); c; c = NetManager_GetNextClient(c))
            if (c->nNetworkID != 0) NetManager_SendGameMessage(c->nNetworkID, 0, 0, msg, DEPL_SIZE);
        m->isNetworkInterrupt = 0;
        NetManager_RunAlways(m, "DestroyPlayerHandler I");
        NetManager_RunAlways(m, "DestroyPlayerHandler II");
        // Stops if running the network replaced the manager.
        if (NetManager_GetManager() != m) return nullptr;
    }
    NetworkClient* c = NetManager_GetClientFromNetworkID(id);
    if (!c) {
        NetManager_LogMessageF("NetManager:DestroyPlayerHandler: No client found for [%d]\n", id);
        return nullptr;
    }
    char who[101];
    std::snprintf(who, sizeof who, "[%d][%s]", id, c->zName);
    static const char* const reasons[] = {"mp/kicked", "mp/left", "mp/lost", "mp/shutdown", "mp/idling"};
    // Reasons 0..4 map to the texts in the table. Any other value shows "mp/goneunknown".
    const char* text = reason >= 0 && reason <= 4 ? reasons[reason] : "mp/goneunknown";
    // A player whose join is still pending leaves only a log line, with no status message.
    if (c->isJoinPending)
        NetManager_LogMessageF("Unannounced: %s\n", who);
    else
        NetManager_ShowStatusMessage(text, who);
    QTask_Delete(&c->tQTask);
    return nullptr;
}

void* NetManager_InitGameSettingsHandler(QTask* /*task*/, void* context) {
    auto* args = static_cast<GameMessageArgs*>(context);
    // The payload must be exactly INIT_SIZE, the 12-byte head plus the settings record.
    if (args->nSize - 8 != INIT_SIZE) return nullptr;
    // Only a client takes the server's settings.
    if (NetManager_GetLocalNetworkID() == 0) return nullptr;
    ServerSettings* s = NetManager_GetActiveSettngs();
    NetManager_ReadServerSettings(args->ptEnvelope + 8 + INIT_SETTINGS_AT, s);
    MapControl_ReadState(s);
    Netshop_FillShop(s->isShop ? 0 : 1);
    // Fields the server did not send (round not running) leave the round as it is.
    if (s->nObjective != SETTINGS_BYTE_NOT_SENT) NetMission_SetCurrentObjective(s->nObjective);
    if (s->nMissionEndTime != SETTINGS_WORD_NOT_SENT) NetMission_SetMissionEndTime(s->nMissionEndTime);
    if (s->nWarmUpEndTime != SETTINGS_WORD_NOT_SENT) NetMission_SetWarmupEndTime(s->nWarmUpEndTime);
    for (int32_t i = 0; i < 8; ++i) {
        QTask* task = NetMission_GetObjective(i + 1);
        if (!task) continue;
        auto* o = reinterpret_cast<NetObjective*>(task);
        const uint8_t state = s->anObjectiveState[i];
        if (state != SETTINGS_BYTE_NOT_SENT) {
            // Decodes the byte written at 579. For example, a team-0 objective with state 0
            // becomes complete, and with state 1 becomes failed.
            o->isComplete = state == o->nTeam ? 1 : 0;
            o->isFailed = state == o->nTeam ? 0 : 1;
        }
        // Copied even when not sent, so an unachieved objective gets -1.
        o->nWhoDidIt = s->anObjectiveAchiever[i];
    }
    NetManager_UpdateTeamTerminals(s, 1);
    NetManager_UpdateLevelTimers(s, 1);
    NetManager_UpdateLifts(s, 1);
    for (int32_t team = 0; team < 2; ++team)
        if (s->anTeamScore[team] != SETTINGS_BYTE_NOT_SENT) TeamManager_SetScore(team, s->anTeamScore[team]);
    // Only a spawn area of this level can become the active one.
    QTask* area = s->nSpawnAreaID >= 0 ? Level_GetQTaskFromLevelQTaskID(s->nSpawnAreaID) : nullptr;
    const QTaskType areaType = SpawnArea_GetQTaskType();
    if (area && areaType != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(area->nType, areaType))
        SpawnArea_SetActiveAreaTask(area);
    NetManager_ForceSpawnMode();
    return nullptr;
}

void NetManager_OpenSession(QTaskType type) {
    // Resets the search state and the team request before linking the three message handlers to
    // the given task type.
    ClearLists();
    Session_t.nSelected = -1;
    Session_t.nCurrent = 0;
    Session_t.nRequestedTeam = -1;
    QTask_LinkQTaskEventHandlerFn(type, NetManager_GetGameMessageCreatePlayerQTaskEvent(),
                                  NetManager_CreatePlayerHandler);
    QTask_LinkQTaskEventHandlerFn(type, NetManager_GetGameMessageDestroyPlayerQTaskEvent(),
                                  NetManager_DestroyPlayerHandler);
    QTask_LinkQTaskEventHandlerFn(type, NetManager_GetGameMessageInitGameSettingsQTaskEvent(),
                                  NetManager_InitGameSettingsHandler);
}
