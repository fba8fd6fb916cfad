// Editor magic objects.
#pragma once

void EditorMagicObj_Open();
void EditorMagicObj_Close();
