// BSP-tree editor task.
#pragma once

void BspTreeEdit_Open();
void BspTreeEdit_Close();
