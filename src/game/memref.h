// Pointer-to-index registry.
#pragma once

void MemRef_Open();
void MemRef_Close();
