// Save-game serialisation of task trees.
#pragma once

void SerializeStruct_Open();
void SerializeStruct_Close();
