// Save-game serialisation of task trees.
#pragma once

void SerializeList_Open();
void SerializeList_Close();
