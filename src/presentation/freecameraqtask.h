// Camera tasks.
#pragma once

void FreeCameraQTask_Open();
void FreeCameraQTask_Close();
