// Remote text console.
#pragma once

void Consoled_Open();
void Consoled_Close();
