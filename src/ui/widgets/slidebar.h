// Slide bar.
#pragma once

void SlideBar_Open();
void SlideBar_Close();
