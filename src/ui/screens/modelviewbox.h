// Model view box.
#pragma once

void ModelViewBox_Open();
void ModelViewBox_Close();
