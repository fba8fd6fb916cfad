// Forests: placement, data file and tree search tree.
#pragma once

void Forest_Open();
void Forest_Close();
