// Explodable object.
#pragma once

void ExplodeObject_Open();
void ExplodeObject_Close();
