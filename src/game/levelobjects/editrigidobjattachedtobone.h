// Placed static model objects.
#pragma once

void EditRigidObjAttachedToBone_Open();
void EditRigidObjAttachedToBone_Close();
