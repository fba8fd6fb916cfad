// Alarm light and reflector.
#pragma once

void AlarmLight_Open();
void AlarmLight_Close();
