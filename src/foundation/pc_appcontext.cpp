/*
 * Holds the process-wide application settings in one file-scope record, reached through setters
 * and getters. Text given to AppContext_SetCmdLine, SetFileConfig and SetName is kept by pointer,
 * so the caller's string must outlive its use. IP, bind, player, password and config-file text is
 * copied into fixed arrays instead. Some setters do more than store: several flags keep only their
 * low byte, lightmap queries combine a used flag and a disabled flag, a dedicated server turns
 * drawing off, and SetActive calls the registered callback. Open and Close clear only that
 * callback.
 */
#include "foundation/pc_appcontext.h"

#include <cstddef>
#include <cstring>

namespace {

// Defaults: every text pointer is the empty literal, numbers, flags and pointers are zero, and
// arrays hold an empty string, so every getter has a valid result before any setter runs.
struct AppContextRecord {
    const char* zCmdLine = "";
    const char* zFileConfig = "";
    const char* zSessionDir = "";
    const char* zName = "";
    void* ptRenderMode = nullptr;
    int32_t isUseWinMessageInput = 0;
    int32_t isLightmapsUsed = 0;
    int32_t isLightmapsDisabled = 0;
    int32_t isTerrainLightmapsUsed = 0;
    int32_t isTerrainLightmapsDisabled = 0;
    int32_t isQVMUsed = 0;
    int32_t isQVMOnly = 0;
    int32_t isDebugtext = 0;
    int32_t isDebugged = 0;
    int32_t isActive = 0;
    int32_t isFullscreen = 0;
    int32_t nEditorState = 0;
    int32_t nMainMenuState = 0;
    int32_t isNoDraw = 0;
    int32_t isFPSLock = 0;
    int32_t isServer = 0;
    int32_t isServerDedicated = 0;
    int32_t nTerrainZBias = 0;
    int32_t nFrequency = 0;
    int32_t nTrackNum = 0;
    AppContext_ActivatedFn pfActivated = nullptr;
    void* ptActivatedContext = nullptr;
    char zCountry[APPCONTEXT_COUNTRY_SIZE] = {};
    char zIP[APPCONTEXT_IP_SIZE] = {};
    char zBind[APPCONTEXT_IP_SIZE] = {};
    char zPlayer[APPCONTEXT_PLAYER_SIZE] = {};
    char zPassword[APPCONTEXT_PASSWORD_SIZE] = {};
    char zConfigFile[APPCONTEXT_CONFIGFILE_SIZE] = {};
    int32_t nPort = 0;
};

AppContextRecord AppContext_tAppContext;
// Backing store for the session directory. Each AppContext_SetSessionDir call rewrites it, so a
// pointer obtained earlier from AppContext_GetSessionDir sees the new text.
char AppContext_zSessionDirBuf[APPCONTEXT_SESSIONDIR_SIZE];

// Byte flags keep only the low byte, read back sign-extended.
inline int32_t LowByte(int32_t flag) { return static_cast<int8_t>(flag); }

// Copies text into a fixed field, cutting it so the terminator always fits.
template <size_t N>
void CopyField(char (&field)[N], const char* text) {
    if (!text) text = "";
    // For a field of N bytes, a longer text keeps its first N-1 characters, and null becomes
    // empty.
    size_t n = strnlen(text, N - 1);
    std::memcpy(field, text, n);
    field[n] = 0;
}

// Null is replaced by an empty literal, so the text getters never return null.
inline const char* OrEmpty(const char* text) { return text ? text : ""; }

}  // namespace

void AppContext_Open() {
    AppContext_tAppContext.pfActivated = nullptr;
    AppContext_tAppContext.ptActivatedContext = nullptr;
}

void AppContext_Close() {
    AppContext_tAppContext.pfActivated = nullptr;
    AppContext_tAppContext.ptActivatedContext = nullptr;
}

void AppContext_SetCmdLine(const char* line) { AppContext_tAppContext.zCmdLine = OrEmpty(line); }
const char* AppContext_GetCmdLine() { return AppContext_tAppContext.zCmdLine; }
void AppContext_SetFileConfig(const char* name) { AppContext_tAppContext.zFileConfig = OrEmpty(name); }
const char* AppContext_GetFileConfig() { return AppContext_tAppContext.zFileConfig; }

void AppContext_SetSessionDir(const char* dir) {
    static constexpr char kPrefix[] = "LOCAL:";
    constexpr size_t kPrefixLen = sizeof(kPrefix) - 1;
    char* buf = AppContext_zSessionDirBuf;
    std::memcpy(buf, kPrefix, kPrefixLen);
    // Room for the value, a closing "/" and the terminator.
    size_t n = strnlen(OrEmpty(dir), sizeof(AppContext_zSessionDirBuf) - kPrefixLen - 2);
    std::memcpy(buf + kPrefixLen, OrEmpty(dir), n);
    size_t len = kPrefixLen + n;
    // len is at least the prefix length, so buf[len - 1] is always inside the buffer.
    char last = buf[len - 1];
    if (last != '/' && last != '\\' && last != ':') buf[len++] = '/';
    buf[len] = 0;
    AppContext_tAppContext.zSessionDir = buf;
}

const char* AppContext_GetSessionDir() { return AppContext_tAppContext.zSessionDir; }
void AppContext_SetName(const char* name) { AppContext_tAppContext.zName = OrEmpty(name); }
const char* AppContext_GetName() { return AppContext_tAppContext.zName; }
void AppContext_SetRenderMode(void* renderMode) { AppContext_tAppContext.ptRenderMode = renderMode; }
void* AppContext_GetRenderMode() { return AppContext_tAppContext.ptRenderMode; }

void AppContext_SetUseWinMessageInput(int32_t flag) { AppContext_tAppContext.isUseWinMessageInput = flag; }
int32_t AppContext_IsUseWinMessageInput() { return AppContext_tAppContext.isUseWinMessageInput; }
void AppContext_SetLightmapsUsed(int32_t flag) { AppContext_tAppContext.isLightmapsUsed = flag; }
void AppContext_SetLightmapsDisabled(int32_t flag) { AppContext_tAppContext.isLightmapsDisabled = flag; }
int32_t AppContext_IsLightmapsUsed() {
    // Lightmaps count as used only when switched on and not disabled; the result is 0 or 1
    // whatever values were stored.
    return AppContext_tAppContext.isLightmapsUsed && !AppContext_tAppContext.isLightmapsDisabled;
}
void AppContext_SetTerrainLightmapsUsed(int32_t flag) { AppContext_tAppContext.isTerrainLightmapsUsed = flag; }
void AppContext_SetTerrainLightmapsDisabled(int32_t flag) {
    AppContext_tAppContext.isTerrainLightmapsDisabled = flag;
}
int32_t AppContext_IsTerrainLightmapsUsed() {
    return AppContext_tAppContext.isTerrainLightmapsUsed && !AppContext_tAppContext.isTerrainLightmapsDisabled;
}
// Through LowByte, 256 is stored as 0 and reads as false, and 0x180 reads back as -128;
// SetUseQVMOnly below stores its value whole.
void AppContext_SetUseQVMState(int32_t flag) { AppContext_tAppContext.isQVMUsed = LowByte(flag); }
int32_t AppContext_IsQVMUsed() { return AppContext_tAppContext.isQVMUsed; }
void AppContext_SetUseQVMOnly(int32_t flag) { AppContext_tAppContext.isQVMOnly = flag; }
int32_t AppContext_IsQVMOnly() { return AppContext_tAppContext.isQVMOnly; }
void AppContext_SetDebugtextState(int32_t flag) { AppContext_tAppContext.isDebugtext = LowByte(flag); }
int32_t AppContext_IsDebugtext() { return AppContext_tAppContext.isDebugtext; }
void AppContext_SetDebugged(int32_t flag) { AppContext_tAppContext.isDebugged = LowByte(flag); }
int32_t AppContext_IsDebugged() { return AppContext_tAppContext.isDebugged; }

void AppContext_SetActive(int32_t flag) {
    AppContext_tAppContext.isActive = LowByte(flag);
    // The callback receives the stored, truncated flag together with the context given at
    // registration. It is skipped when none is set, as after Open or Close.
    if (AppContext_tAppContext.pfActivated)
        AppContext_tAppContext.pfActivated(AppContext_tAppContext.isActive, AppContext_tAppContext.ptActivatedContext);
}

int32_t AppContext_IsActive() { return AppContext_tAppContext.isActive; }
void AppContext_SetFullscreen(int32_t flag) { AppContext_tAppContext.isFullscreen = LowByte(flag); }
int32_t AppContext_IsFullscreen() { return AppContext_tAppContext.isFullscreen; }
void AppContext_SetEditorState(int32_t state) { AppContext_tAppContext.nEditorState = state; }
int32_t AppContext_GetEditorState() { return AppContext_tAppContext.nEditorState; }
void AppContext_SetMainMenuState(int32_t state) { AppContext_tAppContext.nMainMenuState = state; }
int32_t AppContext_GetMainMenuState() { return AppContext_tAppContext.nMainMenuState; }
// Stored inverted so that the zero default means drawing is on.
void AppContext_SetDraw(int32_t flag) { AppContext_tAppContext.isNoDraw = !flag; }
int32_t AppContext_IsDraw() { return !AppContext_tAppContext.isNoDraw; }
void AppContext_SetFPSLock(int32_t flag) { AppContext_tAppContext.isFPSLock = LowByte(flag); }
int32_t AppContext_IsFPSLock() { return AppContext_tAppContext.isFPSLock; }
void AppContext_SetServerState(int32_t flag) { AppContext_tAppContext.isServer = flag; }
int32_t AppContext_GetServerState() { return AppContext_tAppContext.isServer; }

void AppContext_SetServerDedicatedState(int32_t flag) {
    AppContext_tAppContext.isServerDedicated = flag;
    // Clearing the dedicated state later leaves drawing off; only AppContext_SetDraw turns it back
    // on.
    if (flag) AppContext_SetDraw(0);
}

int32_t AppContext_GetServerDedicatedState() { return AppContext_tAppContext.isServerDedicated; }
void AppContext_SetTerrainZBias(int32_t bias) { AppContext_tAppContext.nTerrainZBias = bias; }
int32_t AppContext_GetTerrainZBias() { return AppContext_tAppContext.nTerrainZBias; }
void AppContext_SetFrequency(int32_t frequency) { AppContext_tAppContext.nFrequency = frequency; }
int32_t AppContext_GetFrequency() { return AppContext_tAppContext.nFrequency; }
void AppContext_SetTrackNum(int32_t track) { AppContext_tAppContext.nTrackNum = track; }
int32_t AppContext_GetTrackNum() { return AppContext_tAppContext.nTrackNum; }

// One callback at a time: a new registration replaces both the old function and its context.
void AppContext_SetActivatedDeactivateCallback(AppContext_ActivatedFn fn, void* context) {
    AppContext_tAppContext.pfActivated = fn;
    AppContext_tAppContext.ptActivatedContext = context;
}

// zCountry is in this file's anonymous namespace and nothing here writes it, so it keeps its
// default empty string.
const char* AppContext_GetCountry() { return AppContext_tAppContext.zCountry; }
int32_t AppContext_IsCountryUSA() { return 0; }
void AppContext_SetIP(const char* ip) { CopyField(AppContext_tAppContext.zIP, ip); }
const char* AppContext_GetIP() { return AppContext_tAppContext.zIP; }
void AppContext_SetBind(const char* ip) { CopyField(AppContext_tAppContext.zBind, ip); }
const char* AppContext_GetBind() { return AppContext_tAppContext.zBind; }
void AppContext_SetPlayer(const char* name) { CopyField(AppContext_tAppContext.zPlayer, name); }
const char* AppContext_GetPlayer() { return AppContext_tAppContext.zPlayer; }
void AppContext_SetPassword(const char* password) { CopyField(AppContext_tAppContext.zPassword, password); }
const char* AppContext_GetPassword() { return AppContext_tAppContext.zPassword; }
void AppContext_SetConfigFile(const char* name) { CopyField(AppContext_tAppContext.zConfigFile, name); }
const char* AppContext_GetConfigFile() { return AppContext_tAppContext.zConfigFile; }
void AppContext_SetPort(int32_t port) { AppContext_tAppContext.nPort = port; }
int32_t AppContext_GetPort() { return AppContext_tAppContext.nPort; }

int32_t AppContext_IsClientCmdJoin() {
    // A join needs both a port of 1 or more and a non-empty IP; for example, port 0, or an IP
    // never set, gives 0.
    return AppContext_tAppContext.nPort >= 1 && AppContext_tAppContext.zIP[0] != 0;
}
