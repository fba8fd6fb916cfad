// Save-game serialisation of task trees.
#pragma once

void SerializeArray_Open();
void SerializeArray_Close();
