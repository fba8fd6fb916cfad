// Medipack.
#pragma once

void Medipack_Open();
void Medipack_Close();
