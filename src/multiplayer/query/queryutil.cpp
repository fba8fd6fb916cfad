#include "multiplayer/query/queryutil.h"

#include <cstring>

#include "multiplayer/query/serverinfo.h"

namespace {

// Without a session: nothing to report.
void NoLog(const char*) {}
void EmptyStatus(QueryServerStatus* status) {
    *status = QueryServerStatus{};
    status->zMapName = "?No map name";
}
const void* NoPlayers(const void*, QueryPlayer*) { return nullptr; }
void NoText(char* text, int32_t size) {
    if (size > 0) text[0] = 0;
}
float NoRate() { return 0.0f; }
const char* NoMaster() { return ""; }
QTask* NoManager() { return nullptr; }
// An empty password lets nobody in.
const char* NoPassword(int32_t* fieldSize) {
    *fieldSize = 1;
    return "";
}
int32_t NotDefault() { return 0; }
void NoCommand(const char*) {}
constexpr QueryServerInfo kNeutralInfo = {NoLog,    EmptyStatus, NoPlayers,  NoText,     NoText,    NoRate,
                                          NoMaster, NoText,      NoManager, NoPassword, NotDefault, NoCommand};
const QueryServerInfo* Query_ptInfo = &kNeutralInfo;

}  // namespace

void Query_SetServerInfo(const QueryServerInfo* info) { Query_ptInfo = info ? info : &kNeutralInfo; }
const QueryServerInfo* Query_GetServerInfo() { return Query_ptInfo; }

void Query_CopyField(char* out, int32_t outSize, const char* field, int32_t fieldSize) {
    if (outSize <= 0) return;
    size_t length = strnlen(field, static_cast<size_t>(fieldSize));
    if (length > static_cast<size_t>(outSize - 1)) length = static_cast<size_t>(outSize - 1);
    std::memcpy(out, field, length);
    out[length] = 0;
}
