// Network commands and remote evaluation (LIST records).
#pragma once
#include <cstdint>

void NetworkCommand_Open();
void NetworkCommand_Close();

#include <cstdint>

// Sends "text" (at most 39 characters) for evaluation to the receivers the
// selector names around networkID (0: that member alone).
void NetworkCommand_RemoteEval(const char* text, int32_t networkID, int32_t selector);
// 1 while a request from another member is evaluated.
int32_t NetworkCommand_isRemoteEval();
// The member whose request is evaluated, -1 when none: the LIST handler sets
// it around each evaluation.
int32_t NetworkCommand_GetRemoteEvalNetworkID();
void NetworkCommand_SetRemoteEvalNetworkID(int32_t networkID);
int32_t NetworkCommand_isSameAsRemoteEval(int32_t networkID);
// During a remote evaluation: on a client, the request came from the server;
// on the server, from itself or from a client with super-user rights.
int32_t NetworkCommand_isRemoteEvalSuper();
// The answer text of the evaluation (at most 39 characters kept).
void NetworkCommand_SetEvalResponse(const char* text);
// Splits a command line ("sv ..." or "lo ...") into words and evaluates it.
void NetworkCommand_ParseEvalCommandLine(const char* line);
// A received LIST message (from its code), size bytes.
void NetworkCommand_ParseNetListInput(const uint8_t* body, int32_t size);
// Asks the server to sell the item with that id to this member.
void NetworkCommand_BuyItem(int32_t itemID);
// Sends the requester one text-list entry.
void NetworkCommand_Textlist(int32_t destination, int32_t id, const char* text);
