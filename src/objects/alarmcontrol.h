// Alarm control.
#pragma once

void AlarmControl_Open();
void AlarmControl_Close();
