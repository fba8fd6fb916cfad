// Transform contexts.
#pragma once

void TransContext_Open();
void TransContext_Close();
