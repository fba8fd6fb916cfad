// GameSpy query-and-reporting glue.
#pragma once

void GameSpy_Open();
void GameSpy_Close();
