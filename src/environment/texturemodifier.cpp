#include "environment/texturemodifier.h"

// STAND-IN: the module's registrations replace these empty bodies.
void TextureModifier_Open() {}
void TextureModifier_Close() {}
