// Fire-type plug-in base.
#pragma once

void FireType_Open();
void FireType_Close();
