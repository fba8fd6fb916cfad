// Sound definitions.
#pragma once

void SoundDefGroup_Open();
void SoundDefGroup_Close();
