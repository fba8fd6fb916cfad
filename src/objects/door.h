// Door.
#pragma once

void Door_Open();
void Door_Close();
