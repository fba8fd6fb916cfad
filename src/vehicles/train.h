// Trains: a locomotive task of type "Train" whose carriages are child tasks of
// the same type, placed along a track one car length apart. An animation task
// drives the thrust; the thrust eases toward it and sets the speed.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "level/levelexpression.h"
#include "vehicles/vehicle.h"

struct QReference;
struct SoundChannelList;

// A train keeps at most this many carriages on its track.
constexpr int32_t TRAIN_MAX_CARRIAGES = 20;
constexpr int32_t TRAIN_MAX_POINTS = TRAIN_MAX_CARRIAGES + 2;
constexpr int32_t TRAIN_KEYFRAME_SIZE = 20;
constexpr int32_t TRAIN_MODEL_SIZE = 256;
constexpr int32_t TRAIN_CHANNELS = 2;

struct Train {
    Vehicle tVehicle;
    float fInterpolation;  // 0: a car sits at its front point
    float fCarLength;  // units
    float fAcceleration;  // share of the gap to the ideal thrust closed a tick
    float fMaxSpeed;  // km/h at thrust 1
    float fStartThrust;
    float fSpeed;  // units per tick
    float fDistance;  // of the locomotive's front along the track, units
    float fStartDistance;
    float fDisplacementX;  // metres
    float fDisplacementZ;
    int32_t nCarriages;
    int32_t nTrack;  // level task id of the track; -1 none
    char zModel[TRAIN_MODEL_SIZE];
    int32_t isAttachmentsReady;
    uint8_t isFlip;
    uint8_t isCarriagesWarned;
    SoundChannelList* ptChannels;
    int32_t nLastRunTick;
    QReference* ptSound;
    LevelExpression tPlaySound;
};

inline Train* Train_Get(QTask* task) { return reinterpret_cast<Train*>(task); }

void Train_Open();
void Train_Close();
QTaskType Train_GetQTaskType();
int32_t Train_GetNumCarriges(QTask* train);

// km/h to units per tick at 30 ticks a second.
constexpr float Train_KmhToUnits(float kmh) { return kmh * 4096.0f * 1000.0f / 108000.0f; }

// Places the locomotive and its carriages for the track distance; a track
// that gives no points leaves them where they are.
void Train_Move(QTask* train);
// Fills the track points of every car placed (the locomotive and at most 20
// carriages: carriages + 2 points) and the spacing list; 1 on success.
int32_t Train_GetPositions(QTask* train, Real64x3* points, float* lengths);
void Train_MoveCarriage(QTask* car, const Real64x3* points, int32_t index);

// Handlers.
void* Train_CreateHandler(QTask* train, void* context);
void* Train_DeleteHandler(QTask* train);
void* Train_UpdateInternalDataHandler(QTask* train, void* context);
void* Train_UpdateInternalDataAfterLoadHandler(QTask* train);
void* Train_UpdateAnimDataHandler(QTask* train, void* context);
void* Train_RunHandler(QTask* train);
void* Train_GetCameraTargetInfoHandler(QTask* train, void* context);
void* Train_ReadChannelsHandler(QTask* train, void* context);
