// Texture-modifier patches.
#pragma once

void TextureModifier_Open();
void TextureModifier_Close();
