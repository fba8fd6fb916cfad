// Animated camera.
#pragma once

void AnimCam_Open();
void AnimCam_Close();
