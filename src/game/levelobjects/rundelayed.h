// Level scripts, sequence commands and delayed runs.
#pragma once

void RunDelayed_Open();
void RunDelayed_Close();
// Runs the delayed calls that are due; the Dynamic branch calls it every tick.
void RunDelayed_Run();
