// Train.
#pragma once

// Train_Open and Train_Close have empty bodies, so calling either changes nothing.
void Train_Open();
void Train_Close();
