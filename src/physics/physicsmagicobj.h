// Physics objects.
#pragma once

void PhysicsMagicObj_Open();
void PhysicsMagicObj_Close();
