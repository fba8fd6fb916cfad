// NetworkServer task, network-id pool and connection checks.
#pragma once

void Server_Open();
void Server_Close();
