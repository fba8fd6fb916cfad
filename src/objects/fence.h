// Fence.
#pragma once

void Fence_Open();
void Fence_Close();

// The seconds a climb over any fence takes.
float Fence_GetActivateTime();
