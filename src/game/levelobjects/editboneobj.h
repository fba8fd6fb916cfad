// Placed animated bone models.
#pragma once

void EditBoneObj_Open();
void EditBoneObj_Close();
