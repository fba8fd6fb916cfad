// Active camera.
#pragma once

struct QCamera;

void QCamera_Open();
void QCamera_Close();

void QCamera_Init(QCamera* camera);
