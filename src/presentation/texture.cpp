#include "presentation/texture.h"

#include "presentation/pc_offscreenbuffer.h"
#include "presentation/rendermode.h"

namespace {

constexpr const char* Texture_azMethodName[] = {
    "AllocTexture", "DeAllocTexture", "DownloadTexture", "BeginTextureList", "EndTextureList", "GetTMUs",
    "SetActiveTMU", "GetActiveTMU",   "RefreshTexture",  "ReloadTexture",    "SetLOD"};
constexpr int32_t TEXTURE_METHODS = sizeof Texture_azMethodName / sizeof Texture_azMethodName[0];
constexpr int32_t TEXTURE_ALLOC = 0;
constexpr int32_t TEXTURE_DEALLOC = 1;
constexpr int32_t TEXTURE_DOWNLOAD = 2;
constexpr int32_t TEXTURE_SET_LOD = TEXTURE_METHODS - 1;
int32_t Texture_aeMethod[TEXTURE_METHODS] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

}  // namespace

// Creates the texture method ids and fills the back end's slots. STAND-IN: the
// texture layer adds the rest of its set-up here.
void Texture_Open() {
    RenderMode_NewMethods(Texture_azMethodName, Texture_aeMethod);
    Texture_HardwareOpen();
}
// STAND-IN: the texture layer adds the rest of its shut-down here.
void Texture_Close() {
    Texture_HardwareClose();
    RenderMode_DeleteMethods(Texture_aeMethod);
}

int32_t Texture_GetAllocTextureMethod() { return Texture_aeMethod[TEXTURE_ALLOC]; }
int32_t Texture_GetDeAllocTextureMethod() { return Texture_aeMethod[TEXTURE_DEALLOC]; }
int32_t Texture_GetDownloadTextureMethod() { return Texture_aeMethod[TEXTURE_DOWNLOAD]; }
int32_t Texture_GetSetLODMethod() { return Texture_aeMethod[TEXTURE_SET_LOD]; }

// STAND-IN: the module's own behaviour replaces these neutral answers.
Texture* Texture_Load(Texture* /*texture*/, void* /*palette*/, const char* /*path*/) { return nullptr; }
void Texture_Free(Texture* /*texture*/) {}
Texture* Texture_AllocAndDownload(Texture* texture, void* /*palette*/, int32_t /*bytesPerRow*/, int32_t /*width*/,
                                  int32_t /*height*/, int32_t /*format*/, int32_t /*flags*/, int32_t /*reserved*/,
                                  const void* /*pixels*/) {
    return texture;
}
void Texture_EnableTextureCompression(int32_t /*flag*/) {}
QSprite* QSprite_Load(QSprite* /*sprite*/, const char* /*path*/) { return nullptr; }
void QSprite_DeAlloc(QSprite* /*sprite*/) {}
