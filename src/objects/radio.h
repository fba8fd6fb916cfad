// Radio.
#pragma once

void Radio_Open();
void Radio_Close();
