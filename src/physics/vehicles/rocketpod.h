// Rocket pod.
#pragma once

void RocketPod_Open();
void RocketPod_Close();
