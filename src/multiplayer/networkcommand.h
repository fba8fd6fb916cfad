// Network commands and remote evaluation (LIST records).
#pragma once
#include <cstdint>

#include "script/symbol.h"

constexpr int32_t NETWORKCOMMAND_REPLY_SIZE = 40;  // 39 characters and the zero
constexpr int32_t NETWORKCOMMAND_EXPRESSION_MAX = 254;  // characters of the words after the command
constexpr int32_t NETWORKCOMMAND_LIST_HEADER = 48;
constexpr int32_t NETWORKCOMMAND_LIST_ENTRY = 48;
// As many entries as one game message holds (8184 bytes), so every list a
// member may send is read whole.
constexpr int32_t NETWORKCOMMAND_LIST_MAX_ENTRIES = (8184 - NETWORKCOMMAND_LIST_HEADER) / NETWORKCOMMAND_LIST_ENTRY;

enum NetworkCommandType : int32_t {
    NETWORKCOMMAND_TEXTLIST = 2,
    NETWORKCOMMAND_BUY = 9,
    NETWORKCOMMAND_ACCOUNT = 10,
    NETWORKCOMMAND_EVAL_REQUEST = 11,
    NETWORKCOMMAND_EVAL_ANSWER = 12,
};

struct NetworkCommandEntry {
    int32_t nNumber;
    char zText[NETWORKCOMMAND_REPLY_SIZE];
};

// A "LIST" body as its fields; written and read field by field (little-endian).
struct NetworkCommandList {
    int32_t nClock;
    int32_t nSender;
    int32_t nType;
    int32_t nParam1;  // 11, 12: requester; 9: shop item id
    int32_t nParam2;  // 12: answering member; 10: money
    uint8_t isConsole;
    uint8_t abConsoleAddress[16];
    int32_t nCount;
    NetworkCommandEntry atEntry[NETWORKCOMMAND_LIST_MAX_ENTRIES];
};

void NetworkCommand_Open();
void NetworkCommand_Close();
int32_t NetworkCommand_GetConsoleID();

// "sv" / "lo" with their words (argv[0] the command word).
int32_t NetworkCommand_ParseEval(int32_t argc, char** argv);
void NetworkCommand_ParseEvalCommandLine(const char* line);
// The forms of "sv" and "lo" and the remote commands, to the console being
// served (or the network console).
void NetworkCommand_PrintHelp();

void NetworkCommand_RemoteEval(const char* text, int32_t networkID, int32_t selector);
void NetworkCommand_SetupEval(NetworkCommandList* list, const char* text);
void NetworkCommand_BuyItem(int32_t itemID);
// A text list (type 2) being put together: Begin empties it, Add appends an
// entry (text cut to 39 characters; 0 once the list is full), and Textlist
// sends it to the member as one LIST record.
void NetworkCommand_TextlistBegin(NetworkCommandList* list);
int32_t NetworkCommand_TextlistAdd(NetworkCommandList* list, int32_t number, const char* text);
void NetworkCommand_Textlist(int32_t destination, NetworkCommandList* list);
// The account record (type 10) with the member's money and a text.
void NetworkCommand_SendAccount(int32_t destination, int32_t money, const char* text);

// Encoding of the body; Decode answers 0 for a body whose size or count does
// not hold together.
int32_t NetworkCommand_EncodeList(const NetworkCommandList* list, uint8_t* body, int32_t capacity);
int32_t NetworkCommand_DecodeList(const uint8_t* body, int32_t size, NetworkCommandList* list);
// The "LIST" handler; body without the envelope, sender the envelope's sender.
void NetworkCommand_ParseNetListInput(const uint8_t* body, int32_t size, int32_t sender);
// Sends a list to the receivers of the selector; 1 when sent to anyone.
using NetworkCommand_SendFn = int32_t (*)(int32_t destination, const uint8_t* body, int32_t size);
void NetworkCommand_SetSendFn(NetworkCommand_SendFn fn);
// Sees each request sent, answer set and text-list entry sent as
// "<function> <arguments>", before anything is cut (null: none).
using NetworkCommand_CallObserverFn = void (*)(const char* call);
void NetworkCommand_SetCallObserver(NetworkCommand_CallObserverFn fn);

// Whether a remote request text may be evaluated: exactly one call of a
// listed name with literal arguments. fromServer picks the clients' list.
int32_t NetworkCommand_IsAllowedRemotely(const char* text, int32_t isServerSide);

int32_t NetworkCommand_isRemoteEval();
int32_t NetworkCommand_GetRemoteEvalNetworkID();
int32_t NetworkCommand_isSameAsRemoteEval(int32_t id);
int32_t NetworkCommand_isRemoteEvalSuper();
// For the evaluation of a request from the server's own console or tests.
void NetworkCommand_SetRemoteEvalNetworkID(int32_t id);

void NetworkCommand_SetEvalResponse(const char* text);
// The request being evaluated gets no answer (a password try that was not checked).
void NetworkCommand_WithholdEvalAnswer();
const char* NetworkCommand_GetEvalResponse();
ScriptValue NetworkCommand_AnnounceInt(int32_t value);
ScriptValue NetworkCommand_AnnounceFloat(double value);
ScriptValue NetworkCommand_AnnounceBool(int32_t flag);
