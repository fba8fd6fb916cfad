// Cube occlusion.
#pragma once

void CubeOcclusion_Open();
void CubeOcclusion_Close();
