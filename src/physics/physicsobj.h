// Physics objects.
#pragma once

void PhysicsObj_Open();
void PhysicsObj_Close();
