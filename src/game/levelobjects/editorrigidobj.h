// Editor-visible object base.
#pragma once

void EditorRigidObj_Open();
void EditorRigidObj_Close();
