// Point-object generator.
#pragma once

void SimpointObjGenerator_Open();
void SimpointObjGenerator_Close();
