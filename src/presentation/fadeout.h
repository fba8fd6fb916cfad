// Screen fades.
#pragma once

void FadeOut_Open();
void FadeOut_Close();
