// Spline path guides: move one model object along a spline path every tick
// at the speeds of the path's nodes, optionally looping and optionally
// starting part-way along. Level scripts start and stop a guide from its
// children and read its place on the path.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"

constexpr int32_t SPLINEPATHGUIDE_MAX_GUIDES = 100;
constexpr uint32_t SPLINEPATHGUIDE_RUNNING = 1;

struct SplinePathGuideQTask {
    QTask tQTask;
    int32_t nPathID;  // level id of the path; -1 none
    int32_t nObjectID;  // level id of the moved model object; -1 none
    int32_t nSegment;
    uint32_t nFlags;  // bit 0 running
    uint8_t isLooping;
    uint8_t isRunFromStart;
    int32_t isSymbolsRegistered;
    double vSpeed;  // speed scale, "%s.vSpeed"
    double vPosition;  // segment + t, "%s.vPosition"
    float fT;  // within the segment, 0 to 1
    float fSpeedScale;  // the scale used while moving, copied each tick
    float fStartPosition;  // fraction of the path's length, 0 to 1
    Real32x3 vDisplacement;  // the object's movement in the last tick
};

inline SplinePathGuideQTask* SplinePathGuideQTask_Get(QTask* task) {
    return reinterpret_cast<SplinePathGuideQTask*>(task);
}

void SplinePathGuideQTask_Open();
void SplinePathGuideQTask_Close();
QTaskType SplinePathGuideQTask_GetQTaskType();
QTaskEvent SplinePathGuideQTask_GetConnectedToGuideEvent();

void SplinePathGuideQTask_PlaceAtStartPosition(QTask* guide);
void SplinePathGuideQTask_RestartRunningGuides();
void SplinePathGuideQTask_SetScale(QTask* guide, float scale);
// Sends "SplinePathConnectObject" to the moved object when it is a model object.
void SplinePathGuideQTask_ConnectObject(QTask* guide);
