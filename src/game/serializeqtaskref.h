// Save-game serialisation of task trees.
#pragma once

void SerializeQTaskRef_Open();
void SerializeQTaskRef_Close();
