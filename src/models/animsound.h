// Animation triggers and animation sounds.
#pragma once

void AnimSound_Open();
void AnimSound_Close();
