#include "presentation/spriteparticle.h"

// STAND-IN: the module's registrations replace these empty bodies.
void SpriteParticle_Open() {}
void SpriteParticle_Close() {}
