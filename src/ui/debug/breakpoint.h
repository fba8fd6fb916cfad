// Break points.
#pragma once

void BreakPoint_Open();
void BreakPoint_Close();
