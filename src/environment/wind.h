// Wind.
#pragma once

void Wind_Open();
void Wind_Close();
