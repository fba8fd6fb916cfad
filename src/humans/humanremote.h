// Remote humans and the player-update message.
#pragma once

void HumanRemote_Open();
void HumanRemote_Close();
