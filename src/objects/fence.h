// Fence.
#pragma once

void Fence_Open();
void Fence_Close();
