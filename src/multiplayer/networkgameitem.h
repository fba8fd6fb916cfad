// Network game items and the GMIM message.
#pragma once

void NetworkGameItem_Open();
void NetworkGameItem_Close();
