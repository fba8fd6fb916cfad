// Camera tasks.
#pragma once

void CamQTask_Open();
void CamQTask_Close();
