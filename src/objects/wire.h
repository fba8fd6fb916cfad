// Zip wire.
#pragma once

void Wire_Open();
void Wire_Close();
