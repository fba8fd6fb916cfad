// Typewriter box.
#pragma once

void TypeWriterBox_Open();
void TypeWriterBox_Close();
