// Radio messages.
#pragma once

void RadioCom_Open();
void RadioCom_Close();
