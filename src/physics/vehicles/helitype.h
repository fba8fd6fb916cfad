// Helicopter.
#pragma once

// HeliType_Open and HeliType_Close have empty bodies, so calling either changes nothing.
void HeliType_Open();
void HeliType_Close();
