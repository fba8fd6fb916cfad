// Explodable magic object.
#pragma once

void ExplodeMagicObj_Open();
void ExplodeMagicObj_Close();
