// Bullet holes and burn marks.
#pragma once

void BulletHole_Open();
void BulletHole_Close();

void BulletHole_DeleteAll();
