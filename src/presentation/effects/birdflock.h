// Bird flocks and mosquito swarms.
#pragma once

void BirdFlock_Open();
void BirdFlock_Close();
