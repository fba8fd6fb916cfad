// Level scripts, sequence commands and delayed runs.
#pragma once

void RunDelayed_Open();
void RunDelayed_Close();
