// Sky and sky dome.
#pragma once

void TreeQObj_Open();
void TreeQObj_Close();
