// Cabinet and drawers.
#pragma once

void Cabinet_Open();
void Cabinet_Close();
