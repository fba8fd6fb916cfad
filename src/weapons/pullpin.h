// Pull-pin and projectile launcher.
#pragma once

void PullPin_Open();
void PullPin_Close();
