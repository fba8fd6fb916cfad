// Save-game serialisation of task trees.
#pragma once

void Serialize_Open();
void Serialize_Close();
