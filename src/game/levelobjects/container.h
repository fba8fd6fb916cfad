// Containers, conditional containers and sub-levels.
#pragma once

void Container_Open();
void Container_Close();
