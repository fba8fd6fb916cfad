// Software render back end.
#pragma once

void QVertex_Open();
void QVertex_Close();
