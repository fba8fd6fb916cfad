// Animation triggers and animation sounds.
#pragma once

void AnimTrigger_Open();
void AnimTrigger_Close();

void AnimTrigger_ParseConfigDirectory(const char* directory);
