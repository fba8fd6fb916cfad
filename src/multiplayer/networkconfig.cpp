/*
 * Keeps the server and client settings in two global records and exposes each setting to the
 * script engine under names built from one table: a long Set name, a short key, a long Get name,
 * and three list-box functions for spectate mode and bandwidth. Every registered function gets the
 * table index as its context, so one setter and getter per kind serve all settings, while guards
 * refuse remote changes and secret texts are masked in answers. Load puts back the defaults and
 * then runs each non-comment line of the config file as a console command line. Save writes a
 * fixed layout of comment and "lo" lines to a temporary file and renames it into place. Open must
 * register exactly NETWORKCONFIG_REGISTRATIONS names, and Close removes the same names by walking
 * the same table.
 */
#include "multiplayer/network/network.h"
#include "multiplayer/networkconfig.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdarg>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/file.h"
#include "foundation/ldebug.h"
#include "foundation/pc_appcontext.h"
#include "level/configtext.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/netmanageradmin.h"
#include "multiplayer/netmission.h"
#include "multiplayer/networkcommand.h"
#include "multiplayer/query/consoled.h"
#include "script/symbol.h"
#include "multiplayer/menulink.h"

ClientConfig ClientConfig_tClientConfig{"Tolve", "", 400};
// Both records are filled by ApplyDefaults through s_isDefaulted, which is defined further down in
// this file and so is initialized after them.
ServerConfig ServerConfig_tServerConfig{};

namespace {

// The Port setting's default, and also the fallback when the port handed to ApplyDefaults is below
// 1.
constexpr int32_t DEFAULT_SERVER_PORT = 26001;
// The room for text in one reply entry, without its terminating zero.
constexpr int32_t ANSWER_MAX = NETWORKCOMMAND_REPLY_SIZE - 1;  // 39
// A stored text longer than 39 characters keeps 36 of them plus "...", so a 50-character name
// becomes exactly 39 characters.
constexpr int32_t ANSWER_CUT = 36;

// The kind picks which setter and getter WalkRegistrations gives the setting.
enum SettingKind : uint8_t { KIND_INT, KIND_FLAG, KIND_TEXT };
// Read by IsRefused: GUARD_SUPER needs super rights during remote evaluation, GUARD_LOCAL_ONLY
// refuses any remote evaluation, and GUARD_NONE is never refused.
enum SettingGuard : uint8_t { GUARD_NONE, GUARD_SUPER, GUARD_LOCAL_ONLY };
// Picks the extra steps taken in SetIntCommon, SetText and WalkRegistrations.
enum SettingSpecial : uint8_t {
    SPECIAL_NONE,
    SPECIAL_MAXPLAYERS,
    SPECIAL_WARMUP,
    SPECIAL_BANDWIDTH,
    SPECIAL_SPECMODE,  // followed by the spectate-mode list functions
    SPECIAL_ADDRESS,  // the bind address: empty or a dotted IPv4 address
};
// Bits of Setting::bFlags; several may be combined, as for the player password.
enum SettingFlags : uint8_t {
    FLAG_CLIENT = 1,  // "ClientConfig_" names
    FLAG_NO_GETTER = 2,
    FLAG_SECRET = 4,  // never in a remote answer
    FLAG_ANSWER_GETTER = 8,  // the getter also sets the answer
    FLAG_KEY_ONLY = 16,  // a bare key without the long setter and getter
    FLAG_FIELD_LIMIT = 32,  // a text longer than the field is refused, never cut
};

// One setting: its names, its field and its rules. Every registered function
// takes the entry's index as its context.
struct Setting {
    // Builds the long names "<prefix>_Set<stem>" and "<prefix>_Get<stem>".
    const char* zStem;
    const char* zKey;  // short key; null for none
    SettingKind eKind;
    SettingGuard eGuard;
    SettingSpecial eSpecial;
    uint8_t bFlags;
    // The field set by int and flag settings; null for texts.
    int32_t* pnValue;
    // The field set by text settings; nTextSize counts its terminating zero.
    char* pzText;
    int32_t nTextSize;
    // nDefault and zDefault are what ApplyDefaults writes back.
    int32_t nDefault;
    const char* zDefault;
};

// Aliases, so the table below can take the addresses of the records' fields.
ServerConfig& Server = ServerConfig_tServerConfig;
ClientConfig& Client = ClientConfig_tClientConfig;

// Int and flag entries always point into the server record and carry no flags; text entries are
// always GUARD_SUPER with NETWORKCONFIG_TEXT_SIZE room.
#define INT_SETTING(stem, key, field, def, guard, special) \
    {stem, key, KIND_INT, guard, special, 0, &Server.field, nullptr, 0, def, nullptr}
#define FLAG_SETTING(stem, key, field, def, guard) \
    {stem, key, KIND_FLAG, guard, SPECIAL_NONE, 0, &Server.field, nullptr, 0, def, nullptr}
#define TEXT_SETTING(stem, key, text, def, flags) \
    {stem, key, KIND_TEXT, GUARD_SUPER, SPECIAL_NONE, flags, nullptr, text, NETWORKCONFIG_TEXT_SIZE, 0, def}

// An entry's position is its context index and also sets the order of registration. Adding an
// entry or changing its flags changes the count that NetworkConfig_Open checks.
const Setting kSettings[] = {
    TEXT_SETTING("Name", "svname", Server.zName, "VAQ2 Server", FLAG_ANSWER_GETTER),
    TEXT_SETTING("Password", "svpassword", Server.zSvPassword, "", FLAG_SECRET),
    TEXT_SETTING("RConPass", "rconpass", Server.zRConPass, SERVERCONFIG_DEFAULT_RCONPASS, FLAG_SECRET | FLAG_NO_GETTER),
    INT_SETTING("Port", "svport", nPort, DEFAULT_SERVER_PORT, GUARD_SUPER, SPECIAL_NONE),
    INT_SETTING("Interface", "svinterface", nInterface, 0, GUARD_SUPER, SPECIAL_NONE),
    INT_SETTING("ClientPort", "clport", nClientPort, 26015, GUARD_SUPER, SPECIAL_NONE),
    INT_SETTING("MaxPlayers", "maxplayers", nMaxPlayers, 16, GUARD_SUPER, SPECIAL_MAXPLAYERS),
    INT_SETTING("SpectateMode", "specmode", nSpecMode, 1, GUARD_SUPER, SPECIAL_SPECMODE),
    FLAG_SETTING("TeamDamage", "teamdamage", nTeamDamage, 0, GUARD_SUPER),
    FLAG_SETTING("ForceFirstSpec", "forcefirstspec", nForceFirstSpec, 0, GUARD_SUPER),
    FLAG_SETTING("AutoBalance", "autobalance", nAutoBalance, 0, GUARD_SUPER),
    INT_SETTING("Warmup", "warmup", nWarmUp, 0, GUARD_SUPER, SPECIAL_WARMUP),
    FLAG_SETTING("Public", "public", nPublic, 1, GUARD_SUPER),
    INT_SETTING("MoneyStart", "moneystart", nMoneyStart, 1000, GUARD_SUPER, SPECIAL_NONE),
    INT_SETTING("MoneyCap", "moneycap", nMoneyCap, 15000, GUARD_SUPER, SPECIAL_NONE),
    INT_SETTING("MoneyKill", "moneykill", nMoneyKill, 800, GUARD_SUPER, SPECIAL_NONE),
    INT_SETTING("MoneyTeamKill", "moneyteamkill", nMoneyTeamKill, -4000, GUARD_SUPER, SPECIAL_NONE),
    INT_SETTING("MoneyObjectivePlayerWin", "moneyplayerobjwin", nMoneyPlayerObjWin, 1000, GUARD_SUPER,
                SPECIAL_NONE),
    INT_SETTING("MoneyObjectiveTeamWin", "moneyteamobjwin", nMoneyTeamObjWin, 2250, GUARD_SUPER, SPECIAL_NONE),
    INT_SETTING("MoneyObjectiveTeamLost", "moneyteamobjlost", nMoneyTeamObjLost, 1250, GUARD_SUPER,
                SPECIAL_NONE),
    INT_SETTING("MoneyMissionWin", "moneymissionwin", nMoneyMissionWin, 1250, GUARD_SUPER, SPECIAL_NONE),
    INT_SETTING("MoneyMissionLost", "moneymissionlost", nMoneyMissionLost, 750, GUARD_SUPER, SPECIAL_NONE),
    INT_SETTING("MapMaxRounds", "maprounds", nMapMaxRounds, 0, GUARD_SUPER, SPECIAL_NONE),
    INT_SETTING("MapMaxTime", "maptime", nMapMaxTime, 0, GUARD_SUPER, SPECIAL_NONE),
    INT_SETTING("MapMaxTeamScore", "mapteamscore", nMapMaxTeamScore, 3, GUARD_SUPER, SPECIAL_NONE),
    INT_SETTING("ObjectiveMaxTime", "objtime", nObjTime, 15, GUARD_SUPER, SPECIAL_NONE),
    INT_SETTING("BombTime", "bombtime", nBombTime, 90, GUARD_SUPER, SPECIAL_NONE),
    INT_SETTING("BombReposTime", "bombrepostime", nBombRepostime, 0, GUARD_SUPER, SPECIAL_NONE),
    INT_SETTING("SpawnMaxCost", "spawncost", nSpawnCost, 1000, GUARD_SUPER, SPECIAL_NONE),
    INT_SETTING("SpawnTimeToFree", "spawntimer", nSpawnTimer, 20, GUARD_SUPER, SPECIAL_NONE),
    INT_SETTING("SpawnSafeTime", "spawnsafetimer", nSpawnSafeTimer, 10, GUARD_SUPER, SPECIAL_NONE),
    {"AllowSniperRifles", "allowsniperrifles", KIND_FLAG, GUARD_LOCAL_ONLY, SPECIAL_NONE, 0, &Server.nAllowSniperRifles,
     nullptr, 0, 1, nullptr},
    TEXT_SETTING("PlayerName", "playername", Client.zPlayerName, "Tolve", FLAG_CLIENT | FLAG_ANSWER_GETTER),
    TEXT_SETTING("PlayerPassword", nullptr, Client.zPassword, "", FLAG_CLIENT | FLAG_ANSWER_GETTER | FLAG_SECRET),
    INT_SETTING("SmoothPercent", "smooth", nSmoothPercent, 100, GUARD_SUPER, SPECIAL_NONE),
    INT_SETTING("FillPercent", "fillpercent", nFillPercent, 60, GUARD_SUPER, SPECIAL_NONE),
    INT_SETTING("Choke", "choke", nChoke, 12, GUARD_SUPER, SPECIAL_NONE),
    {"Bandwidth", "bandwidth", KIND_INT, GUARD_SUPER, SPECIAL_BANDWIDTH, FLAG_CLIENT, &Client.nBandwidth, nullptr, 0,
     400, nullptr},
    INT_SETTING("TimeOut", "timeout", nTimeout, 90, GUARD_SUPER, SPECIAL_NONE),
    INT_SETTING("PacketLoss", "ploss", nPacketLoss, 0, GUARD_SUPER, SPECIAL_NONE),
    INT_SETTING("AutoKick", "autokick", nAutoKick, 300, GUARD_SUPER, SPECIAL_NONE),
    INT_SETTING("PingMax", "pingmax", nPingMax, 400, GUARD_SUPER, SPECIAL_NONE),
    INT_SETTING("PlossMax", "plossmax", nPlossMax, 150, GUARD_SUPER, SPECIAL_NONE),
    INT_SETTING("IdleMax", "idlemax", nIdleMax, 3000, GUARD_SUPER, SPECIAL_NONE),
    INT_SETTING("GoutMax", "goutmax", nGoutMax, 45, GUARD_SUPER, SPECIAL_NONE),
    // The two address keys have no menu functions.
    {"Bind", "svbind", KIND_TEXT, GUARD_SUPER, SPECIAL_ADDRESS, FLAG_KEY_ONLY | FLAG_FIELD_LIMIT, nullptr, Server.zBind,
     sizeof Server.zBind, 0, ""},
    {"GsMaster", "gsmaster", KIND_TEXT, GUARD_SUPER, SPECIAL_NONE, FLAG_KEY_ONLY | FLAG_FIELD_LIMIT, nullptr,
     Server.zGsMaster, sizeof Server.zGsMaster, 0, ""},
};
// The number of entries, and the range of valid contexts.
constexpr int32_t SETTING_COUNT = int32_t(sizeof kSettings / sizeof kSettings[0]);

#undef INT_SETTING
#undef FLAG_SETTING
#undef TEXT_SETTING

// The bandwidth classes of the list box and the choke each one sets.
struct BandwidthClass {
    const char* zKey;
    int32_t nBandwidth;
    int32_t nChoke;
};
// Picking a class sets both bandwidth and choke. Reading the class back compares the bandwidth
// alone.
constexpr BandwidthClass kBandwidthClasses[] = {
    {"56K_MODEM", 100, 7}, {"ISDN", 200, 8}, {"ADSL", 500, 16}, {"MORE_THAN_1Mb", 700, 125}};
constexpr const char* kSpectateModeTexts[] = {"None", "Team only", "All"};

// The context is the table index given at registration and is used as it stands.
const Setting& At(ScriptContext context) { return kSettings[context]; }

// Local evaluation is never refused. For example, a remote member without super rights who sets
// maxplayers is refused, and a super one is not.
bool IsRefused(const Setting& s) {
    if (!NetworkCommand_isRemoteEval()) return false;
    if (s.eGuard == GUARD_LOCAL_ONLY) return true;
    return s.eGuard == GUARD_SUPER && !NetworkCommand_isRemoteEvalSuper();
}

// Answers which guard stopped the call, and returns 0.
ScriptValue Refuse(const Setting& s) {
    NetworkCommand_SetEvalResponse(s.eGuard == GUARD_LOCAL_ONLY ? "Local only" : "Not authorized");
    return ScriptValue_Int(0);
}

// A text the file's quoted form and the console words carry unchanged.
bool IsPlainText(const char* text) {
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        if (*p == '"' || *p == '\\' || *p < 0x20 || *p == 0x7f) return false;
    return true;
}

// A decimal integer from the start of the text (blanks and a sign allowed);
// false when the text does not start with one. Out-of-range values saturate.
bool ReadDecimal(const char* text, int32_t* value) {
    errno = 0;
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (end == text) return false;
    *value = n > INT32_MAX ? INT32_MAX : n < INT32_MIN ? INT32_MIN : int32_t(n);
    return true;
}

// The answer a text field gives: secrets stay at home when the asker is
// remote, a player or a remote console (whose answers travel in clear).
void AnswerText(const Setting& s) {
    if ((s.bFlags & FLAG_SECRET) && (NetworkCommand_isRemoteEval() || Consoled_IsEvalProgress()))
        NetworkCommand_SetEvalResponse(s.pzText[0] ? "Password set" : "No password");
    else
        NetworkCommand_SetEvalResponse(s.pzText);
}

// With exactly one argument it checks and stores the text. With any other number of arguments it
// only answers the current value.
ScriptValue SetText(ScriptContext context, ScriptArgs* args) {
    const Setting& s = At(context);
    if (IsRefused(s)) {
        NetworkCommand_SetEvalResponse("Not authorized");
        return ScriptValue_Int(1);
    }
    if (Script_GetNumArguments(args) == 1) {
        char text[512];
        // Texts with a field limit are read with 512 bytes of room, so that an overlong text
        // reaches the length check below and is refused. Other texts are read with only the
        // field's own room.
        const int32_t room = (s.bFlags & FLAG_FIELD_LIMIT) ? int32_t(sizeof text) : s.nTextSize;
        // An unquoted word that names nothing has no text: the old value
        // stays rather than becoming empty (an empty password shuts consoles).
        if (!Script_EvalArgString(args, 0, text, room) || !IsPlainText(text)) {
            NetworkCommand_SetEvalResponse("Invalid characters");
            return ScriptValue_Int(0);
        }
        // nTextSize counts the terminator, so the text may hold at most nTextSize - 1 characters.
        if (int32_t(std::strlen(text)) >= s.nTextSize) {
            NetworkCommand_SetEvalResponse("Value too long");
            return ScriptValue_Int(0);
        }
        uint8_t address[4];
        // An empty bind address is accepted without parsing; any other text must parse as an
        // address.
        if (s.eSpecial == SPECIAL_ADDRESS && text[0] && !Network_ParseAddressText(text, address)) {
            NetworkCommand_SetEvalResponse("Invalid address");
            return ScriptValue_Int(0);
        }
        // Copies the terminator as well.
        std::memcpy(s.pzText, text, std::strlen(text) + 1);
        // Longer names are shortened where they are kept, so that the file
        // and every answer show the same text.
        if (!(s.bFlags & FLAG_FIELD_LIMIT) && int32_t(std::strlen(s.pzText)) > ANSWER_MAX)
            std::memcpy(s.pzText + ANSWER_CUT, "...", 4);
    }
    // Reached on success and also with no argument, so a bare call only reports the value.
    AnswerText(s);
    return ScriptValue_Int(1);
}

// Always puts the value in the input box; it sets the eval answer only for entries flagged
// FLAG_ANSWER_GETTER.
ScriptValue GetText(ScriptContext context, ScriptArgs*) {
    const Setting& s = At(context);
    InputBox_SetString(s.pzText);
    if (s.bFlags & FLAG_ANSWER_GETTER) AnswerText(s);
    return ScriptValue_Int(1);
}

// The long name (isTextForm) reads its argument as text and parses a decimal. The short key
// (isKey) evaluates it as an int. With no argument, or text that is not a number, the current
// value is announced and left unchanged.
ScriptValue SetIntCommon(const Setting& s, ScriptArgs* args, bool isTextForm, bool isKey) {
    if (IsRefused(s)) {
        // A refused bandwidth call returns the current value instead of 0.
        if (s.eSpecial != SPECIAL_BANDWIDTH) return Refuse(s);
        NetworkCommand_SetEvalResponse("Not authorized");
        return ScriptValue_Int(*s.pnValue);
    }
    if (Script_GetNumArguments(args) != 1) return NetworkCommand_AnnounceInt(*s.pnValue);
    int32_t value = 0;
    if (isTextForm) {
        char text[NETWORKCONFIG_TEXT_SIZE];
        if (!Script_EvalArgString(args, 0, text, sizeof text) || !ReadDecimal(text, &value))
            return NetworkCommand_AnnounceInt(*s.pnValue);
    } else {
        value = Script_EvalArgInt(args, 0);
    }
    if (s.eSpecial == SPECIAL_BANDWIDTH) {
        // Bandwidth is clamped to 0..1000 and handed to the net manager before it is stored; for
        // example, 1500 becomes 1000.
        value = value < 0 ? 0 : value > 1000 ? 1000 : value;
        NetManager_SetLocalBandwidth(value);
    }
    *s.pnValue = value;
    ScriptValue answer = NetworkCommand_AnnounceInt(value);
    // Max players is stored first and then lowered to NETWORKCONFIG_MAX_PLAYERS, and that limit
    // becomes the returned value.
    if (s.eSpecial == SPECIAL_MAXPLAYERS && *s.pnValue > NETWORKCONFIG_MAX_PLAYERS) {
        *s.pnValue = NETWORKCONFIG_MAX_PLAYERS;
        answer = ScriptValue_Int(NETWORKCONFIG_MAX_PLAYERS);
    }
    // Only the short key tells the mission that warmup changed; the long setter stores the value
    // without telling it.
    if (s.eSpecial == SPECIAL_WARMUP && isKey) NetMission_WarmupChangedFromCommand();
    return answer;
}

// The long "_Set" name, with its text argument.
ScriptValue SetIntFromText(ScriptContext context, ScriptArgs* args) {
    return SetIntCommon(At(context), args, true, false);
}
// The short key, with its int argument.
ScriptValue SetIntFromInt(ScriptContext context, ScriptArgs* args) {
    return SetIntCommon(At(context), args, false, true);
}

// Puts the value into the input box as decimal text and returns it.
ScriptValue GetInt(ScriptContext context, ScriptArgs*) { return NetworkConfig_FillInputBoxInt(*At(context).pnValue); }

// Refusal is checked first; the store and the bool answer come from the shared body.
ScriptValue SetFlag(ScriptContext context, ScriptArgs* args) {
    const Setting& s = At(context);
    if (IsRefused(s)) return Refuse(s);
    return NetworkConfig_SetBoolFromIntArg(args, s.pnValue);
}

ScriptValue GetFlag(ScriptContext context, ScriptArgs*) {
    const Setting& s = At(context);
    // Only the local-only flag's getter also fills the input box; the other flags just return
    // their value.
    if (s.eGuard == GUARD_LOCAL_ONLY) return NetworkConfig_FillInputBoxInt(*s.pnValue);
    return ScriptValue_Int(*s.pnValue);
}

// ---- List boxes ----

ScriptValue FillSpectateModeListBox(ScriptContext, ScriptArgs*) {
    // The item index doubles as the stored mode: 0 None, 1 Team only, 2 All.
    for (int32_t i = 0; i < 3; ++i) ListBox_AddItem(Config_GetLocalizedString(kSpectateModeTexts[i]), i);
    return ScriptValue_Int(0);
}
ScriptValue SetSpectateModeFromList(ScriptContext, ScriptArgs* args) {
    // The picked index is stored as it comes, without checking it.
    Server.nSpecMode = Script_EvalArgInt(args, 0);
    return ScriptValue_Int(0);
}
ScriptValue GetSpectateModeFromList(ScriptContext, ScriptArgs*) { return ScriptValue_Int(Server.nSpecMode); }

ScriptValue FillBandwidthListBox(ScriptContext, ScriptArgs*) {
    for (int32_t i = 0; i < 4; ++i) ListBox_AddItem(Config_GetLocalizedString(kBandwidthClasses[i].zKey), i);
    return ScriptValue_Int(0);
}
// An index outside 0..3 leaves both settings unchanged.
ScriptValue SetBandwidthFromList(ScriptContext, ScriptArgs* args) {
    const int32_t index = Script_EvalArgInt(args, 0);
    if (index >= 0 && index < 4) {
        Client.nBandwidth = kBandwidthClasses[index].nBandwidth;
        Server.nChoke = kBandwidthClasses[index].nChoke;
    }
    return ScriptValue_Int(0);
}
// Finds the class by exact bandwidth, and answers 0 when none matches; for example, the default
// 400 shows the first class.
ScriptValue GetBandwidthFromList(ScriptContext, ScriptArgs*) {
    for (int32_t i = 0; i < 4; ++i)
        if (kBandwidthClasses[i].nBandwidth == Client.nBandwidth) return ScriptValue_Int(i);
    return ScriptValue_Int(0);
}

// ---- Registration ----

// One registration: the name and, when registering, the function.
using RegisterFn = void (*)(const char* name, ScriptFn fn, ScriptContext context, int32_t nArgs);

// Registers the name with the setting's index as its context and the given argument count.
void DoRegister(const char* name, ScriptFn fn, ScriptContext context, int32_t nArgs) {
    Script_RegisterFunction(name, fn, context, nArgs);
}
void DoRemove(const char* name, ScriptFn, ScriptContext, int32_t) { Symbol_Remove(name); }

// For each entry it visits the long setter (unless key-only), the short key (if any) and the long
// getter (unless key-only or without a getter). It adds three list-box functions after specmode
// and after bandwidth, with context 0, which they ignore. For example, Name gives 3 names,
// RConPass gives 2 and Bind gives 1. The return value is the total count.
int32_t WalkRegistrations(RegisterFn visit) {
    int32_t count = 0;
    char name[128];
    for (int32_t i = 0; i < SETTING_COUNT; ++i) {
        const Setting& s = kSettings[i];
        const char* prefix = (s.bFlags & FLAG_CLIENT) ? "ClientConfig" : "ServerConfig";
        ScriptFn setLong = s.eKind == KIND_TEXT ? SetText : s.eKind == KIND_FLAG ? SetFlag : SetIntFromText;
        ScriptFn setKey = s.eKind == KIND_TEXT ? SetText : s.eKind == KIND_FLAG ? SetFlag : SetIntFromInt;
        ScriptFn get = s.eKind == KIND_TEXT ? GetText : s.eKind == KIND_FLAG ? GetFlag : GetInt;
        if (!(s.bFlags & FLAG_KEY_ONLY)) {
            // The registered name of this one setter carries its old spelling.
            if (std::strcmp(s.zStem, "MapMaxTeamScore") == 0)
                std::snprintf(name, sizeof name, "ServerCongig_Set%s", s.zStem);
            else
                std::snprintf(name, sizeof name, "%s_Set%s", prefix, s.zStem);
            visit(name, setLong, i, 1), ++count;
        }
        if (s.zKey) visit(s.zKey, setKey, i, 1), ++count;
        if (!(s.bFlags & (FLAG_KEY_ONLY | FLAG_NO_GETTER))) {
            // The getter of MapMaxTeamScore keeps the usual prefix; only its setter's name
            // differs.
            std::snprintf(name, sizeof name, "%s_Get%s", prefix, s.zStem);
            visit(name, get, i, 0), ++count;
        }
        if (s.eSpecial == SPECIAL_SPECMODE) {
            visit("ServerConfig_FillSpectateModeListBox", FillSpectateModeListBox, 0, 0);
            visit("ServerConfig_SetSpectateModeFromList", SetSpectateModeFromList, 0, 1);
            // Registered exactly as spelt here, so scripts and name matching must use this
            // spelling.
            visit("ServerConfig_GetSpecateModeFromList", GetSpectateModeFromList, 0, 0);
            count += 3;
        }
        if (s.eSpecial == SPECIAL_BANDWIDTH) {
            visit("ClientConfig_FillBandwidthListBox", FillBandwidthListBox, 0, 0);
            visit("ClientConfig_SetBandwidthFromList", SetBandwidthFromList, 0, 1);
            visit("ClientConfig_GetBandwidthFromList", GetBandwidthFromList, 0, 0);
            count += 3;
        }
    }
    return count;
}

// A linear search by short key that returns null for an unknown key. The file writers use it.
const Setting* FindKey(const char* key) {
    for (const Setting& s : kSettings)
        if (s.zKey && std::strcmp(s.zKey, key) == 0) return &s;
    return nullptr;
}

// State shared with MatchName, because RegisterFn passes no pointer of its own.
const char* s_zMatchName = nullptr;
int32_t s_isMatch = 0;
// Sets the flag and never clears it, so one match anywhere in the walk sticks.
void MatchName(const char* name, ScriptFn, ScriptContext, int32_t) {
    if (std::strcmp(name, s_zMatchName) == 0) s_isMatch = 1;
}

// ---- File ----

enum LineKind : uint8_t { LINE_COMMENT, LINE_INT, LINE_TEXT, LINE_MAPS, LINE_MAP_NAMES };
// One line of the saved file: a comment, a setting by its short key, or one of the two map lists.
struct FileLine {
    LineKind eKind;
    const char* zText;  // the comment, or the key
};

// The saved file is written in exactly this order. A key missing from kSettings is written as 0 or
// "", and a setting with no line here, such as the player password, is never saved.
const FileLine kFileLines[] = {
    {LINE_COMMENT, "  VAQ2 NETWORK CONFIG FILE"},
    {LINE_COMMENT, ""},
    {LINE_COMMENT, ""},
    {LINE_COMMENT, " Some settings are commented in this file; the server writes it when it stops."},
    {LINE_COMMENT, " On the remote console, 'sv help' lists the forms and the remote commands."},
    {LINE_COMMENT, ""},
    {LINE_COMMENT, " If you have messed up this config file, delete it, and "},
    {LINE_COMMENT, " a new config file with default settings will be written when the server stops."},
    {LINE_COMMENT, ""},
    {LINE_COMMENT, " Any line in this file starting with a '/' is a comment and won't affect the configuration."},
    {LINE_COMMENT, " The server name (if you run any)"},
    {LINE_TEXT, "svname"},
    {LINE_COMMENT, ""},
    {LINE_COMMENT, " Password needed to connect to your server (if any). Set to \"\" to disable"},
    {LINE_TEXT, "svpassword"},
    {LINE_COMMENT, ""},
    {LINE_COMMENT, " Password of the remote console and of super user rights (sv rcon). CHANGE THE DEFAULT!"},
    {LINE_TEXT, "rconpass"},
    {LINE_COMMENT, ""},
    {LINE_COMMENT, " The game port of your server, unless the Port<n> option gives another;"},
    {LINE_COMMENT, " the ASE query port is this port + 123. Configure any firewalls et.c. accordingly."},
    {LINE_INT, "svport"},
    {LINE_COMMENT, ""},
    {LINE_COMMENT, " Not used by this server: it binds the address of svbind below, or of the"},
    {LINE_COMMENT, " Bind<address> option, and every interface when neither gives one."},
    {LINE_INT, "svinterface"},
    {LINE_COMMENT, ""},
    {LINE_COMMENT, " Your client will use this local port. Configure any firewalls et.c. accordingly."},
    {LINE_INT, "clport"},
    {LINE_COMMENT, ""},
    {LINE_INT, "maxplayers"},
    {LINE_INT, "specmode"},
    {LINE_INT, "teamdamage"},
    {LINE_INT, "autobalance"},
    {LINE_INT, "warmup"},
    {LINE_INT, "public"},
    {LINE_COMMENT, ""},
    {LINE_COMMENT, " Below are the maps currently in your active map cycle."},
    {LINE_COMMENT, " Enable a map with the command 'lo activatemap <mapID>'"},
    {LINE_COMMENT, " where <mapID> is the identification number for the map."},
    {LINE_COMMENT, " The multiplayer maps of this server and their IDs:"},
    {LINE_COMMENT, ""},
    {LINE_MAP_NAMES, nullptr},
    {LINE_COMMENT, ""},
    {LINE_MAPS, "activatemap"},
    {LINE_COMMENT, ""},
    {LINE_INT, "moneystart"},
    {LINE_INT, "moneycap"},
    {LINE_INT, "moneykill"},
    {LINE_INT, "moneyteamkill"},
    {LINE_INT, "moneyplayerobjwin"},
    {LINE_INT, "moneyteamobjwin"},
    {LINE_INT, "moneyteamobjlost"},
    {LINE_INT, "moneymissionwin"},
    {LINE_INT, "moneymissionlost"},
    {LINE_COMMENT, ""},
    {LINE_COMMENT, " Number of map rounds to be played before map change."},
    {LINE_COMMENT, " Set to 0 to disable the round limit."},
    {LINE_INT, "maprounds"},
    {LINE_COMMENT, ""},
    {LINE_COMMENT, " Time in minutes to play map before map change."},
    {LINE_COMMENT, " Set to 0 to disable the timer."},
    {LINE_INT, "maptime"},
    {LINE_COMMENT, ""},
    {LINE_COMMENT, " Change map when a team has this many points."},
    {LINE_COMMENT, " Set to 0 to disable the score limit."},
    {LINE_INT, "mapteamscore"},
    {LINE_COMMENT, ""},
    {LINE_INT, "objtime"},
    {LINE_INT, "bombtime"},
    {LINE_INT, "spawncost"},
    {LINE_INT, "spawntimer"},
    {LINE_INT, "spawnsafetimer"},
    {LINE_INT, "allowsniperrifles"},
    {LINE_INT, "smooth"},
    {LINE_COMMENT, ""},
    {LINE_COMMENT, " The following three settings control the bandwidth"},
    {LINE_COMMENT, " usage of a server. It is very important to tune these"},
    {LINE_COMMENT, " values!"},
    {LINE_COMMENT, ""},
    {LINE_INT, "bandwidth"},
    {LINE_INT, "choke"},
    {LINE_INT, "fillpercent"},
    {LINE_COMMENT, ""},
    {LINE_INT, "timeout"},
    {LINE_INT, "autokick"},
    {LINE_INT, "ploss"},
    {LINE_TEXT, "playername"},
    {LINE_INT, "bombrepostime"},
    {LINE_INT, "forcefirstspec"},
    {LINE_INT, "pingmax"},
    {LINE_INT, "plossmax"},
    {LINE_INT, "idlemax"},
    {LINE_INT, "goutmax"},
    {LINE_TEXT, "svbind"},
    {LINE_TEXT, "gsmaster"},
};

// Set by any failed WriteLine; Save clears it before writing.
int32_t s_isWriteFailed = 0;

void WriteLine(File* file, const char* format, ...) LDEBUG_PRINTF(2, 3);
void WriteLine(File* file, const char* format, ...) {
    va_list args;
    va_start(args, format);
    if (File_vprintf(file, format, args) < 0) s_isWriteFailed = 1;
    va_end(args);
}

// Reads the whole file and splits it at '\n'. A carriage return stays at the end of the line, and
// characters beyond NETWORKCONFIG_LINE_SIZE - 1 are dropped. A file that cannot be loaded changes
// nothing.
void Apply(const char* path) {
    int32_t size = 0;
    char* data = static_cast<char*>(File_Load(path, &size));
    if (!data) return;
    char line[NETWORKCONFIG_LINE_SIZE];
    int32_t at = 0;
    while (at < size) {
        int32_t length = 0;
        while (at < size && data[at] != '\n') {
            if (length < NETWORKCONFIG_LINE_SIZE - 1) line[length++] = data[at];
            ++at;
        }
        // When the last line has no line feed, at passes size and the loop ends.
        ++at;  // the line feed
        line[length] = 0;
        // Blank lines and the "//" comment lines that Save writes are skipped; every other line
        // runs like a typed "lo" command.
        if (line[0] == 0 || line[0] == '/') continue;
        NetworkCommand_ParseEvalCommandLine(line);
    }
    File_Flush(data);
}

}  // namespace

void NetworkConfig_Open() {
    const int32_t count = WalkRegistrations(DoRegister);
    // A count that differs from the expected constant stops the program, so a table edit must
    // update NETWORKCONFIG_REGISTRATIONS as well.
    if (count != NETWORKCONFIG_REGISTRATIONS) LDebug_Fatal("NetworkConfig_Open: %d registrations", count);
}

// Walks the same table, so it removes exactly the names Open registered.
void NetworkConfig_Close() { WalkRegistrations(DoRemove); }

// Reports whether the name is one that the walk produces, list-box functions included; a null name
// gives 0.
int32_t NetworkConfig_IsSettingFunction(const char* name) {
    if (!name) return 0;
    s_zMatchName = name;
    s_isMatch = 0;
    WalkRegistrations(MatchName);
    return s_isMatch;
}

int32_t ServerConfig_GetPlayerLimit() {
    const int32_t n = Server.nMaxPlayers;
    // Clamps to 1..NETWORKCONFIG_MAX_PLAYERS; for example, 0 gives 1.
    return n < 1 ? 1 : n > NETWORKCONFIG_MAX_PLAYERS ? NETWORKCONFIG_MAX_PLAYERS : n;
}

namespace {
// snprintf keeps each default within its field. The four distance fields are not in the table, so
// no script function or file line sets them here.
void ApplyDefaults(int32_t port) {
    for (const Setting& s : kSettings) {
        if (s.eKind == KIND_TEXT)
            std::snprintf(s.pzText, size_t(s.nTextSize), "%s", s.zDefault);
        else
            *s.pnValue = s.nDefault;
    }
    // A port below 1 falls back to 26001.
    Server.nPort = port >= 1 ? port : DEFAULT_SERVER_PORT;
    Server.nUpdateNearDistance = 20;
    Server.nUpdateFarDistance = 100;
    Server.nWeaponNearDistance = 20;
    Server.nWeaponFarDistance = 100;
}

// The records hold their defaults before any start-up step runs.
[[maybe_unused]] const int32_t s_isDefaulted = (ApplyDefaults(DEFAULT_SERVER_PORT), 1);
}  // namespace

// Same as the start-up defaults, but with the application's port.
void NetworkConfig_DefaultOptions() { ApplyDefaults(AppContext_GetPort()); }

// Prefers the SESSION: copy when it exists and otherwise uses LOCAL:; a null name counts as empty
// and the name is cut at 260 characters.
void NetworkConfig_Load(const char* name) {
    char path[FILE_MAX_PATH + 16];
    std::snprintf(path, sizeof path, "SESSION:%.260s", name ? name : "");
    if (!File_Exists(path)) std::snprintf(path, sizeof path, "LOCAL:%.260s", name ? name : "");
    // Defaults go first, so a setting missing from the file returns to its default rather than
    // keeping its old value.
    NetworkConfig_DefaultOptions();
    Apply(path);
}

void NetworkConfig_LoadConfig() { NetworkConfig_Load(AppContext_GetConfigFile()); }

// The "//" prefix is what Apply skips when reading.
void NetworkConfig_WriteComment(File* file, const char* text) { WriteLine(file, "//%s\r\n", text ? text : ""); }

void NetworkConfig_WriteInt(File* file, const char* key) {
    const Setting* s = FindKey(key);
    // The same "lo key value" form that Apply runs back in; a text key or an unknown key writes 0.
    WriteLine(file, "lo %s %d\r\n", key, s && s->pnValue ? *s->pnValue : 0);
}

void NetworkConfig_WriteString(File* file, const char* key) {
    const Setting* s = FindKey(key);
    // Quotes stay balanced because SetText refuses quotes and backslashes in stored texts.
    WriteLine(file, "lo %s(\"%s\");\r\n", key, s && s->pzText ? s->pzText : "");
}

void NetworkConfig_WriteFloat(File* file, const char* key) {
    const Setting* s = FindKey(key);
    // Writes the int field with %f.
    WriteLine(file, "lo %s %f\r\n", key, s && s->pnValue ? double(*s->pnValue) : 0.0);
}

int32_t NetworkConfig_Save(const char* name) {
    char path[FILE_MAX_PATH + 16];
    char temporary[FILE_MAX_PATH + 32];
    // Fails when the name is empty, or when either path would be cut short, which snprintf shows
    // by returning at least the buffer size.
    if (!name || !name[0] || std::snprintf(path, sizeof path, "SESSION:%s", name) >= int(sizeof path) ||
        std::snprintf(temporary, sizeof temporary, "%s.tmp", path) >= int(sizeof temporary)) {
        LDebug_Warning("Could not create config file %s.", name ? name : "");
        return 0;
    }
    // The file holds the passwords: created for the owner alone.
    File_Remove(temporary);
    const mode_t mask = umask(077);
    File* file = File_New(temporary, "w");
    umask(mask);
    if (!file) {
        LDebug_Warning("Could not create config file %s.", name);
        return 0;
    }
    s_isWriteFailed = 0;
    for (const FileLine& line : kFileLines) {
        switch (line.eKind) {
            case LINE_COMMENT: NetworkConfig_WriteComment(file, line.zText); break;
            case LINE_INT: NetworkConfig_WriteInt(file, line.zText); break;
            case LINE_TEXT: NetworkConfig_WriteString(file, line.zText); break;
            case LINE_MAPS: NetManager_WriteActiveMaps(file, line.zText); break;
            case LINE_MAP_NAMES: NetManager_WriteMapNames(file); break;
        }
    }
    // Flushes and then checks the error state, so a failure that only shows at flush time is still
    // caught.
    if (File_Sync(file, FILE_SYNC_FLUSH) < 0 || File_GetError(file)) s_isWriteFailed = 1;
    File_Delete(file);
    // Writing goes to the temporary name and is renamed only on success, so any failure leaves the
    // previous file untouched.
    if (s_isWriteFailed || File_Rename(temporary, path) != 0) {
        File_Remove(temporary);
        LDebug_Warning("Could not create config file %s.", name);
        return 0;
    }
    return 1;
}

void NetworkConfig_SaveConfig() { NetworkConfig_Save(AppContext_GetConfigFile()); }

// ---- Shared bodies ----

ScriptValue NetworkConfig_SetIntFromStringArg(ScriptArgs* args, int32_t* setting) {
    // Anything but exactly one decimal argument leaves the setting as it was; either way the
    // current value is announced.
    if (Script_GetNumArguments(args) == 1) {
        char text[NETWORKCONFIG_TEXT_SIZE];
        int32_t value = 0;
        if (Script_EvalArgString(args, 0, text, sizeof text) && ReadDecimal(text, &value)) *setting = value;
    }
    return NetworkCommand_AnnounceInt(*setting);
}

ScriptValue NetworkConfig_SetIntFromIntArg(ScriptArgs* args, int32_t* setting) {
    // With no argument it only announces the current value.
    if (Script_GetNumArguments(args) == 1) *setting = Script_EvalArgInt(args, 0);
    return NetworkCommand_AnnounceInt(*setting);
}

ScriptValue NetworkConfig_SetBoolFromIntArg(ScriptArgs* args, int32_t* flag) {
    // Keeps the low byte as a signed byte: 256 stores 0 (false), 255 stores -1 (true) and 1 stores
    // 1.
    if (Script_GetNumArguments(args) == 1) *flag = int8_t(uint8_t(Script_EvalArgInt(args, 0) & 0xff));
    return NetworkCommand_AnnounceBool(*flag != 0);
}

ScriptValue NetworkConfig_FillInputBoxInt(int32_t value) {
    // 16 bytes hold any int32, since "-2147483648" is 11 characters.
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    InputBox_SetString(text);
    return ScriptValue_Int(value);
}

ScriptValue NetworkConfig_SetFloatFromFloatArg(ScriptArgs* args, float* setting) {
    // The argument is narrowed to float before it is stored and announced.
    if (Script_GetNumArguments(args) == 1) *setting = float(Script_EvalArgFloat(args, 0));
    return NetworkCommand_AnnounceFloat(*setting);
}
