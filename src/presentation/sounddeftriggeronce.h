// Sound definitions.
#pragma once

void SoundDefTriggerOnce_Open();
void SoundDefTriggerOnce_Close();
