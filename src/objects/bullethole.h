// Bullet holes and burn marks.
#pragma once
#include "foundation/qtask.h"

struct GameTextureItem;
struct TraceLinesResult;

// Context of "CreateBulletHole", built by the senders.
struct BulletHoleCreateRequest {
    TraceLinesResult* ptHit;
    int32_t nZero;
    GameTextureItem* ptTexture;
    float fSize;  // half the side, world units
};

void BulletHole_Open();
void BulletHole_Close();

void BulletHole_DeleteAll();
// "CreateBulletHole": senders check that the hit object's type answers it.
QTaskEvent BulletHole_GetCreateBulletHoleTaskEvent();
