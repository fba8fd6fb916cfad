// Shared game events, game task lists and game utilities.
#pragma once

void GameFunctions_Open();
void GameFunctions_Close();
