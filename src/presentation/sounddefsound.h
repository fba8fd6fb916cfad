// Sound definitions.
#pragma once

void SoundDefSound_Open();
void SoundDefSound_Close();
