// Gun fire type.
#pragma once

void Gun_Open();
void Gun_Close();
