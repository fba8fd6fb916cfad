// Rotating object.
#pragma once

void RotatingObject_Open();
void RotatingObject_Close();
