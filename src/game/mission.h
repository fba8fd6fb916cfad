// Mission catalogue.
#pragma once

void Mission_Open();
void Mission_Close();
