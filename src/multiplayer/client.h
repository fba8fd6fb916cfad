// NetworkClient record and its life.
#pragma once

void Client_Open();
void Client_Close();
