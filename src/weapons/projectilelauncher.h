// Pull-pin and projectile launcher.
#pragma once

void ProjectileLauncher_Open();
void ProjectileLauncher_Close();
