// Primitive buffer, render contexts and sorting.
#pragma once

void Primitive_Open();
void Primitive_Close();
