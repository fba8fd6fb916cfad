// Placed static model objects.
#pragma once

void EditRigidObj_Open();
void EditRigidObj_Close();
