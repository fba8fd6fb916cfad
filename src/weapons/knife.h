// Knife.
#pragma once

void Knife_Open();
void Knife_Close();
