// Rain.
#pragma once

void Rain_Open();
void Rain_Close();
