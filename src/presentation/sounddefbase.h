// Sound definitions.
#pragma once

void SoundDefBase_Open();
void SoundDefBase_Close();
