// Conditional sounds.
#pragma once

void ConditionalSound_Open();
void ConditionalSound_Close();
