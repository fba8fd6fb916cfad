/*
 * Holds the session interface the query responders read. When none or null is installed, it falls
 * back to a neutral set reporting no players, an empty status and no master. Callers can therefore
 * always call through Query_GetServerInfo without null checks. It also supplies two text helpers:
 * a bounded copy of fields that may lack a terminator, and masking of the arguments of
 * secret-bearing console calls before a line is logged.
 */
#include "multiplayer/query/queryutil.h"

#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "multiplayer/query/serverinfo.h"

namespace {

// Without a session: nothing to report.
void NoLog(const char*) {}
// Zeroes every field, so counts, flags, scores and the name texts read as 0 or empty.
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
    // Reports a one-byte field holding only the terminator.
    return "";
}
int32_t NotDefault() { return 0; }
void NoCommand(const char*) {}
// Aggregate initialization assigns by position, so this order must follow QueryServerInfo's member
// order.
constexpr QueryServerInfo kNeutralInfo = {NoLog,    EmptyStatus, NoPlayers,  NoText,     NoText,    NoRate,
                                          NoMaster, NoText,      NoManager, NoPassword, NotDefault, NoCommand};
const QueryServerInfo* Query_ptInfo = &kNeutralInfo;

bool IsIdentifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Calls whose arguments are secrets.
constexpr const char* kSecretNames[] = {"rcon",        "rconpass",          "ServerConfig_SetRConPass",
                                        "svpassword",  "ServerConfig_SetPassword", "ClientConfig_SetPlayerPassword"};

// Length of the secret name at line[i] as a whole word, else 0.
size_t SecretNameAt(const char* line, size_t i) {
    // A name preceded by an identifier character is part of a longer word, as in "xrcon", and is
    // not matched.
    if (i > 0 && IsIdentifierChar(line[i - 1])) return 0;
    for (const char* name : kSecretNames) {
        const size_t n = std::strlen(name);
        // Matched without regard to case and must not run into a following identifier character.
        // For "rconpass x", "rcon" fails because 'p' follows, and "rconpass" then matches with
        // length 8.
        if (strncasecmp(line + i, name, n) == 0 && !IsIdentifierChar(line[i + n])) return n;
    }
    return 0;
}

}  // namespace

void Query_SetServerInfo(const QueryServerInfo* info) { Query_ptInfo = info ? info : &kNeutralInfo; }
const QueryServerInfo* Query_GetServerInfo() { return Query_ptInfo; }

void Query_CopyField(char* out, int32_t outSize, const char* field, int32_t fieldSize) {
    if (outSize <= 0) return;
    // strnlen bounds the scan by fieldSize, so an unterminated field is never read past its end.
    size_t length = strnlen(field, static_cast<size_t>(fieldSize));
    if (length > static_cast<size_t>(outSize - 1)) length = static_cast<size_t>(outSize - 1);
    std::memcpy(out, field, length);
    out[length] = 0;
}

void Query_MaskSecrets(const char* line, char* out, size_t size) {
    if (!out || size == 0) return;
    out[0] = 0;
    if (!line) return;
    const size_t n = std::strlen(line);
    for (size_t i = 0; i < n; ++i) {
        const size_t name = SecretNameAt(line, i);
        if (name == 0) continue;
        // Spaces and tabs after the name are skipped to find where the arguments begin.
        size_t rest = i + name;
        while (rest < n && (line[rest] == ' ' || line[rest] == '\t')) ++rest;
        if (rest == n) continue;  // no arguments here
        const char* mask = line[rest] == '(' ? "(*****)" : " *****";
        // Keeps the line through the name and replaces everything after it. "rcon abc kick"
        // becomes "rcon *****" and "ServerConfig_SetPassword (x)" becomes
        // "ServerConfig_SetPassword(*****)".
        std::snprintf(out, size, "%.*s%s", static_cast<int>(i + name), line, mask);
        return;
    }
    // With no secret call that has arguments, the line is copied unchanged, cut to size - 1.
    std::snprintf(out, size, "%s", line);
}
