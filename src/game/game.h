// The running game.
#pragma once

void Game_Open();
void Game_Close();

// Services the network once during a long loading step.
void Game_MPRunNetwork();
