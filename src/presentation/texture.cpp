#include "presentation/texture.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Texture_Open() {}
void Texture_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
Texture* Texture_Load(Texture* /*texture*/, void* /*palette*/, const char* /*path*/) { return nullptr; }
void Texture_Free(Texture* /*texture*/) {}
Texture* Texture_AllocAndDownload(Texture* texture, void* /*palette*/, int32_t /*bytesPerRow*/, int32_t /*width*/,
                                  int32_t /*height*/, int32_t /*format*/, int32_t /*flags*/, int32_t /*reserved*/,
                                  const void* /*pixels*/) {
    return texture;
}
void Texture_EnableTextureCompression(int32_t /*flag*/) {}
int32_t Texture_GetSetLODMethod() { return -1; }
QSprite* QSprite_Load(QSprite* /*sprite*/, const char* /*path*/) { return nullptr; }
void QSprite_DeAlloc(QSprite* /*sprite*/) {}
