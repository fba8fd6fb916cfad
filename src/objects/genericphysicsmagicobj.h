// Generic physics objects.
#pragma once

void GenericPhysicsMagicObj_Open();
void GenericPhysicsMagicObj_Close();
