// The running game.
#pragma once

// Services the network once during a long loading step.
void Game_MPRunNetwork();
