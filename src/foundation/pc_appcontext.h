// The process settings record: filled by main from its defaults and the command
// line, read by every module through the accessors below.
#pragma once
#include <cstdint>

constexpr int32_t APPCONTEXT_SESSIONDIR_SIZE = 260;
constexpr int32_t APPCONTEXT_COUNTRY_SIZE = 256;
constexpr int32_t APPCONTEXT_IP_SIZE = 16;
constexpr int32_t APPCONTEXT_PLAYER_SIZE = 64;
constexpr int32_t APPCONTEXT_PASSWORD_SIZE = 64;
constexpr int32_t APPCONTEXT_CONFIGFILE_SIZE = 64;

// Called by AppContext_SetActive with the new active flag and the stored context.
using AppContext_ActivatedFn = void (*)(int32_t isActive, void* context);

void AppContext_Open();
void AppContext_Close();

// Text pointers are stored as given: the caller keeps the text alive.
void AppContext_SetCmdLine(const char* line);
const char* AppContext_GetCmdLine();
void AppContext_SetFileConfig(const char* name);
const char* AppContext_GetFileConfig();
// Builds "LOCAL:" + dir (+ "/" unless it already ends in "/", "\\" or ":").
void AppContext_SetSessionDir(const char* dir);
const char* AppContext_GetSessionDir();
void AppContext_SetName(const char* name);
const char* AppContext_GetName();
void AppContext_SetRenderMode(void* renderMode);
void* AppContext_GetRenderMode();

void AppContext_SetUseWinMessageInput(int32_t flag);
int32_t AppContext_IsUseWinMessageInput();
void AppContext_SetLightmapsUsed(int32_t flag);
void AppContext_SetLightmapsDisabled(int32_t flag);
// Used and not disabled.
int32_t AppContext_IsLightmapsUsed();
void AppContext_SetTerrainLightmapsUsed(int32_t flag);
void AppContext_SetTerrainLightmapsDisabled(int32_t flag);
int32_t AppContext_IsTerrainLightmapsUsed();
void AppContext_SetUseQVMState(int32_t flag);
int32_t AppContext_IsQVMUsed();
void AppContext_SetUseQVMOnly(int32_t flag);
int32_t AppContext_IsQVMOnly();
void AppContext_SetDebugtextState(int32_t flag);
int32_t AppContext_IsDebugtext();
void AppContext_SetDebugged(int32_t flag);
int32_t AppContext_IsDebugged();
// Stores the flag and calls the activation callback, when one is set.
void AppContext_SetActive(int32_t flag);
int32_t AppContext_IsActive();
void AppContext_SetFullscreen(int32_t flag);
int32_t AppContext_IsFullscreen();
void AppContext_SetEditorState(int32_t state);
int32_t AppContext_GetEditorState();
void AppContext_SetMainMenuState(int32_t state);
int32_t AppContext_GetMainMenuState();
void AppContext_SetDraw(int32_t flag);
int32_t AppContext_IsDraw();
void AppContext_SetFPSLock(int32_t flag);
int32_t AppContext_IsFPSLock();
void AppContext_SetServerState(int32_t flag);
int32_t AppContext_GetServerState();
// A non-zero state also turns drawing off.
void AppContext_SetServerDedicatedState(int32_t flag);
int32_t AppContext_GetServerDedicatedState();
void AppContext_SetTerrainZBias(int32_t bias);
int32_t AppContext_GetTerrainZBias();
void AppContext_SetFrequency(int32_t frequency);
int32_t AppContext_GetFrequency();
void AppContext_SetTrackNum(int32_t track);
int32_t AppContext_GetTrackNum();
void AppContext_SetActivatedDeactivateCallback(AppContext_ActivatedFn fn, void* context);

const char* AppContext_GetCountry();
int32_t AppContext_IsCountryUSA();
// The text setters copy into fixed fields, cutting what does not fit.
void AppContext_SetIP(const char* ip);
const char* AppContext_GetIP();
// The local IPv4 address the game socket binds ("Bind"); empty: the server
// configuration decides, and all interfaces when it names none.
void AppContext_SetBind(const char* ip);
const char* AppContext_GetBind();
void AppContext_SetPlayer(const char* name);
const char* AppContext_GetPlayer();
void AppContext_SetPassword(const char* password);
const char* AppContext_GetPassword();
void AppContext_SetConfigFile(const char* name);
const char* AppContext_GetConfigFile();
void AppContext_SetPort(int32_t port);
int32_t AppContext_GetPort();

// A port of at least 1 and an IP address were given: join that server.
int32_t AppContext_IsClientCmdJoin();
