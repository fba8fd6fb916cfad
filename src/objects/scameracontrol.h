// Security-camera control.
#pragma once

void SCameraControl_Open();
void SCameraControl_Close();
