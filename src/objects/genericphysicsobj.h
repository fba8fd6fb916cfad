// Generic physics objects.
#pragma once

void GenericPhysicsObj_Open();
void GenericPhysicsObj_Close();
