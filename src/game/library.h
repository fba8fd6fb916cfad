// The start-up and shut-down chain: each library opens the one beneath it, then
// its own modules; closing runs the other way.
#pragma once

// The foundation.
void B_Open();
void B_Close();
// The script language.
void C_Open();
void C_Close();
// The task system.
void D_Open();
void D_Close();
// Positioned objects and the world.
void E1_Open();
void E1_Close();
// State machines, compression and physics.
void G_Open();
void G_Close();
// The whole system.
void J_Open();
void J_Close();
