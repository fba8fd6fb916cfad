// Patrol paths.
#pragma once

void PatrolPath_Open();
void PatrolPath_Close();
