// Environment sound.
#pragma once

struct QCamera;

void EnvironmentSound_Open();
void EnvironmentSound_Close();

void EnvironmentSound_SetCamera(QCamera* camera);
