// What the agent's source files share among themselves.
#pragma once
#include <cstdint>

#include "ai/humanai.h"

struct ParameterList;
struct Script;

// Ticks no new sound is started after one.
constexpr int32_t HUMANAI_SOUND_TICKS = 60;

struct HumanAIModule {
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
    QTaskEvent eCommunicate = QTASK_EVENT_NULL;
    QTaskEvent eSendEvent = QTASK_EVENT_NULL;
    QTaskEvent eFindActivate = QTASK_EVENT_NULL;
    QTaskEvent eCheckFirePath = QTASK_EVENT_NULL;
    ParameterList* ptParameterList = nullptr;
    ParameterList* ptSerializeList = nullptr;
    Script* ptDefaultScript = nullptr;
    int32_t nSideKickCriteria = -1;
    int32_t nEvent = -1;  // exported to scripts, never changed
    // The agents whose tick or script run is under way, innermost last, and
    // whether each was deleted meanwhile (its script may remove it).
    struct Running {
        QTask* ptAgent;
        uint8_t isDeleted;
    } atRunning[8] = {};
    int32_t nRunning = 0;
};
extern HumanAIModule HumanAI_t;

// Marks an agent as running for a scope; IsDeleted tells whether it was
// deleted since, so the caller stops touching it.
class HumanAIRunGuard {
public:
    explicit HumanAIRunGuard(QTask* agent);
    ~HumanAIRunGuard();
    HumanAIRunGuard(const HumanAIRunGuard&) = delete;
    HumanAIRunGuard& operator=(const HumanAIRunGuard&) = delete;
    bool IsDeleted() const;

private:
    int32_t nIndex;  // -1: nested too deep to be watched
};

void HumanAI_RegisterScriptFunctions();
void HumanAI_RemoveScriptFunctions();
void HumanAI_RegisterEventConstants();
void HumanAI_RemoveEventConstants();
void HumanAI_ResetActionChannelIndices(QTask* agent);
// Searches a route from the current node to the destination and, when found,
// makes it the agent's route.
void HumanAI_ResumeRoute(QTask* agent, int32_t destination);
// The vision module's lazily made event goes with the agent module.
void HumanAI_DeleteSightResistanceQTaskEvent();
// Fills and empties the pool of route steps.
void HumanAI_OpenMovement();
void HumanAI_CloseMovement();
// What AIFunction_SetAlarmAccess takes; no behaviour depends on it.
constexpr int32_t AIALARMACCESS_BEFORECOMBAT = 0;
constexpr int32_t AIALARMACCESS_AFTERCOMBAT = 1;
