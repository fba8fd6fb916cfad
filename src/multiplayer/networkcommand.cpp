#include "multiplayer/networkcommand.h"

#include "foundation/standin.h"
#include "multiplayer/client.h"
#include "multiplayer/netmanager.h"

// STAND-IN: the module's registrations replace these empty bodies.
void NetworkCommand_Open() {}
void NetworkCommand_Close() {}

// STAND-IN: the evaluation requests in LIST records replace this report of the call.
void NetworkCommand_RemoteEval(const char* text, int32_t networkID, int32_t selector) {
    StandIn_Call("NetworkCommand_RemoteEval %s %d %d", text ? text : "", networkID, selector);
}

namespace {
int32_t NetworkCommand_nEvalNetworkID = -1;
}

int32_t NetworkCommand_isRemoteEval() { return NetworkCommand_nEvalNetworkID != -1 ? 1 : 0; }
int32_t NetworkCommand_GetRemoteEvalNetworkID() { return NetworkCommand_nEvalNetworkID; }
void NetworkCommand_SetRemoteEvalNetworkID(int32_t networkID) { NetworkCommand_nEvalNetworkID = networkID; }
int32_t NetworkCommand_isSameAsRemoteEval(int32_t networkID) {
    return networkID == NetworkCommand_nEvalNetworkID ? 1 : 0;
}

int32_t NetworkCommand_isRemoteEvalSuper() {
    const int32_t id = NetworkCommand_nEvalNetworkID;
    if (id == -1) return 0;
    if (NetManager_GetLocalNetworkID() != 0) return id == 0 ? 1 : 0;
    if (id == 0) return 1;
    NetworkClient* client = NetManager_GetClientFromNetworkID(id);
    return client && client->isSuperUser ? 1 : 0;
}

// STAND-IN: the stored answer sent back to the requester replaces this report.
void NetworkCommand_SetEvalResponse(const char* text) {
    StandIn_Call("NetworkCommand_SetEvalResponse %s", text ? text : "");
}

// STAND-IN: the command evaluator replaces this report of the line.
void NetworkCommand_ParseEvalCommandLine(const char* line) {
    StandIn_Call("NetworkCommand_ParseEvalCommandLine %s", line ? line : "");
}

// STAND-IN: the list parser of received LIST records replaces this report.
void NetworkCommand_ParseNetListInput(const uint8_t* /*body*/, int32_t size) {
    StandIn_Call("NetworkCommand_ParseNetListInput %d", size);
}

// STAND-IN: the buy request in a LIST record replaces this report of the call.
void NetworkCommand_BuyItem(int32_t itemID) { StandIn_Call("NetworkCommand_BuyItem %d", itemID); }

// STAND-IN: the text list in a LIST record replaces this report of the call.
void NetworkCommand_Textlist(int32_t destination, int32_t id, const char* text) {
    StandIn_Call("NetworkCommand_Textlist %d %d %s", destination, id, text ? text : "");
}
