// Runs arbitrary text as the script of the sample level's AI agent (level task
// 212, the soldier 211's) on its events: the text becomes the agent's script,
// an event of every kind is sent to the agent and the script runs on each,
// as the agent's dispatch runs it, and then the level runs a few ticks so that
// the actions the script chose are carried out. The agent keeps what earlier
// inputs did to it; while it is gone, nothing runs.
#include <cstdint>
#include <cstring>

#include "ai/humanai.h"
#include "fuzz_game.h"
#include "humans/human.h"

namespace {

constexpr int32_t kAgentID = 212;
constexpr char kScriptName[] = "MISSION:AI/fuzz.qsc";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool opened = false;
    if (!opened) {
        fuzzgame::OpenSampleGame();
        opened = true;
    }
    QTask* agent = Level_GetQTaskFromLevelQTaskID(kAgentID);
    if (!agent || agent->nType != HumanAI_GetQTaskType()) return 0;
    Script* script = fuzzgame::CompileScript(data, size, kScriptName, 100000);
    if (!script) {
        Script_Remove(kScriptName);
        return 0;
    }
    HumanAI* a = HumanAI_Get(agent);
    // As a level load gives the agent its script: no event ranked yet.
    Script_Delete(a->ptScript);
    a->ptScript = script;
    a->nPriorities = 0;
    std::memset(a->aisRanked, 0, sizeof a->aisRanked);
    for (int32_t type = 0; type < HUMANAI_NUM_EVENT_TYPES; ++type) {
        agent = Level_GetQTaskFromLevelQTaskID(kAgentID);
        if (!agent) break;
        QTask* body = HumanAI_GetBody(agent);
        HumanAIEventInfo info{};
        info.eType = type;
        info.iTeam = 0;
        info.pvPosition = body ? Human_GetPos(body) : nullptr;
        info.ptSource = body;
        HumanAI_SendEventSpecificQTask(agent, &info);
        HumanAI_RunScriptEvent(agent, type, 0);
    }
    for (int32_t tick = 0; tick < 3; ++tick) fuzzgame::TickLevel();
    // The agent keeps the script until the next input replaces it; its files go now.
    Script_Remove(kScriptName);
    return 0;
}
