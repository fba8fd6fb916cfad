// The start-up and shut-down chain: each library opens the one beneath it, then
// its own modules; closing runs the other way.
#pragma once

// The foundation library.
void B_Open();
void B_Close();
// The whole system.
void J_Open();
void J_Close();
