/*
 * Runs script expressions across the network and carries their answers, console text lists,
 * purchases and account updates as "LIST" records. A console command (sv or lo) is joined into a
 * call expression; sv packs it into an eval request for the server, and lo evaluates it here. On
 * receipt, NetworkCommand_ParseNetListInput decodes and checks a record, then dispatches it by
 * type. EvaluateRequest checks the expression against the allow lists, evaluates it and sends back
 * the reply built through NetworkCommand_SetEvalResponse. One shared state holds the console, the
 * network ID being served during an evaluation, the reply text and two optional hooks.
 */
#include "multiplayer/networkcommand.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "foundation/debugconsole.h"
#include "foundation/debugconsolecommand.h"
#include "foundation/memory.h"
#include "foundation/qtask.h"
#include "multiplayer/client.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/netmanagertraffic.h"
#include "multiplayer/netshop.h"
#include "multiplayer/query/consoled.h"
#include "multiplayer/query/queryutil.h"
#include "multiplayer/network/network.h"
#include "multiplayer/networkconfig.h"
#include "script/expression.h"
#include "script/script.h"
#include "script/scriptdebugger.h"
#include "script/token.h"

namespace {

// Longest text an entry or the reply holds; the last byte of NETWORKCOMMAND_REPLY_SIZE is kept for
// the terminator.
constexpr int32_t REPLY_MAX = NETWORKCOMMAND_REPLY_SIZE - 1;
// Length of the part kept when a reply is too long; with "..." and its terminator it fills 40
// bytes.
constexpr int32_t REPLY_CUT = 36;
// SendList's static body holds a list with every entry, so even a full list must fit one net
// manager message.
static_assert(NETWORKCOMMAND_LIST_HEADER + NETWORKCOMMAND_LIST_ENTRY * NETWORKCOMMAND_LIST_MAX_ENTRIES <=
              NETMANAGER_MAX_MESSAGE);
// Reply sent in place of a result when ParseAllowed refuses the request.
constexpr char kNotAllowed[] = "Not allowed remotely; try sv help";

// Module state shared by every function here; it is a single global, so only one evaluation can be
// served at a time.
struct NetworkCommandState {
    // Console made by NetworkCommand_Open; 0 means none, and Close tests for that.
    int32_t nConsoleID = 0;
    // Network ID of the requester while a remote request is being evaluated, -1 otherwise; the
    // NetworkCommand_isRemoteEval family reads it.
    int32_t nEvalNetworkID = -1;
    // Reply of the last evaluation, written only through NetworkCommand_SetEvalResponse.
    char zReply[NETWORKCOMMAND_REPLY_SIZE] = {};
    // Optional send hook; null means DefaultSend.
    NetworkCommand_SendFn pfSend = nullptr;
    // Optional hook that sees a line for each traced call; null turns Observe off.
    NetworkCommand_CallObserverFn pfObserver = nullptr;
    // Set by NetworkCommand_WithholdEvalAnswer during an evaluation and cleared by EvaluateRequest
    // before each one; when set, no answer is sent.
    int32_t isAnswerWithheld = 0;
};
NetworkCommandState NetworkCommand_t;

// What a server lets its clients evaluate, besides the setting functions.
constexpr const char* kServerCommands[] = {
    "NetManager_GotoNext",  "gotonext",  "NetManager_GotoMap",    "gotomap",    "NetManager_RestartMap",
    "restartmap",           "NetManager_VoteMap", "votemap",      "NetManager_VoteNext", "votenext",
    "NetManager_VoteKick",  "votekick",  "NetManager_KickPlayer", "kick",       "NetManager_BanPlayer",
    "ban",                  "NetManager_UnbanPlayer", "unban",    "NetManager_ListBan", "listban",
    "NetManager_ListMaps",  "listmaps",  "NetManager_ShowVotes",  "showvotes",  "finger",
    "suicide",              "rcon",      "NetManager_Monitor",    "monitor",    "announce",
    "rbandwidth",           "NetManager_SetBandwidthFromRemote", "breduce", "NetManager_SetMapActive",
    "activatemap",          "NetManager_SetMapInActive", "deactivatemap", "NetManager_ListSockets",
    "addmoney",             "Netshop_AddMoneyAll", "accounts",    "RadioCom_Broadcast",
};
// What a client lets its server evaluate.
constexpr const char* kClientCommands[] = {
    "NetManager_RestartMap", "NetManager_GotoMap", "NetManager_SetBandwidthFromRemote",
    "NetManager_RequestTeamChange", "RadioCom_Say",
};
// The menus' list-box functions set values without a guard: never remote.
constexpr const char* kMenuOnly[] = {
    "ServerConfig_FillSpectateModeListBox", "ServerConfig_SetSpectateModeFromList",
    "ServerConfig_GetSpecateModeFromList",  "ClientConfig_FillBandwidthListBox",
    "ClientConfig_SetBandwidthFromList",    "ClientConfig_GetBandwidthFromList",
};

// What "sv help" and "lo help" print: the forms the console takes and the
// commands an operator runs remotely, each written as it works.
constexpr const char* kHelpLines[] = {
    "Forms: sv NAME ARG ARG... or sv NAME(ARG, ARG...) runs at the server;",
    "lo in the same forms runs here (on the server for a remote console).",
    "Arguments are numbers or \"quoted texts\"; logout ends a remote console.",
    "sv listmaps        the maps, [ACTIVE] in the cycle",
    "sv finger          the players: id, name, address, ping",
    "sv showvotes       each player's map and kick votes",
    "sv accounts        each player's money",
    "sv listban         the banned addresses with their index",
    "sv kick ID         sv ban ID         sv unban INDEX",
    "sv gotomap ID      sv gotonext       sv restartmap",
    "lo activatemap ID  lo deactivatemap ID  (the map cycle; local only:",
    "                   sv answers \"Available to local only\")",
    "sv addmoney AMOUNT (to every player)",
    "lo announce(\"TEXT\")  a message to every player",
    "lo KEY shows a setting of networkconfig.cfg, lo KEY VALUE sets it",
    "lo svname(\"TEXT\")  sets a text setting",
};

// Exact, case-sensitive match against a fixed name table.
template <size_t N>
bool IsListed(const char* const (&names)[N], const char* name) {
    for (const char* n : names)
        if (std::strcmp(n, name) == 0) return true;
    return false;
}

// True for a number or a quoted text, or for a unary plus or minus with no left operand applied
// directly to a number. For example, -3 passes, but -"x" and -(1+2) do not.
bool IsLiteral(const Expression* e) {
    if (!e) return false;
    if (e->nType == EXPRESSION_INTEGER || e->nType == EXPRESSION_TEXT || e->nType == EXPRESSION_REAL) return true;
    if (e->nType == EXPRESSION_OPERATOR && (e->nOperator == OP_MINUS || e->nOperator == OP_PLUS) && !e->ptLeft) {
        const Expression* r = e->ptRight;
        return r && (r->nType == EXPRESSION_INTEGER || r->nType == EXPRESSION_REAL);
    }
    return false;
}

// The tree of an allowed request, or null.
Expression* ParseAllowed(const char* text, int32_t isServerSide) {
    // A request must fit one entry's text, so anything longer than REPLY_MAX is refused before it
    // is parsed.
    if (!text || !text[0] || std::strlen(text) > size_t(REPLY_MAX)) return nullptr;
    Expression* tree = Script_ParseLine(text);
    if (!tree) return nullptr;
    // Only a named call with an argument list can pass, such as kick(5); a bare name or an
    // operator expression cannot.
    bool isAllowed = tree->nType == EXPRESSION_NAME && tree->ptArgs && tree->zName;
    if (isAllowed) {
        const char* name = tree->zName;
        // A server takes its listed commands and the setting functions, but never the menu
        // list-box ones; a client takes only the short client list.
        if (isServerSide)
            isAllowed = (IsListed(kServerCommands, name) || NetworkConfig_IsSettingFunction(name)) &&
                        !IsListed(kMenuOnly, name);
        else
            isAllowed = IsListed(kClientCommands, name);
    }
    // Every argument must be a literal, so no nested call or variable can run through an allowed
    // name.
    for (int32_t i = 0; isAllowed && i < tree->ptArgs->nArgs; ++i) isAllowed = IsLiteral(tree->ptArgs->aptArgs[i]);
    // A refused tree is deleted here; the caller owns only a tree that is returned.
    if (!isAllowed) {
        Expression_Delete(tree);
        return nullptr;
    }
    return tree;
}

void Observe(const char* format, ...) LDEBUG_PRINTF(1, 2);
// Does nothing unless an observer is set; otherwise the line is formatted, cut at 511 characters,
// and handed over.
void Observe(const char* format, ...) {
    if (!NetworkCommand_t.pfObserver) return;
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    NetworkCommand_t.pfObserver(text);
}

// Network ID 0 is the server's own, so this side is the server exactly when its local ID is 0.
int32_t IsServer() { return NetManager_GetLocalNetworkID() == 0 ? 1 : 0; }

// The session's list sending fills the code, clock, sender and console fields again.
int32_t DefaultSend(int32_t destination, const uint8_t* body, int32_t) {
    // Always reports success and ignores the size; the net manager takes the body as it stands.
    NetManager_SendListCommand(const_cast<uint8_t*>(body), destination);
    return 1;
}

// Stamps the clock and this side's ID into the list, encodes it, lets Consoled fill the console
// fields, and sends it. Returns 0 without sending when encoding fails, for example when nCount is
// out of range.
int32_t SendList(int32_t destination, NetworkCommandList* list) {
    // Static and sized for a full list, so it is reused by every call.
    static uint8_t body[NETWORKCOMMAND_LIST_HEADER + NETWORKCOMMAND_LIST_ENTRY * NETWORKCOMMAND_LIST_MAX_ENTRIES];
    list->nClock = NetManager_GetTimer();
    list->nSender = NetManager_GetLocalNetworkID();
    const int32_t size = NetworkCommand_EncodeList(list, body, sizeof body);
    if (size <= 0) return 0;
    Consoled_ConfigListMessage(body);
    // The hook, when set, replaces the net manager send for every list.
    NetworkCommand_SendFn send = NetworkCommand_t.pfSend ? NetworkCommand_t.pfSend : DefaultSend;
    return send(destination, body, size);
}

void ConsolePrint(const char* format, ...) LDEBUG_PRINTF(1, 2);
// Output always goes to this module's console, whichever console is active; the push and pop are
// paired around the print.
void ConsolePrint(const char* format, ...) {
    va_list args;
    va_start(args, format);
    DebugConsole_PushActiveConsole(NetworkCommand_t.nConsoleID);
    DebugConsole_vprintf(format, args);
    DebugConsole_PopActiveConsole();
    va_end(args);
}

// Both sv and lo land here; NetworkCommand_ParseEval tells them apart by argv[0].
int32_t EvalCommandHandler(int32_t argc, char** argv, intptr_t) { return NetworkCommand_ParseEval(argc, argv); }

void EvaluateRequest(const NetworkCommandList& list, const NetworkAddress* console) {
    // The reply and the withheld flag are reset first, so nothing from an earlier evaluation leaks
    // into this answer.
    NetworkCommand_SetEvalResponse("");
    NetworkCommand_t.isAnswerWithheld = 0;
    const int32_t isServerSide = IsServer();
    const int32_t requester = list.nParam1;
    if (console) Console_SetRemoteConsoleEval(console);
    // A player's text may hold a password: the script's errors, which quote
    // it, stay out of the logs.
    const int32_t warningLevel = Script_nWarningLevel;
    // Only the local side's own requests keep script warnings; the saved level is restored once
    // parsing and evaluation are done.
    if (requester != NetManager_GetLocalNetworkID()) Script_nWarningLevel = 0;
    Expression* tree = ParseAllowed(list.atEntry[0].zText, isServerSide);
    if (tree) {
        // The evaluated functions read this ID to learn who asked. It goes back to -1 right after,
        // so later local evaluations are not taken as remote.
        NetworkCommand_t.nEvalNetworkID = list.nParam1;
        Expression_EvalFloat(tree);
        NetworkCommand_t.nEvalNetworkID = -1;
        Expression_Delete(tree);
        // Script errors from a remote request are cleared so they don't carry over into later
        // local scripts.
        Script_isError = 0;
    } else {
        NetworkCommand_SetEvalResponse(kNotAllowed);
    }
    Script_nWarningLevel = warningLevel;
    // No answer is sent when a function withheld it or the requester has left; the remote console
    // is still released either way.
    if (NetworkCommand_t.isAnswerWithheld || (requester != 0 && !NetManager_isClientKnown(requester))) {
        if (console) Console_ClearConsoleEval();
        return;
    }
    NetworkCommandList answer{};
    answer.nType = NETWORKCOMMAND_EVAL_ANSWER;
    // The requester is in nParam1 and the answering side in nParam2; on receipt, nParam2 must
    // equal the sender.
    answer.nParam1 = requester;
    answer.nParam2 = NetManager_GetLocalNetworkID();
    answer.nCount = 1;
    // Only the first entry carries the reply; SetEvalResponse has already kept it within
    // REPLY_MAX.
    std::snprintf(answer.atEntry[0].zText, sizeof answer.atEntry[0].zText, "%s", NetworkCommand_t.zReply);
    // The console fields follow the console being served, if any.
    SendList(requester, &answer);
    // Released after sending, so SendList could still fill the console fields for the console
    // being served.
    if (console) Console_ClearConsoleEval();
}

// The console address of a record; honoured only on the server's own records,
// so that no player can aim console text at an address of its choosing.
bool ConsoleOf(const uint8_t* body, const NetworkCommandList& list, int32_t sender, NetworkAddress* address) {
    // Only a record from ID 0 that arrives while this side is the server, which means the server's
    // own loopback record, can name a console address.
    if (!list.isConsole || sender != 0 || !IsServer()) return false;
    Consoled_ReadListMessageAddress(body, address);
    return true;
}

}  // namespace

// Allocates the console and registers sv and lo while it is active; Close removes them the same
// way before freeing it.
void NetworkCommand_Open() {
    NetworkCommand_t.nEvalNetworkID = -1;
    NetworkCommand_t.zReply[0] = 0;
    NetworkCommand_t.nConsoleID = DebugConsole_Alloc("VAQ2 Console", DEBUGCONSOLE_DEFAULT_LINES);
    DebugConsole_PushActiveConsole(NetworkCommand_t.nConsoleID);
    DebugConsoleCommand_Register("sv", "[expression]", "Evaluate expression at server.", EvalCommandHandler, 0);
    DebugConsoleCommand_Register("lo", "[expression]", "Evaluate expression locally.", EvalCommandHandler, 0);
    DebugConsole_PopActiveConsole();
}

void NetworkCommand_Close() {
    // A console ID of 0, or one the debug console no longer knows, skips the removal and the free.
    if (NetworkCommand_t.nConsoleID && DebugConsole_IsConsoleIDValid(NetworkCommand_t.nConsoleID)) {
        DebugConsole_PushActiveConsole(NetworkCommand_t.nConsoleID);
        DebugConsoleCommand_Remove("sv");
        DebugConsoleCommand_Remove("lo");
        DebugConsole_PopActiveConsole();
        DebugConsole_DeAlloc(NetworkCommand_t.nConsoleID);
    }
    NetworkCommand_t.nConsoleID = 0;
    NetworkCommand_t.nEvalNetworkID = -1;
}

int32_t NetworkCommand_GetConsoleID() { return NetworkCommand_t.nConsoleID; }

int32_t NetworkCommand_ParseEval(int32_t argc, char** argv) {
    size_t length = 0;
    // Counts only the characters of the words, not the spaces or separators the joining below
    // adds.
    for (int32_t i = 1; i < argc; ++i) length += std::strlen(argv[i]);
    if (argc < 2 || length < 1 || length > size_t(NETWORKCOMMAND_EXPRESSION_MAX)) {
        ConsolePrint("%s", "EVAL PARSE: No expression or expression too long\n");
        return 0;
    }
    const bool isEvalWord = std::strcmp(argv[0], "sv") == 0 || std::strcmp(argv[0], "lo") == 0;
    // Only "sv help" or "lo help" on its own prints the help; "sv help 1" goes on as an
    // expression.
    if (argc == 2 && isEvalWord && std::strcmp(argv[1], "help") == 0) {
        NetworkCommand_PrintHelp();
        return 0;
    }
    // Twice the word limit plus room for the separators and parentheses, so the joined form fits.
    char expression[NETWORKCOMMAND_EXPRESSION_MAX * 2 + 8];
    if (std::strchr(argv[1], '(')) {
        // Written as a call already ("kick(32)"): the words as they came.
        int32_t at = 0;
        // snprintf returns the full length even when it cuts, so at can pass the buffer size; the
        // loop guard then stops any further writes.
        for (int32_t i = 1; i < argc && at < int32_t(sizeof expression); ++i)
            at += std::snprintf(expression + at, sizeof expression - size_t(at), i > 1 ? " %s" : "%s", argv[i]);
    } else {
        // The first word, "(", the rest joined by ",", then ")": at most 254
        // characters of words, argc - 3 commas and the two parentheses.
        int32_t at = std::snprintf(expression, sizeof expression, "%s(", argv[1]);
        for (int32_t i = 2; i < argc && at < int32_t(sizeof expression); ++i)
            at += std::snprintf(expression + at, sizeof expression - size_t(at), i > 2 ? ",%s" : "%s", argv[i]);
        // When the words filled the buffer, the closing parenthesis is left off.
        if (at < int32_t(sizeof expression)) std::snprintf(expression + at, sizeof expression - size_t(at), ")");
    }
    if (std::strcmp(argv[0], "lo") == 0) {
        // Non-null only while a remote console's request is being served, which makes lo run on
        // the server for that console.
        const NetworkAddress* console = Consoled_IsEvalProgress() ? Consoled_GetConsoleAddress() : nullptr;
        char shown[sizeof expression];
        if (console) {
            // The masked form is what reaches the log and the console, so secrets in the
            // expression stay out of both.
            Query_MaskSecrets(expression, shown, sizeof shown);
            char where[32];
            Network_PrintSocket(where, sizeof where, console);
            char line[sizeof shown + 96];
            std::snprintf(line, sizeof line, "NetworkCommand_ParseEval: Local console evaluation from %s:'%s'\n", where,
                          shown);
            NetManager_LogMessage(line);
        }
        NetworkCommand_SetEvalResponse("");
        double value = 0.0;
        // Evaluated here with no allow-list check; only the requester's text in EvaluateRequest is
        // checked.
        ScriptDebugger_EvaluateExpression(expression, &value);
        if (console) {
            char line[sizeof shown + NETWORKCOMMAND_REPLY_SIZE + 2];
            std::snprintf(line, sizeof line, "%s:%s", shown, NetworkCommand_t.zReply);
            Network_SendConsoleMessage(console, line);
        } else {
            ConsolePrint("%s  (%.1f)\n", NetworkCommand_t.zReply, value);
        }
    } else if (std::strcmp(argv[0], "sv") == 0) {
        // Sends the request to the server (ID 0) alone; the answer comes back as an eval answer
        // list.
        NetworkCommand_RemoteEval(expression, 0, 0);
    } else {
        ConsolePrint("%s", "NetworkCommand_ParseEval: Could not find command\n");
    }
    return 0;
}

void NetworkCommand_PrintHelp() {
    // The help goes to the remote console when one is being served, otherwise to the local
    // console.
    const NetworkAddress* console = Consoled_IsEvalProgress() ? Consoled_GetConsoleAddress() : nullptr;
    for (const char* line : kHelpLines) {
        if (console)
            Network_SendConsoleMessage(console, line);
        else
            ConsolePrint("%s\n", line);
    }
}

void NetworkCommand_ParseEvalCommandLine(const char* line) {
    char** words = nullptr;
    // A null line is split as an empty one, so count is 0 and nothing is evaluated.
    const int32_t count = DebugConsoleCommand_SplitCommandLine(line ? line : "", &words);
    if (count > 0) NetworkCommand_ParseEval(count, words);
    // The word array from the split is freed here whether or not anything was evaluated.
    if (words) Mem_DeAllocFn(words);
}

void NetworkCommand_SetupEval(NetworkCommandList* list, const char* text) {
    *list = NetworkCommandList{};
    list->nType = NETWORKCOMMAND_EVAL_REQUEST;
    // The receiver requires nParam1 to equal the sender, so a request can only be made in one's
    // own name.
    list->nParam1 = NetManager_GetLocalNetworkID();
    list->nCount = 1;
    std::snprintf(list->atEntry[0].zText, sizeof list->atEntry[0].zText, "%s", text ? text : "");
}

void NetworkCommand_RemoteEval(const char* text, int32_t networkID, int32_t selector) {
    Observe("NetworkCommand_RemoteEval %s %d %d", text ? text : "", networkID, selector);
    // Text too long for one entry is dropped without sending, matching the limit ParseAllowed
    // applies at the receiver.
    if (!text || std::strlen(text) > size_t(REPLY_MAX)) return;
    NetworkCommandList list;
    NetworkCommand_SetupEval(&list, text);
    // Selector 0 sends to networkID alone; the other selectors go through every known client.
    if (selector == 0) {
        SendList(networkID, &list);
        return;
    }
    const NetworkClient* target = NetManager_GetClientFromNetworkID(networkID);
    // When networkID names no client, the team is -2, and selectors 4 and 5 compare each client's
    // team with that.
    const int32_t team = target ? target->nTeam : -2;
    for (NetworkClient* c = NetManager_GetNextClient(nullptr); c; c = NetManager_GetNextClient(c)) {
        const int32_t id = c->nNetworkID;
        bool isReceiver = true;
        // 1 sends to all, 2 to all but networkID, 3 to all but networkID and the server, 4 to
        // networkID's team, 5 to the other teams, and 6 to monitors; any other value sends to
        // none.
        switch (selector) {
            case 1: break;
            case 2: isReceiver = id != networkID; break;
            case 3: isReceiver = id != networkID && id != 0; break;
            case 4: isReceiver = c->nTeam == team; break;
            case 5: isReceiver = c->nTeam != team; break;
            case 6: isReceiver = c->isMonitor != 0; break;
            default: isReceiver = false; break;
        }
        if (isReceiver) SendList(id, &list);
    }
    // A dedicated server has no record of its own.
    if ((selector == 1 || (selector == 2 && networkID != 0)) && IsServer() && !NetManager_GetClientFromNetworkID(0))
        SendList(0, &list);
}

// A purchase always goes to the server, with the item in nParam1.
void NetworkCommand_BuyItem(int32_t itemID) {
    NetworkCommandList list{};
    list.nType = NETWORKCOMMAND_BUY;
    list.nParam1 = itemID;
    SendList(0, &list);
}

int32_t NetworkCommand_EncodeList(const NetworkCommandList* list, uint8_t* body, int32_t capacity) {
    // Returns 0 for a null pointer, for a count outside 0..NETWORKCOMMAND_LIST_MAX_ENTRIES, or,
    // below, when capacity is too small.
    if (!list || !body || list->nCount < 0 || list->nCount > NETWORKCOMMAND_LIST_MAX_ENTRIES) return 0;
    // Only the entries present are written, so a list with one entry takes
    // NETWORKCOMMAND_LIST_HEADER + NETWORKCOMMAND_LIST_ENTRY bytes.
    const int32_t size = NETWORKCOMMAND_LIST_HEADER + NETWORKCOMMAND_LIST_ENTRY * list->nCount;
    if (size > capacity) return 0;
    // Zeroing the whole record leaves the padding and unused bytes at zero, so each text ends with
    // a zero without one being copied.
    std::memset(body, 0, size_t(size));
    // The header holds the code, clock, sender, type and two parameters as 32-bit little-endian
    // values at 0 to 20, the console flag at 24, a 16-byte console address at 26, and the count at
    // 44.
    Network_WriteI32LE(body, NetManager_Code("LIST"));
    Network_WriteI32LE(body + 4, list->nClock);
    Network_WriteI32LE(body + 8, list->nSender);
    Network_WriteI32LE(body + 12, list->nType);
    Network_WriteI32LE(body + 16, list->nParam1);
    Network_WriteI32LE(body + 20, list->nParam2);
    body[24] = list->isConsole;
    std::memcpy(body + 26, list->abConsoleAddress, 16);
    Network_WriteI32LE(body + 44, list->nCount);
    for (int32_t i = 0; i < list->nCount; ++i) {
        uint8_t* e = body + NETWORKCOMMAND_LIST_HEADER + NETWORKCOMMAND_LIST_ENTRY * i;
        // Each entry holds its number at offset 0 and its text from offset 8.
        Network_WriteI32LE(e, list->atEntry[i].nNumber);
        std::memcpy(e + 8, list->atEntry[i].zText, strnlen(list->atEntry[i].zText, REPLY_MAX));
    }
    return size;
}

int32_t NetworkCommand_DecodeList(const uint8_t* body, int32_t size, NetworkCommandList* list) {
    // The code field at offset 0 is not checked here.
    if (!body || !list || size < NETWORKCOMMAND_LIST_HEADER) return 0;
    const int32_t count = Network_ReadI32LE(body + 44);
    // The size must equal exactly what the count implies. For example, a record that claims two
    // entries but carries bytes for one is rejected.
    if (count < 0 || count > NETWORKCOMMAND_LIST_MAX_ENTRIES ||
        size != NETWORKCOMMAND_LIST_HEADER + NETWORKCOMMAND_LIST_ENTRY * count)
        return 0;
    // Only the header and the entries present are written: a full list is
    // 7 KB and most records carry one entry.
    list->nClock = Network_ReadI32LE(body + 4);
    list->nSender = Network_ReadI32LE(body + 8);
    list->nType = Network_ReadI32LE(body + 12);
    list->nParam1 = Network_ReadI32LE(body + 16);
    list->nParam2 = Network_ReadI32LE(body + 20);
    // Any non-zero flag byte becomes 1.
    list->isConsole = body[24] ? 1 : 0;
    std::memcpy(list->abConsoleAddress, body + 26, 16);
    list->nCount = count;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* e = body + NETWORKCOMMAND_LIST_HEADER + NETWORKCOMMAND_LIST_ENTRY * i;
        list->atEntry[i].nNumber = Network_ReadI32LE(e);
        // Texts end within their 40 bytes whatever the sender put there.
        std::memcpy(list->atEntry[i].zText, e + 8, REPLY_MAX);
        list->atEntry[i].zText[REPLY_MAX] = 0;
    }
    return 1;
}

void NetworkCommand_SetSendFn(NetworkCommand_SendFn fn) { NetworkCommand_t.pfSend = fn; }
void NetworkCommand_SetCallObserver(NetworkCommand_CallObserverFn fn) { NetworkCommand_t.pfObserver = fn; }

// Decodes the list, checks it against its sender and dispatches it by type. A record refused at
// any step is logged or printed and otherwise ignored.
void NetworkCommand_ParseNetListInput(const uint8_t* body, int32_t size, int32_t sender) {
    NetworkCommandList list;
    if (!NetworkCommand_DecodeList(body, size, &list)) {
        NetManager_LogMessage("Networkcommand: Malformed list dropped\n");
        return;
    }
    // Sender 0 is the server and is always known; any other sender must be a client the net
    // manager knows.
    if (sender != 0 && !NetManager_isClientKnown(sender)) {
        ConsolePrint("Networkcommand: Unknown remote: %d. Skipping\n", sender);
        return;
    }
    const int32_t isServerSide = IsServer();
    // Clients send requests, answers and purchases, and only in their own name;
    // a client takes lists from its server alone.
    bool isAccepted = list.nSender == sender;
    // On the server, a client may send only purchases, eval requests and eval answers; a text list
    // or account record from a client is refused.
    if (isServerSide && sender != 0)
        isAccepted = isAccepted && (list.nType == NETWORKCOMMAND_BUY || list.nType == NETWORKCOMMAND_EVAL_REQUEST ||
                                    list.nType == NETWORKCOMMAND_EVAL_ANSWER);
    // A client takes lists only from the server.
    if (!isServerSide) isAccepted = isAccepted && sender == 0;
    // A request must name its sender as the requester and carry an entry to evaluate. For example,
    // a request from client 5 with nParam1 = 7 is refused.
    if (list.nType == NETWORKCOMMAND_EVAL_REQUEST) isAccepted = isAccepted && list.nParam1 == sender && list.nCount >= 1;
    // An answer must name its sender as the side that answered.
    if (list.nType == NETWORKCOMMAND_EVAL_ANSWER) isAccepted = isAccepted && list.nParam2 == sender;
    if (!isAccepted) {
        char text[96];
        std::snprintf(text, sizeof text, "Networkcommand: List type %d from %d refused\n", list.nType, sender);
        NetManager_LogMessage(text);
        return;
    }
    NetworkAddress consoleAddress{};
    const bool isConsole = ConsoleOf(body, list, sender, &consoleAddress);
    // The module's console is active for each print in the switch and is popped once at the end.
    DebugConsole_PushActiveConsole(NetworkCommand_t.nConsoleID);
    switch (list.nType) {
        case NETWORKCOMMAND_TEXTLIST:
            if (list.nCount == 0) DebugConsole_printf("Textlist: No entries found\n");
            if (isConsole) NetManager_LogMessage("NetworkCommand_Textlist_Response: Received console redirect message\n");
            for (int32_t i = 0; i < list.nCount; ++i) {
                char line[NETWORKCOMMAND_REPLY_SIZE + 16];
                std::snprintf(line, sizeof line, "[%d]  %s\n", list.atEntry[i].nNumber, list.atEntry[i].zText);
                DebugConsole_PrintCString(line);
                // Each line also goes to the remote console when the record came from the server's
                // own loopback.
                if (isConsole) Network_SendConsoleMessage(&consoleAddress, line);
            }
            break;
        case NETWORKCOMMAND_BUY:
            // The buyer is the verified sender, never a value taken from the record.
            Netshop_ServerBuyRequest(sender, list.nParam1);
            break;
        case NETWORKCOMMAND_ACCOUNT:
            // Only nParam2 is used; the entry's number and text are ignored.
            if (NetworkClient* self = NetManager_GetClientFromNetworkID(NetManager_GetLocalNetworkID()))
                self->nMoney = list.nParam2;
            break;
        case NETWORKCOMMAND_EVAL_REQUEST:
            if (list.isConsole && !isServerSide)
                DebugConsole_printf("NetworkCommand_Eval_ProcessRequest: Got console message, but on client\n");
            if (isConsole) DebugConsole_printf("NetworkCommand_Eval_ProcessRequest: Setting remote console\n");
            // The console is popped during evaluation and pushed back after, so the push and pop
            // pairs stay balanced.
            DebugConsole_PopActiveConsole();
            EvaluateRequest(list, isConsole ? &consoleAddress : nullptr);
            DebugConsole_PushActiveConsole(NetworkCommand_t.nConsoleID);
            if (isConsole) DebugConsole_printf("NetworkCommand_Eval_ProcessRequest: Clearing remote console\n");
            break;
        case NETWORKCOMMAND_EVAL_ANSWER:
            if (isConsole && list.nCount >= 1) {
                char where[32];
                Network_PrintSocket(where, sizeof where, &consoleAddress);
                char line[128];
                std::snprintf(line, sizeof line, "NetworkCommand_Eval_Response: Received answer to eval by console %s\n",
                              where);
                NetManager_LogMessage(line);
                Network_SendConsoleMessage(&consoleAddress, list.atEntry[0].zText);
            }
            // The answer is printed locally as well, even when it was also sent to a remote
            // console.
            if (list.nCount >= 1) DebugConsole_printf("%s\n", list.atEntry[0].zText);
            break;
        default: {
            // An unknown type is dropped: a peer's bad record never stops the server.
            char text[96];
            std::snprintf(text, sizeof text, "Unknown command type received, commandID=%d\n", list.nType);
            NetManager_LogMessage(text);
            break;
        }
    }
    DebugConsole_PopActiveConsole();
}

int32_t NetworkCommand_IsAllowedRemotely(const char* text, int32_t isServerSide) {
    // Runs the same check as a received request, without evaluating anything.
    Expression* tree = ParseAllowed(text, isServerSide);
    Expression_Delete(tree);
    // A refused or unparsable text must not leave a script error behind for the next evaluation.
    Script_isError = 0;
    return tree ? 1 : 0;
}

int32_t NetworkCommand_isRemoteEval() { return NetworkCommand_t.nEvalNetworkID != -1 ? 1 : 0; }
int32_t NetworkCommand_GetRemoteEvalNetworkID() { return NetworkCommand_t.nEvalNetworkID; }
int32_t NetworkCommand_isSameAsRemoteEval(int32_t id) { return NetworkCommand_t.nEvalNetworkID == id ? 1 : 0; }
void NetworkCommand_SetRemoteEvalNetworkID(int32_t id) { NetworkCommand_t.nEvalNetworkID = id; }

// A request from the server (ID 0) always counts as super. On a client, no other ID does; on the
// server, the requester must be a client marked as super user.
int32_t NetworkCommand_isRemoteEvalSuper() {
    const int32_t id = NetworkCommand_t.nEvalNetworkID;
    if (id == 0) return 1;
    if (!IsServer()) return 0;
    const NetworkClient* client = NetManager_GetClientFromNetworkID(id);
    return client && client->isSuperUser ? 1 : 0;
}

// A null or empty text clears the reply. Longer than REPLY_MAX, the reply keeps the first
// REPLY_CUT characters and "..."; a 50-character text becomes 36 characters and "...", which is 39
// in all.
void NetworkCommand_SetEvalResponse(const char* text) {
    Observe("NetworkCommand_SetEvalResponse %s", text ? text : "");
    char* reply = NetworkCommand_t.zReply;
    if (!text || !text[0]) {
        reply[0] = 0;
        return;
    }
    if (std::strlen(text) > size_t(REPLY_MAX)) {
        std::memcpy(reply, text, REPLY_CUT);
        std::memcpy(reply + REPLY_CUT, "...", 4);
    } else {
        // memmove, because the text may be the reply itself, as returned by
        // NetworkCommand_GetEvalResponse.
        std::memmove(reply, text, std::strlen(text) + 1);
    }
}

const char* NetworkCommand_GetEvalResponse() { return NetworkCommand_t.zReply; }
// Takes effect only during EvaluateRequest, which resets the flag before each evaluation and then
// sends no answer.
void NetworkCommand_WithholdEvalAnswer() { NetworkCommand_t.isAnswerWithheld = 1; }

ScriptValue NetworkCommand_AnnounceInt(int32_t value) {
    char text[NETWORKCOMMAND_REPLY_SIZE];
    std::snprintf(text, sizeof text, "Value = %d", value);
    NetworkCommand_SetEvalResponse(text);
    return ScriptValue_Int(value);
}

ScriptValue NetworkCommand_AnnounceFloat(double value) {
    char text[64];
    // The buffer is wider than a reply because %f of a large value can be long; SetEvalResponse
    // cuts it down.
    std::snprintf(text, sizeof text, "Value = %f", value);
    NetworkCommand_SetEvalResponse(text);
    return ScriptValue_Real(value);
}

ScriptValue NetworkCommand_AnnounceBool(int32_t flag) {
    NetworkCommand_SetEvalResponse(flag ? "Value is true" : "Value is false");
    return ScriptValue_Int(flag ? 1 : 0);
}

// Resets the header only; old entries remain but are hidden by nCount = 0 and are never encoded.
void NetworkCommand_TextlistBegin(NetworkCommandList* list) {
    list->nType = NETWORKCOMMAND_TEXTLIST;
    list->nParam1 = list->nParam2 = 0;
    list->isConsole = 0;
    std::memset(list->abConsoleAddress, 0, sizeof list->abConsoleAddress);
    list->nCount = 0;
}

int32_t NetworkCommand_TextlistAdd(NetworkCommandList* list, int32_t number, const char* text) {
    // Returns 0 once the list is full; the entry is then not added.
    if (list->nCount >= NETWORKCOMMAND_LIST_MAX_ENTRIES) return 0;
    NetworkCommandEntry& e = list->atEntry[list->nCount++];
    e.nNumber = number;
    // Text longer than the entry is cut to fit.
    std::snprintf(e.zText, sizeof e.zText, "%s", text ? text : "");
    return 1;
}

void NetworkCommand_Textlist(int32_t destination, NetworkCommandList* list) {
    Observe("NetworkCommand_Textlist %d %d", destination, list->nCount);
    // The type is set again here, so a list not started with TextlistBegin still goes out as a
    // text list.
    list->nType = NETWORKCOMMAND_TEXTLIST;
    SendList(destination, list);
}

void NetworkCommand_SendAccount(int32_t destination, int32_t money, const char* text) {
    NetworkCommandList list{};
    list.nType = NETWORKCOMMAND_ACCOUNT;
    list.nParam2 = money;
    // The money travels in nParam2, which is the only field the receiver applies; the entry's
    // number and text are carried but not used there.
    list.nCount = 1;
    list.atEntry[0].nNumber = destination;
    std::snprintf(list.atEntry[0].zText, sizeof list.atEntry[0].zText, "%s", text ? text : "");
    SendList(destination, &list);
}
