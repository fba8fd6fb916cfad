// Water surface, waves and under-water test.
#pragma once

void Water_Open();
void Water_Close();
