// Weapon shop and money accounts.
#pragma once

void Netshop_Open();
void Netshop_Close();
