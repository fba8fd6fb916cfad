// View clipping.
#pragma once

void Clipping_Open();
void Clipping_Close();
