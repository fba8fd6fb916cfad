// Sound definitions.
#pragma once

void SoundDefGraph_Open();
void SoundDefGraph_Close();
