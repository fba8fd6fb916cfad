// AI action stack.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"

// Event kinds senders outside the AI use.
constexpr int32_t AIEVENT_GUNSHOT = 15;
constexpr int32_t AIEVENT_FLASHBANG = 18;
constexpr int32_t AIEVENT_GUNSHOTMISS = 19;
constexpr int32_t AIEVENT_EXPLOSION = 20;
constexpr int32_t AIEVENT_FRIENDLY_GUNSHOT = 23;
constexpr int32_t AIEVENT_VISUAL_GUNSHOT = 39;
constexpr int32_t AIEVENT_BULLETIMPACT = 42;

// The context of "HumanAISendEvent": what a sender tells the agents.
struct HumanAIEventInfo {
    int32_t eType;
    int32_t iTeam;  // -1 none
    int32_t nFlags;  // filter flags
    float fRange;  // world units
    const Real64x3* pvPosition;  // or null
    Real32x3 vDirection;
    QTask* ptRelated;
    QTask* ptSource;
    int32_t anData[6];
};

void HumanAI_Open();
void HumanAI_Close();

// The task the agent aims at; null when none.
QTask* HumanAI_GetTargetQTask(QTask* agent, int32_t isAlive);

QTaskEvent HumanAI_GetSendEventQTaskEvent();
// "HumanAISendEvent" with the info to every task of the human list.
void HumanAI_SendEvent(HumanAIEventInfo* info);

// Context of "CheckFirePath": the friend nearest to the shooter's line of fire.
struct HumanAICheckFirePath {
    QTask* ptShooter;
    const Real64x3* ptPosition;  // the shooter's
    const Real32x9* ptOrientation;  // the shooter's frame; its y axis is the line of fire
    double vBestDistance;  // from the line; negative while none
    Real64x3 vBestPosition;  // in the shooter's frame
    int32_t eTeam;
};
QTaskEvent HumanAI_GetCheckFirePathQTaskEvent();
