// All-Seeing Eye query glue.
#pragma once

void ASE_Open();
void ASE_Close();
