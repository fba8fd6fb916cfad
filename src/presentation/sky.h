// Sky and sky dome.
#pragma once

void Sky_Open();
void Sky_Close();
