// Generator.
#pragma once

void Generator_Open();
void Generator_Close();
