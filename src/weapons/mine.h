// Mines.
#pragma once

void Mine_Open();
void Mine_Close();

void Mine_DeleteAll();
