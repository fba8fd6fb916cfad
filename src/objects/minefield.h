// Mine field.
#pragma once

void MineField_Open();
void MineField_Close();
