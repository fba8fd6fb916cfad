// Area triggers.
#pragma once

void AreaActivateQTask_Open();
void AreaActivateQTask_Close();
