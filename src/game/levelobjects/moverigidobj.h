// Pose-morphing objects.
#pragma once

void MoveRigidObj_Open();
void MoveRigidObj_Close();
