// Received item states: arbitrary bytes as the message of a GMIM envelope from
// the server, through the registry's message handler on a client that holds
// doors, panes and a pickup.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "foundation/qtask.h"
#include "fuzz_support.h"
#include "game/game.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/networkgameitem.h"
#include "objects/door.h"
#include "objects/glass.h"
#include "objects/gunpickup.h"
#include "weapons/c4bomb.h"

namespace {

QTask* ptRoot = nullptr;

bool Open() {
    // Bombs and mines are exploding objects of the world: the whole chain.
    fuzzsupport::OpenServerChainInScratchDir();
    GameState_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
    ptRoot = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool isOpen = Open();
    (void)isOpen;
    if (size > NETWORKGAMEITEM_MAX_MESSAGE) return 0;
    // A fresh registry and level each run: ids 1-3 doors, 4-5 panes, 6 a pickup.
    QTask* registry = NetworkGameItem_New(ptRoot);
    QTask* level = QTask_NewFn(ptRoot, QTask_GetBaseQTaskType(), nullptr);
    QTask* dynamic = QTask_NewFn(ptRoot, Level_GetDynamicQTaskType(), nullptr);
    for (int32_t i = 0; i < 3; ++i) QTask_NewFn(level, Door_GetQTaskType(), nullptr);
    for (int32_t i = 0; i < 2; ++i) QTask_NewFn(level, Glass_GetQTaskType(), nullptr);
    QTask_NewFn(dynamic, GunPickup_GetQTaskType(), nullptr);
    // A bomb area for the bombs the states name.
    QTask* area = QTask_NewFn(level, C4BombArea_GetQTaskType(), nullptr);
    C4BombArea_Get(area)->vDimensions = Real32x3{1.0e6f, 1.0e6f, 1.0e6f};
    int32_t notLoading = 0;
    QTask_TriggerQTaskEvent(area, ParameterList_GetUpdateInternalDataQTaskEvent(), &notLoading);
    // An exact-size envelope, so reading one byte past the message is caught.
    const size_t envelopeSize = size + 8;
    auto* envelope = static_cast<uint8_t*>(std::malloc(envelopeSize));
    std::memset(envelope, 0, 8);
    if (size) std::memcpy(envelope + 8, data, size);
    GameMessageArgs args{0, 1, static_cast<int32_t>(envelopeSize), envelope};
    QTask_TriggerQTaskEvent(registry, NetworkGameItem_GetGameMessageGameItemQTaskEvent(), &args);
    // The same bytes again as a later state of the same registry.
    QTask_TriggerQTaskEvent(registry, NetworkGameItem_GetGameMessageGameItemQTaskEvent(), &args);
    const NetworkGameItem* r = NetworkGameItem_GetRegistry();
    if (r->nCount > NETWORKGAMEITEM_SLOTS) std::abort();
    for (int32_t i = 0; i < 3; ++i)
        if (!NetworkGameItem_GetQTaskFromID(uint16_t(i + 1))) std::abort();  // doors are never deleted
    std::free(envelope);
    QTask_Delete(dynamic);
    QTask_Delete(level);
    QTask_Delete(registry);
    return 0;
}
