// ASCII box.
#pragma once

void AsciiBox_Open();
void AsciiBox_Close();
