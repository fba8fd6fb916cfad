// Game messages: the registry binding codes to events, the checks every
// received message passes before any handler sees it, the envelope, sending,
// the sequence check of unreliable messages, buffering with the receive queue,
// and the dispatch to the manager and its children.
#include <cstdio>
#include <cstring>

#include "foundation/debugconsole.h"
#include "foundation/ldebug.h"
#include "foundation/memory.h"
#include "foundation/networkinfo.h"
#include "foundation/objectvector.h"
#include "foundation/timer.h"
#include "multiplayer/client.h"
#include "multiplayer/clientupdate.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/netmanager_internal.h"
#include "multiplayer/netmanagertraffic.h"
#include "multiplayer/network/network.h"
#include "multiplayer/serverguard.h"
#include "multiplayer/serverhandlers.h"
#include "multiplayer/serverstream.h"
#include "objects/activation.h"
#include "weapons/weapon.h"

namespace {

// How the size of a code's message is checked.
enum SizeRule : uint8_t {
    // The message size must equal nSize exactly.
    RULE_FIXED,
    RULE_HNUP,  // client: one 32-byte record of its own; server: 16 + 32 per player
    RULE_ZNUP,  // 28 + 14 per player and the packed offsets
    RULE_STAT,  // client: its own 72-byte record; server: 12 + 72 per player
    RULE_LIST,  // 48 + 48 per entry
    RULE_DAMG,  // fixed; a player names himself as victim, as attacker or -1
    RULE_KILL,
    RULE_WEAPON,  // fixed; a player's weapon events are his own body's (owner-is-player flag set)
};

// One registry entry's checks. Offsets count from the message start, after the 8-byte envelope
// that holds the sender id and then the sequence number.
struct MessageRule {
    // Four code characters plus the terminator.
    char zCode[5];
    const char* zEvent;
    int32_t nSize;
    // How CheckMessage judges the size. nSize is exact for the fixed rules and the minimum for
    // ZNUP.
    SizeRule eRule;
    // Nonzero: a player may never send it to the server.
    uint8_t isServerOnly;
    int8_t nIDOffset;  // where a player's message names its sender, -1 nowhere
    int8_t nEventOrder;  // when this module makes the code's event, -1 for another module's code
};

// The codes this module registers, in registration order.
constexpr MessageRule kMessages[] = {
    {"CRPL", "NetManager-GMCreatePlayer", 224, RULE_FIXED, 0, 8, 0},
    {"DEPL", "NetManager-GMDestroyPlayer", 16, RULE_FIXED, 0, 8, 1},
    {"INIT", "NetManager-GMInitGameSettings", 376, RULE_FIXED, 1, -1, 2},
    {"HNUP", "NetManager-GMUpdate", 48, RULE_HNUP, 0, -1, 3},
    {"ZNUP", "NetManager_GMZUpdate", 28, RULE_ZNUP, 1, -1, 4},
    {"DAMG", "NetManager-GMDamage", 64, RULE_DAMG, 0, -1, 5},
    {"KILL", "NetManager-GMKill", 32, RULE_KILL, 0, -1, 6},
    {"SPWN", "NetManager-GMSpawn", 20, RULE_FIXED, 1, -1, 7},
    {"SPEC", "NetManager-GMSpectate", 16, RULE_FIXED, 0, 8, 9},
    {"RQSW", "NetManager-GMRequestSpawn", 16, RULE_FIXED, 0, 8, 8},
    {"PICK", "NetManager-GMPickup", 20, RULE_FIXED, 1, -1, 10},
    {"RQPU", "NetManager-GMRequestPickup", 20, RULE_FIXED, 0, 16, 11},
    {"DROP", "NetManager-GMDrop", 72, RULE_FIXED, 1, -1, 12},
    {"RQDR", "NetManager-GMRequestDrop", 72, RULE_FIXED, 0, 68, 13},
    {"ACTI", "NetManager-GMActivate", 24, RULE_FIXED, 0, 16, 14},
    {"OBJT", "NetManager-GMObjective", 20, RULE_FIXED, 1, -1, 15},
    {"EQUI", "NetManager-GMEquip", 24, RULE_FIXED, 1, -1, 16},
    {"TSCR", "NetManager-GMTeamScore", 48, RULE_FIXED, 1, -1, 17},
    {"CHAT", "NetManager-GMChat", 272, RULE_FIXED, 0, -1, 18},
    {"SETT", "NetManager-GMSettings", 88, RULE_FIXED, 0, 8, 19},
    {"STAT", "NetManager-GMStats", 84, RULE_STAT, 0, -1, 20},
    {"PING", "NetManager-GMPing", 8, RULE_FIXED, 0, -1, 21},
    {"PONG", "NetManager-GMPong", 12, RULE_FIXED, 0, -1, 22},
    {"LIST", "NetManager-GMList", 48, RULE_LIST, 0, 8, 23},
    {"BOMB", "NetManager-GMBomb", 132, RULE_FIXED, 0, 24, 24},
    {"UPGR", "NetManager-GMGrenadeUpdate", 52, RULE_FIXED, 1, -1, 25},
};

// Codes other modules register whose players' messages are checked here as
// well, before any handler (the server's and every client record's) acts on them.
constexpr MessageRule kForeignMessages[] = {
    {"WSFR", "Weapon_Fire", 48, RULE_WEAPON, 0, 8, -1},    {"WSRS", "Weapon_Release", 68, RULE_WEAPON, 0, 8, -1},
    {"WSRL", "Weapon_Reload", 20, RULE_WEAPON, 0, 8, -1},  {"WSZM", "Weapon_Zoom", 24, RULE_WEAPON, 0, 8, -1},
    {"WSAT", "Weapon_Activate", 52, RULE_WEAPON, 0, 8, -1},
};

// Counts only this module's codes, which are also the events it creates.
constexpr int32_t kEventCount = int32_t(sizeof kMessages / sizeof kMessages[0]);

// One buffered envelope and the member it came from, so that member's queued count can be given
// back when it leaves.
struct QueueSlot {
    uint8_t aData[NETMANAGER_SLOT_SIZE];
    int32_t nSize;
    int32_t nFrom;  // the member whose packet it came in, NETWORK_MAX_IDS when none
};

// Every message received looks its code up in the registry: the entries
// found are remembered by code, and forgotten whenever the registry changes.
constexpr int32_t kFoundSlots = 64;
// One cache slot, found by hashing the code. A collision replaces the slot, and only the registry
// list is authoritative.
struct FoundSlot {
    int32_t nCode;
    NetManagerGameMessage* ptEntry;  // null: empty
};

struct MessageState {
    // Holds the registered NetManagerGameMessage entries. Their nodes are cast back to entries, so
    // each entry is assumed to start with its node.
    List tRegistry{};
    FoundSlot atFound[kFoundSlots]{};
    // Indexed by nEventOrder, not by table position.
    QTaskEvent anEvent[kEventCount]{};
    int32_t aanPacketNumber[NETWORK_MAX_IDS][NETWORK_MAX_IDS]{};  // [destination][sender], -1 unused
    // Counts the refused messages for each drop reason.
    int32_t anDropped[NETMANAGER_DROP_REASONS]{};
    // Counts the queued messages per member. The extra last slot counts senders outside
    // 0..NETWORK_MAX_IDS - 1.
    int32_t anQueuedFrom[NETWORK_MAX_IDS + 1]{};
    // The handlers of a queued message run on this copy after its queue element is deleted.
    uint8_t aReplay[NETMANAGER_SLOT_SIZE]{};
    // Lets close run only after open, and lets lookups return at once when closed with nothing
    // registered.
    int32_t isOpen = 0;
};
MessageState Message_t;

// Multiplies the code by a constant modulo 2^32 and keeps the top six bits, giving a slot 0..63 to
// match kFoundSlots.
FoundSlot& FoundSlotOf(int32_t code) { return Message_t.atFound[(uint32_t(code) * 2654435761u) >> 26]; }
void ForgetFound() { std::memset(Message_t.atFound, 0, sizeof Message_t.atFound); }

// Searches this module's table by event name, and returns QTASK_EVENT_NULL for a name not in it.
QTaskEvent EventOf(const char* name) {
    for (const MessageRule& m : kMessages)
        if (std::strcmp(m.zEvent, name) == 0) return Message_t.anEvent[m.nEventOrder];
    return QTASK_EVENT_NULL;
}

// Every code of ours has its own event, made in an order of its own.
constexpr bool EventOrderIsAPermutation() {
    bool seen[kEventCount]{};
    for (const MessageRule& m : kMessages) {
        if (m.nEventOrder < 0 || m.nEventOrder >= kEventCount || seen[m.nEventOrder]) return false;
        seen[m.nEventOrder] = true;
    }
    return true;
}
static_assert(EventOrderIsAPermutation());

// Looks in this module's codes first, then the foreign ones. A code in neither gets null and only
// the sender check.
const MessageRule* RuleOf(int32_t code) {
    for (const MessageRule& m : kMessages)
        if (NetManager_Code(m.zCode) == code) return &m;
    for (const MessageRule& m : kForeignMessages)
        if (NetManager_Code(m.zCode) == code) return &m;
    return nullptr;
}

// Does not check the range. The public NetManager_CountDroppedMessage checks it before calling
// here.
void Drop(int32_t reason) { ++Message_t.anDropped[reason]; }

constexpr int32_t kActivateCode = NetManager_Code("ACTI");
constexpr int32_t kBombCode = NetManager_Code("BOMB");
constexpr int32_t kChatCode = NetManager_Code("CHAT");
constexpr int32_t kSettingsCode = NetManager_Code("SETT");
constexpr int32_t kFireCode = NetManager_Code("WSFR");
constexpr int32_t kSettingsSize = 88;
// The player name sits at bytes 24..87 of the 88-byte settings message.
constexpr int32_t kSettingsNameAt = 24;
constexpr int32_t kSettingsNameSize = 64;

// The server judges each player's activation before it is applied or relayed.
bool ServerAcceptsActivation(const GameMessageArgs& args) {
    // The claim reads four ints at message bytes 8..23, so a shorter message is left for the
    // handlers.
    if (args.nSize < 8 + 24) return true;  // the handlers refuse it themselves
    // Runs before the claim check, so even a claim that would be accepted costs the sender one
    // unit of its activation rate.
    if (!ServerGuard_Take(NetManager_GetClientFromNetworkID(args.nSender), SERVERGUARD_RATE_ACTIVATE, Timer_Read())) {
        NetManager_LogLimitedF("Activations of [%d] beyond its rate dropped\n", args.nSender);
        return false;
    }
    const uint8_t* m = args.ptEnvelope + 8;
    // Sender, then the four little-endian fields at message offsets 8, 12, 16 and 20.
    const ObjectActivationClaim claim{args.nSender, Network_ReadI32LE(m + 8), Network_ReadI32LE(m + 12),
                                      Network_ReadI32LE(m + 16), Network_ReadI32LE(m + 20)};
    if (ObjectActivation_ServerAccepts(&claim)) return true;
    Drop(NETMANAGER_DROP_ACTIVATION);
    NetManager_LogLimitedF("Refused activation %d of object %d from [%d]\n", claim.nKind, claim.nLevelID,
                           claim.nSender);
    return false;
}

// Accepts 0..NETWORK_MAX_IDS - 1. A count as large as NETWORK_MAX_IDS is refused.
bool IsPlayerCount(int32_t n) { return n >= 0 && n < NETWORK_MAX_IDS; }

// A player's chat line or settings change within his rate; a burst reaches
// the others as a few.
bool ServerAcceptsAtRate(const GameMessageArgs& args, int32_t rate, const char* what) {
    if (ServerGuard_Take(NetManager_GetClientFromNetworkID(args.nSender), rate, Timer_Read())) return true;
    NetManager_LogLimitedF("%s of [%d] beyond its rate dropped\n", what, args.nSender);
    return false;
}

// A shot the server's copy of the sender's weapon fires; the others see no
// shot the server did not fire.
bool ServerAcceptsFire(const GameMessageArgs& args) {
    const char* refusal = nullptr;
    // A message too short to carry a body is let through to the handlers, which judge it
    // themselves.
    if (args.nSize < 8 || Weapon_IsRemoteFireReady(args.ptEnvelope + 8, args.nSize - 8, args.nSender, &refusal))
        return true;
    Drop(NETMANAGER_DROP_FIRE);
    NetManager_LogLimitedF("Refused fire from [%d]: %s\n", args.nSender, refusal ? refusal : "");
    return false;
}

// The reason a message may not reach the handlers, 0 when it may. fromPlayer:
// received on the server from a member other than the server itself.
int32_t CheckMessage(const uint8_t* envelope, int32_t envelopeSize, int32_t from, bool fromPlayer) {
    const int32_t size = envelopeSize - 8;
    const uint8_t* m = envelope + 8;
    const int32_t code = Network_ReadI32LE(m);
    // A player's envelope must name the member whose packet carried it.
    if (fromPlayer && Network_ReadI32LE(envelope) != from) return NETMANAGER_DROP_SENDER;
    const MessageRule* rule = RuleOf(code);
    if (!rule) return 0;  // registered by another module, which checks its own
    if (fromPlayer && rule->isServerOnly) return NETMANAGER_DROP_DIRECTION;
    switch (rule->eRule) {
        case RULE_FIXED:
        case RULE_DAMG:
        case RULE_KILL:
        case RULE_WEAPON:
            if (size != rule->nSize) return NETMANAGER_DROP_SIZE;
            break;
        case RULE_HNUP: {
            if (size < 16) return NETMANAGER_DROP_SIZE;
            // The record count is a signed byte at message byte 8. A player sends only its own
            // record, whose id byte sits at 12.
            int32_t n = int8_t(m[8]);
            if (fromPlayer) {
                if (size != 48) return NETMANAGER_DROP_SIZE;
                if (n != 1) return NETMANAGER_DROP_COUNT;
                if (m[12] != from) return NETMANAGER_DROP_ID;
            } else {
                if (!IsPlayerCount(n)) return NETMANAGER_DROP_COUNT;
                // For example, three records give 16 + 32 * 3 = 112 bytes.
                if (size != 16 + 32 * n) return NETMANAGER_DROP_SIZE;
            }
            break;
        }
        case RULE_ZNUP: {
            if (size < 28) return NETMANAGER_DROP_SIZE;
            int32_t n = int8_t(m[8]);
            if (!IsPlayerCount(n)) return NETMANAGER_DROP_COUNT;
            int32_t bits = 0;
            // Bytes 9..11 hold three bit widths, each 1..32, that pack every player's offsets.
            for (int32_t k = 9; k <= 11; ++k) {
                int32_t w = int8_t(m[k]);
                if (w < 1 || w > 32) return NETMANAGER_DROP_COUNT;
                bits += w;
            }
            // Worked in 64 bits. Two players with widths 10, 10 and 12 need 28 + 28 + (32 * 2 + 7)
            // / 8 = 64 bytes. Longer messages pass, since only this minimum is checked.
            int64_t need = 28 + 14 * int64_t(n) + (int64_t(bits) * n + 7) / 8;
            if (size < need) return NETMANAGER_DROP_SIZE;
            break;
        }
        case RULE_STAT: {
            if (size < 12) return NETMANAGER_DROP_SIZE;
            // Unlike HNUP, the count here is a 32-bit value at byte 8, and the player's own id
            // sits at byte 12.
            int32_t n = Network_ReadI32LE(m + 8);
            if (fromPlayer) {
                if (size != 84) return NETMANAGER_DROP_SIZE;
                if (n != 1) return NETMANAGER_DROP_COUNT;
                if (Network_ReadI32LE(m + 12) != from) return NETMANAGER_DROP_ID;
            } else {
                if (!IsPlayerCount(n)) return NETMANAGER_DROP_COUNT;
                if (size != 12 + 72 * n) return NETMANAGER_DROP_SIZE;
            }
            break;
        }
        case RULE_LIST: {
            if (size < 48) return NETMANAGER_DROP_SIZE;
            int32_t n = Network_ReadI32LE(m + 44);
            // The cap keeps 48 + 48 * n within NETMANAGER_MAX_MESSAGE, so the product cannot
            // overflow.
            if (n < 0 || n > (NETMANAGER_MAX_MESSAGE - 48) / 48) return NETMANAGER_DROP_COUNT;
            if (size != 48 + 48 * n) return NETMANAGER_DROP_SIZE;
            break;
        }
    }
    // The checks below are only for players' messages; the server's own messages and those a
    // client receives stop here.
    if (!fromPlayer) return 0;
    if (rule->nIDOffset >= 0 && Network_ReadI32LE(m + rule->nIDOffset) != from) return NETMANAGER_DROP_ID;
    // Damage names the victim at byte 20, which must be the sender, and the attacker at byte 24,
    // which must be the sender or -1.
    if (rule->eRule == RULE_DAMG) {
        int32_t attacker = Network_ReadI32LE(m + 24);
        if (Network_ReadI32LE(m + 20) != from || (attacker != from && attacker != -1)) return NETMANAGER_DROP_ID;
    }
    // Byte 16 is the owner-is-player flag from the rule's description, and it must be 1.
    if (rule->eRule == RULE_WEAPON && m[16] != 1) return NETMANAGER_DROP_ID;
    if (rule->eRule == RULE_KILL) {
        // Kill swaps the order: the attacker is at byte 8 and the victim, who must be the sender,
        // at byte 12.
        int32_t attacker = Network_ReadI32LE(m + 8);
        if (Network_ReadI32LE(m + 12) != from || (attacker != from && attacker != -1)) return NETMANAGER_DROP_ID;
    }
    return 0;
}

NetworkClientStats* StatsOf(NetworkClient* client) { return client ? &client->tStats : nullptr; }

// Refuses the message when there is no queue, when the whole queue is full, or when this sender
// has already reached its share. Each refusal counts as a queue drop.
void Enqueue(NetManagerQTask* m, const uint8_t* envelope, int32_t size, int32_t from) {
    int32_t slotOwner = from >= 0 && from < NETWORK_MAX_IDS ? from : NETWORK_MAX_IDS;
    if (!m->ptReceiveQueue || QObjectVector_GetSize(m->ptReceiveQueue) >= NETMANAGER_QUEUE_MAX ||
        Message_t.anQueuedFrom[slotOwner] >= NETMANAGER_QUEUE_PER_SENDER) {
        Drop(NETMANAGER_DROP_QUEUE);
        return;
    }
    auto* slot = static_cast<QueueSlot*>(QObjectVector_NewElement(m->ptReceiveQueue));
    std::memcpy(slot->aData, envelope, size_t(size));
    slot->nSize = size;
    slot->nFrom = slotOwner;
    ++Message_t.anQueuedFrom[slotOwner];
}

}  // namespace

// ---- Module ----

void NetManager_OpenMessages(QTaskType type) {
    // Events are made in nEventOrder order, not table order. RQSW's event (order 8) is made before
    // SPEC's (order 9), though SPEC comes first in the table.
    List_Init(&Message_t.tRegistry);
    ForgetFound();
    for (int32_t order = 0; order < kEventCount; ++order)
        for (const MessageRule& m : kMessages)
            if (m.nEventOrder == order) Message_t.anEvent[order] = QTask_NewQTaskEventFn(type, m.zEvent);
    // Codes are registered in table order, each bound to the event made above and with flags 0.
    for (const MessageRule& m : kMessages) NetManager_RegisterGameMessage(NetManager_Code(m.zCode), EventOf(m.zEvent), 0);
    // The two update codes get their handlers here. Handlers for the other events are linked
    // elsewhere.
    QTask_LinkQTaskEventHandlerFn(type, EventOf("NetManager-GMUpdate"), NetManager_ClientGameMessageUpdateHandler);
    QTask_LinkQTaskEventHandlerFn(type, EventOf("NetManager_GMZUpdate"), NetManager_ZUpdateHandler);
    std::memset(Message_t.anDropped, 0, sizeof Message_t.anDropped);
    std::memset(Message_t.anQueuedFrom, 0, sizeof Message_t.anQueuedFrom);
    // Sequence numbers, drop counters and queue counts all restart, so a new session begins from
    // nothing.
    NetManager_ResetPacketNumbers();
    ServerGuard_Reset();
    Message_t.isOpen = 1;
}

// Frees every registry entry, including those other modules registered, and deletes the events.
// The manager's receive queue is left alone.
void NetManager_CloseMessages() {
    if (!Message_t.isOpen) return;
    ServerGuard_Close();
    while (Node* n = List_RemHead(&Message_t.tRegistry)) Mem_DeAlloc(n);
    ForgetFound();
    for (int32_t i = 0; i < kEventCount; ++i) QTask_DeleteQTaskEvent(Message_t.anEvent[i]);
    Message_t.isOpen = 0;
}

// ---- Registry ----

void NetManager_RegisterGameMessage(int32_t code, QTaskEvent event, int32_t flags) {
    // A second registration of the same code is fatal.
    if (NetManager_GetGameMessageNode(code)) LDebug_Fatal("Duplicate NetManagerGameMessage");
    auto* entry = static_cast<NetManagerGameMessage*>(Mem_Alloc(sizeof(NetManagerGameMessage)));
    entry->nCode = code;
    entry->nEvent = event;
    entry->bFlags = flags;
    List_AddTail(&Message_t.tRegistry, &entry->tNode);
    // Clears the cache whenever the registry changes, so no slot keeps a pointer to an entry that
    // was freed.
    ForgetFound();
}

void NetManager_RemoveGameMessage(int32_t code) {
    NetManagerGameMessage* entry = NetManager_GetGameMessageNode(code);
    if (!entry) return;
    Node_Remove(&entry->tNode);
    Mem_DeAlloc(entry);
    ForgetFound();
}

NetManagerGameMessage* NetManager_GetGameMessageNode(int32_t code) {
    // A closed registry with no entries answers null without touching the cache.
    if (!Message_t.isOpen && List_IsEmpty(&Message_t.tRegistry)) return nullptr;
    FoundSlot& found = FoundSlotOf(code);
    if (found.ptEntry && found.nCode == code) return found.ptEntry;
    for (Node* n = List_First(&Message_t.tRegistry); n; n = Node_Next(n)) {
        auto* entry = reinterpret_cast<NetManagerGameMessage*>(n);
        if (entry->nCode == code) {
            // Only hits are cached. A code that is not found is looked up in the list again every
            // time.
            found = FoundSlot{code, entry};
            return entry;
        }
    }
    return nullptr;
}

QTaskEvent NetManager_GetGameMessageQTaskEvent(int32_t code) {
    NetManagerGameMessage* entry = NetManager_GetGameMessageNode(code);
    return entry ? entry->nEvent : QTASK_EVENT_NULL;
}

void NetManager_GetMessageDesc(char* text, int32_t code) {
    uint32_t c = uint32_t(code);
    // Prints the code's bytes from the most significant down as four characters. text must hold 5
    // bytes.
    std::snprintf(text, 5, "%c%c%c%c", char(c >> 24), char(c >> 16), char(c >> 8), char(c));
}

int32_t NetManager_GetDroppedMessages(int32_t reason) {
    // A reason out of range reads as 0.
    return reason >= 0 && reason < NETMANAGER_DROP_REASONS ? Message_t.anDropped[reason] : 0;
}

void NetManager_CountDroppedMessage(int32_t reason) {
    if (reason >= 0 && reason < NETMANAGER_DROP_REASONS) Drop(reason);
}

// ---- Sending ----

void NetManager_ResetPacketNumbers() {
    // -1 marks a destination and sender pair that has sent nothing yet.
    for (auto& row : Message_t.aanPacketNumber)
        for (int32_t& n : row) n = -1;
}

int32_t NetManager_GetNewPacketID(int32_t destination, int32_t sender) {
    if (destination < 0 || destination >= NETWORK_MAX_IDS || sender < 0 || sender >= NETWORK_MAX_IDS) return 0;
    int32_t& n = Message_t.aanPacketNumber[destination][sender];
    // The first call for a pair returns 0, then 1, 2 and so on. Ids out of range always get 0 and
    // advance no counter.
    n = n < 0 ? 0 : n + 1;
    return n;
}

namespace {
NetManager_SendObserverFn NetManager_pfSendObserver = nullptr;
}

void NetManager_SetSendObserver(NetManager_SendObserverFn fn) { NetManager_pfSendObserver = fn; }

int32_t NetManager_SendGameMessage(int32_t destination, int32_t sender, int32_t unreliable, const void* message,
                                   int32_t size) {
    // Accepts 8 to NETMANAGER_MAX_MESSAGE bytes and returns -1 otherwise, before any sequence
    // number is used.
    if (!message || size < 8 || size > NETMANAGER_MAX_MESSAGE) {
        NetManager_LogMessageF("NetManager_SendGameMessage: Message of %d bytes not sent\n", size);
        return -1;
    }
    // Only unreliable messages use up a sequence number. Reliable ones carry -1, which the
    // receiver ignores.
    int32_t sequence = unreliable ? NetManager_GetNewPacketID(destination, sender) : -1;
    NetManagerQTask* m = NetManager_GetManager();
    // The sender's record and the manager both count size + 60 bytes per message.
    if (NetworkClientStats* s = StatsOf(NetManager_GetClientFromNetworkID(sender))) {
        ++s->nSent;
        s->nSentBytes += size + 60;
    }
    if (m) {
        ++m->anStats[NETMANAGER_STAT_SENT];
        m->anStats[NETMANAGER_STAT_SENT_BYTES] += size + 60;
    }
    // The observer sees the bare message before the envelope is added.
    if (NetManager_pfSendObserver)
        NetManager_pfSendObserver(destination, sender, unreliable, static_cast<const uint8_t*>(message), size);
    // The envelope: the sender id, the sequence number, then the message. This is the layout
    // CheckMessage and the receive path read.
    uint8_t envelope[8 + NETMANAGER_MAX_MESSAGE];
    Network_WriteU32LE(envelope, uint32_t(sender));
    Network_WriteU32LE(envelope + 4, uint32_t(sequence));
    std::memcpy(envelope + 8, message, size_t(size));
    char code[5];
    NetManager_GetMessageDesc(code, Network_ReadI32LE(envelope + 8));
    DebugConsole_PushActiveConsole(NetworkInfo_GetSendLogConsoleID());
    DebugConsole_printf("Sending: %d, %s, to %x, %d bytes, %s\n", Timer_nTicks, code, unsigned(destination), size + 60,
                        unreliable ? "" : "Guaranteed");
    DebugConsole_PopActiveConsole();
    NetManager_CountPacket(NetManager_GetSendCounter(), Network_ReadI32LE(envelope + 8), size + 60);
    Network_AddPacketToQueue(destination, unreliable ? 2 : 0, envelope, size + 8);
    // The queues are handled at once, so the message is offered for sending before this returns 0.
    Network_HandleSendQueues();
    return 0;
}

// ---- Receiving ----

int32_t NetManager_CheckNonGuaranteed(int32_t number, int32_t last, NetManagerQTask* manager, NetworkClient* local) {
    NetworkClientStats* ls = StatsOf(local);
    int32_t* ms = manager ? manager->anStats : nullptr;
    // 64-bit values keep l + 1 from overflowing when last is INT32_MAX.
    int64_t n = number, l = last;
    if (last == -1 || n == l + 1) return 1;
    if (n > l + 1) {
        int32_t lost = int32_t(n - l - 1);
        if (ls) ls->nLost += lost;
        if (ms) ms[NETMANAGER_STAT_LOST] += lost;
        return 1;
    }
    if (n == l) {
        if (ls) ++ls->nDuplicate;
        if (ms) ++ms[NETMANAGER_STAT_DUPLICATE];
        return 0;
    }
    if (ls) {
        ++ls->nLate;
        if (ls->nLost > 0) --ls->nLost;
    }
    if (ms) ++ms[NETMANAGER_STAT_LATE];
    return 1;
}

int32_t NetManager_IsShouldAlwaysTrigger(int32_t /*localID*/, int32_t code, int32_t guaranteed) {
    NetManagerQTask* m = NetManager_GetManager();
    // Only unreliable messages during a network interrupt bypass the queue. These six codes run at
    // once instead of waiting behind buffered messages.
    if (guaranteed || !m || !m->isNetworkInterrupt) return 0;
    return code == NetManager_Code("HNUP") || code == NetManager_Code("ZNUP") || code == NetManager_Code("PING") ||
           code == NetManager_Code("PONG") || code == NetManager_Code("STAT") || code == NetManager_Code("UPGR");
}

int32_t NetManager_IsShouldBufferPacket(int32_t /*localID*/, int32_t /*code*/, int32_t guaranteed) {
    NetManagerQTask* m = NetManager_GetManager();
    // While buffering, a message that neither always triggers nor is buffered here is discarded
    // uncounted: an unreliable one outside an interrupt.
    return guaranteed || (m && m->isNetworkInterrupt) ? 1 : 0;
}

void NetManager_HandleReceivedPacket(const NetworkEventInfo* info, int32_t guaranteed) {
    NetManagerQTask* m = NetManager_GetManager();
    if (!m || !info || !info->ptPayload) return;
    const uint8_t* envelope = info->ptPayload;
    const int32_t size = info->nLength;
    // At least 16 bytes: the 8-byte envelope plus a message with its code.
    if (size < 16 || size > 8 + NETMANAGER_MAX_MESSAGE) {
        Drop(NETMANAGER_DROP_SIZE);
        return;
    }
    const int32_t code = Network_ReadI32LE(envelope + 8);
    if (!NetManager_GetGameMessageNode(code)) {
        NetManager_LogLimitedF("Unknown message type received\n");
        Drop(NETMANAGER_DROP_UNKNOWN);
        return;
    }
    // True only on the server (local id 0) for a packet from another member.
    const bool fromPlayer = m->nLocalNetworkID == 0 && info->nSender != 0;
    if (int32_t reason = CheckMessage(envelope, size, info->nSender, fromPlayer)) {
        Drop(reason);
        return;
    }
    NetManager_CountPacket(NetManager_GetReceiveCounter(), code, size + 52);
    char desc[5];
    NetManager_GetMessageDesc(desc, code);
    const int32_t sender = Network_ReadI32LE(envelope);
    NetworkClient* local = NetManager_GetClientFromNetworkID(m->nLocalNetworkID);
    NetworkClient* from = NetManager_GetClientFromNetworkID(sender);
    if (sender != 0 && !from) NetManager_LogLimitedF("Received [%s] from unknown source[%d]\n", desc, sender);
    if (!guaranteed) {
        // A known sender's sequence is kept in its client record. Server messages with no record
        // use the manager's field. Other senders are logged and left unchecked.
        int32_t* last = from ? &from->nLastUnreliableSequence : (sender == 0 ? &m->nLastFromServer : nullptr);
        const int32_t number = Network_ReadI32LE(envelope + 4);
        if (!last) {
            NetManager_LogLimitedF("Received non-guaranteed message[%s] from unknown client: %d\n", desc, sender);
        } else {
            if (!NetManager_CheckNonGuaranteed(number, *last, m, local)) {
                Drop(NETMANAGER_DROP_SEQUENCE);
                return;
            }
            // last only moves forward, so a late message does not make later ones look like
            // duplicates.
            if (number > *last) *last = number;
        }
    }
    if (NetworkClientStats* s = StatsOf(local)) {
        ++s->nReceived;
        s->nReceivedBytes += size + 52;
    }
    ++m->anStats[NETMANAGER_STAT_RECEIVED];
    m->anStats[NETMANAGER_STAT_RECEIVED_BYTES] += size + 52;
    // While the queue holds anything, new messages go behind it so their order is kept.
    if (NetManager_IsBuffering() || NetManager_GetReceiveQueueLength() > 0) {
        if (NetManager_IsShouldAlwaysTrigger(m->nLocalNetworkID, code, guaranteed))
            NetManager_TriggerReceiveHandlers(envelope, size);
        else if (NetManager_IsShouldBufferPacket(m->nLocalNetworkID, code, guaranteed))
            Enqueue(m, envelope, size, info->nSender);
    } else {
        NetManager_TriggerReceiveHandlers(envelope, size);
    }
    // Drains whatever the queue holds, in arrival order, unless buffering is on.
    NetManager_TriggerReceiveQueue();
}

int32_t NetManager_GetReceiveQueueLength() {
    NetManagerQTask* m = NetManager_GetManager();
    return m && m->ptReceiveQueue ? QObjectVector_GetSize(m->ptReceiveQueue) : 0;
}

void NetManager_TriggerReceiveQueue() {
    NetManagerQTask* m = NetManager_GetManager();
    // Stops as soon as a handler turns buffering on or removes the manager. The manager is fetched
    // again after every dispatch.
    while (m && m->ptReceiveQueue && QObjectVector_GetSize(m->ptReceiveQueue) > 0 && !NetManager_IsBuffering()) {
        auto* slot = static_cast<QueueSlot*>(QObjectVector_GetElement(m->ptReceiveQueue, 0));
        const int32_t size = slot->nSize;
        const int32_t owner = slot->nFrom;
        // The handlers run on a copy because deleting the element gives its slot back to the
        // vector.
        std::memcpy(Message_t.aReplay, slot->aData, size_t(size));
        QObjectVector_DeleteElementByIndex(m->ptReceiveQueue, 0);
        // Gives the sender's share back, so it may queue again.
        --Message_t.anQueuedFrom[owner];
        NetManager_TriggerReceiveHandlers(Message_t.aReplay, size);
        NetManager_RegisterInput(Network_ReadI32LE(Message_t.aReplay));
        m = NetManager_GetManager();
    }
}

void NetManager_ClearBuffer() {
    NetManagerQTask* m = NetManager_GetManager();
    if (!m || !m->ptReceiveQueue) return;
    int32_t n = QObjectVector_GetSize(m->ptReceiveQueue);
    QObjectVector_Empty(m->ptReceiveQueue);
    // The per-sender counts are zeroed to match the emptied queue.
    std::memset(Message_t.anQueuedFrom, 0, sizeof Message_t.anQueuedFrom);
    if (n) NetManager_LogMessageF("NetManager_ClearBuffer: Deleted %d buffered messages\n", n);
}

void NetManager_TriggerReceiveHandlers(const uint8_t* envelope, int32_t size) {
    const int32_t code = Network_ReadI32LE(envelope + 8);
    QTaskEvent event = NetManager_GetGameMessageQTaskEvent(code);
    if (event == QTASK_EVENT_NULL) {
        NetManager_LogLimitedF("Unknown message type received\n");
        return;
    }
    NetManagerQTask* m = NetManager_GetManager();
    // The envelope the handlers see may be replaced below by the renamed copy.
    GameMessageArgs args{Network_ReadI32LE(envelope), m ? m->nLocalNetworkID : -1, size, envelope};
    if (!m) return;
    const bool isFromPlayer = m->nLocalNetworkID == 0 && args.nSender != 0;
    // Only players' messages on the server pass these checks. A refused one reaches no handler, so
    // it is neither applied nor relayed.
    if (code == kActivateCode && isFromPlayer && !ServerAcceptsActivation(args)) return;
    if (code == kChatCode && isFromPlayer && !ServerAcceptsAtRate(args, SERVERGUARD_RATE_CHAT, "Chat")) return;
    if (code == kFireCode && isFromPlayer && !ServerAcceptsFire(args)) return;
    // A settings change within the rate, under a name no other player holds:
    // a taken one is changed, and the sender is told the name he got.
    uint8_t renamed[8 + kSettingsSize];
    if (code == kSettingsCode && isFromPlayer) {
        if (!ServerAcceptsAtRate(args, SERVERGUARD_RATE_SETTINGS, "Settings")) return;
        // Only a full-size settings message is renamed. Renaming works on a copy so the received
        // packet is not altered.
        if (size == 8 + kSettingsSize) {
            std::memcpy(renamed, envelope, sizeof renamed);
            char* name = reinterpret_cast<char*>(renamed + 8 + kSettingsNameAt);
            if (ServerGuard_MakeNameUnique(name, kSettingsNameSize, args.nSender)) {
                args.ptEnvelope = renamed;
                // Sent reliably from the server (id 0) back to the sender, so the sender learns
                // the name it was given.
                NetManager_SendGameMessage(args.nSender, 0, 0, renamed + 8, kSettingsSize);
            }
        }
    }
    // A plant or defuse the server will not have reaches no handler, its own record's neither.
    if (code == kBombCode && m->nLocalNetworkID == 0 && !Server_AcceptsBomb(&args)) return;
    // The manager gets the event first, then its children. The children get it only if the manager
    // is still the same one, since a handler may replace or remove it.
    QTask_TriggerQTaskEvent(&m->tQTask, event, &args);
    if (NetManager_GetManager() == m) QTask_TriggerQTaskEventChildren(&m->tQTask, event, &args);
}

// ---- Buffering ----

void NetManager_PushBufferingState(int32_t state, const char* label) {
    NetManagerQTask* m = NetManager_GetManager();
    if (!m) return;
    // A push that would reach NETMANAGER_BUFFERING_DEPTH entries is fatal.
    if (m->nBufferingTop + 1 >= NETMANAGER_BUFFERING_DEPTH)
        LDebug_Fatal("NetManager_PushBufferingState: more than %d buffering states [%s]", NETMANAGER_BUFFERING_DEPTH,
                     label ? label : "");
    // Stores 0 or 1. Only the top entry counts, so pushing 0 pauses buffering until it is popped.
    m->anBuffering[++m->nBufferingTop] = state ? 1 : 0;
}

void NetManager_PopBufferingState(const char* label) {
    NetManagerQTask* m = NetManager_GetManager();
    if (!m) return;
    if (m->nBufferingTop < 0) {
        // An extra pop is logged and ignored, not fatal.
        NetManager_LogMessageF("NetManager_PopBufferingState: No buffering state to pop [%s]\n", label ? label : "");
        return;
    }
    --m->nBufferingTop;
}

int32_t NetManager_IsBuffering() {
    NetManagerQTask* m = NetManager_GetManager();
    // No manager, or an empty stack, means not buffering.
    return m && m->nBufferingTop >= 0 ? m->anBuffering[m->nBufferingTop] : 0;
}

int32_t NetManager_IsBufferStateEmpty() {
    NetManagerQTask* m = NetManager_GetManager();
    return !m || m->nBufferingTop < 0 ? 1 : 0;
}

void NetManager_LogBufferState(const char* caller) {
    NetManagerQTask* m = NetManager_GetManager();
    int32_t top = m ? m->nBufferingTop : -1;
    NetManager_LogMessageF(NetManager_IsBuffering() ? "[%s]: Buffering state TRUE. [l=%d]\n"
                                                    : "[%s]: Buffering state FALSE. [l=%d]\n",
                           caller ? caller : "", top);
}

void NetManager_SetNetworkInterrupt(int32_t flag) {
    if (NetManagerQTask* m = NetManager_GetManager()) m->isNetworkInterrupt = flag ? 1 : 0;
}

// ---- Update handlers ----

void* NetManager_ClientGameMessageUpdateHandler(QTask* /*task*/, void* context) {
    auto* args = static_cast<GameMessageArgs*>(context);
    // The handlers strip the 8-byte envelope and pass the message alone.
    Client_HandleUpdateMessage(args->ptEnvelope + 8, args->nSize - 8);
    return nullptr;
}

void* NetManager_ZUpdateHandler(QTask* /*task*/, void* context) {
    auto* args = static_cast<GameMessageArgs*>(context);
    Client_HandleZUpdateMessage(args->ptEnvelope + 8, args->nSize - 8);
    return nullptr;
}

// ---- Event getters ----

#define NETMANAGER_EVENT_GETTER(fn, name) \
    QTaskEvent fn() { return EventOf(name); }
// Each getter looks its event up by name through EventOf, so a name missing from kMessages gives
// QTASK_EVENT_NULL.
NETMANAGER_EVENT_GETTER(NetManager_GetGameMessageCreatePlayerQTaskEvent, "NetManager-GMCreatePlayer")
NETMANAGER_EVENT_GETTER(NetManager_GetGameMessageDestroyPlayerQTaskEvent, "NetManager-GMDestroyPlayer")
NETMANAGER_EVENT_GETTER(NetManager_GetGameMessageInitGameSettingsQTaskEvent, "NetManager-GMInitGameSettings")
NETMANAGER_EVENT_GETTER(NetManager_GetGameMessageUpdateQTaskEvent, "NetManager-GMUpdate")
NETMANAGER_EVENT_GETTER(NetManager_GetGameMessageDamageQTaskEvent, "NetManager-GMDamage")
NETMANAGER_EVENT_GETTER(NetManager_GetGameMessageKillQTaskEvent, "NetManager-GMKill")
NETMANAGER_EVENT_GETTER(NetManager_GetGameMessageSpawnQTaskEvent, "NetManager-GMSpawn")
NETMANAGER_EVENT_GETTER(NetManager_GetGameMessageRequestSpawnQTaskEvent, "NetManager-GMRequestSpawn")
NETMANAGER_EVENT_GETTER(NetManager_GetGameMessageSpectateQTaskEvent, "NetManager-GMSpectate")
NETMANAGER_EVENT_GETTER(NetManager_GetGameMessagePickupQTaskEvent, "NetManager-GMPickup")
NETMANAGER_EVENT_GETTER(NetManager_GetGameMessageRequestPickupQTaskEvent, "NetManager-GMRequestPickup")
NETMANAGER_EVENT_GETTER(NetManager_GetGameMessageDropQTaskEvent, "NetManager-GMDrop")
NETMANAGER_EVENT_GETTER(NetManager_GetGameMessageRequestDropQTaskEvent, "NetManager-GMRequestDrop")
NETMANAGER_EVENT_GETTER(NetManager_GetGameMessageActivateQTaskEvent, "NetManager-GMActivate")
NETMANAGER_EVENT_GETTER(NetManager_GetGameMessageObjectiveQTaskEvent, "NetManager-GMObjective")
NETMANAGER_EVENT_GETTER(NetManager_GetGameMessageEquipQTaskEvent, "NetManager-GMEquip")
NETMANAGER_EVENT_GETTER(NetManager_GetGameMessageTeamScoreQTaskEvent, "NetManager-GMTeamScore")
NETMANAGER_EVENT_GETTER(NetManager_GetGameMessageChatQTaskEvent, "NetManager-GMChat")
NETMANAGER_EVENT_GETTER(NetManager_GetGameMessageSettingsQTaskEvent, "NetManager-GMSettings")
NETMANAGER_EVENT_GETTER(NetManager_GetGameMessageStatasQTaskEvent, "NetManager-GMStats")
NETMANAGER_EVENT_GETTER(NetManager_GetGameMessagePingQTaskEvent, "NetManager-GMPing")
NETMANAGER_EVENT_GETTER(NetManager_GetGameMessagePongQTaskEvent, "NetManager-GMPong")
NETMANAGER_EVENT_GETTER(NetManager_GetGameMessageListQTaskEvent, "NetManager-GMList")
NETMANAGER_EVENT_GETTER(NetManager_GetGameMessageBombQTaskEvent, "NetManager-GMBomb")
NETMANAGER_EVENT_GETTER(NetManager_GetGameMessageGrenadeUpdateQTaskEvent, "NetManager-GMGrenadeUpdate")
#undef NETMANAGER_EVENT_GETTER
