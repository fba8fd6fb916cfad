// Dirty-rectangle sync.
#pragma once

void Sync_Open();
void Sync_Close();
