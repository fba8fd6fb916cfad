// Patrol paths.
#pragma once

void PatrolPathCommand_Open();
void PatrolPathCommand_Close();
