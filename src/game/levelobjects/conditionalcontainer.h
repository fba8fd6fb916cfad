// Containers, conditional containers and sub-levels.
#pragma once

void ConditionalContainer_Open();
void ConditionalContainer_Close();
