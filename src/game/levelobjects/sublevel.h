// Containers, conditional containers and sub-levels.
#pragma once

void SubLevel_Open();
void SubLevel_Close();
