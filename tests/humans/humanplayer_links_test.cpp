// In the started game (the whole start-up chain, in its own order), the
// player's type answers every harm and the save-game events with its own
// handlers: a module opened after the player's would leave an
// event unanswered.
#include <gtest/gtest.h>

#include "common/chain_fixture.h"
#include "world/gamefunctions.h"
#include "level/serialize.h"
#include "humans/human.h"
#include "humans/player/humanplayer.h"
#include "humans/player/humanplayer_damage.h"
#include "humans/player/humanplayer_save.h"
#include "multiplayer/netmanager.h"
#include "weapons/flashbang.h"
#include "weapons/smoke.h"

namespace vaq2test {
namespace {

using PlayerLinksTest = ChainFixture;

TEST_F(PlayerLinksTest, TheStartedGameLinksThePlayersDamageAndSaveHandlers) {
    const QTaskType t = HumanPlayer_GetQTaskType();
    ASSERT_NE(t, QTASK_TYPE_UNDEFINED);
    const struct {
        QTaskEvent event;
        QTaskEventFn handler;
        const char* zName;
    } links[] = {
        {GameFunctions_GetWeaponHitQTaskEvent(), HumanPlayer_WeaponHitHandler, "weapon hit"},
        {GameFunctions_GetExplosionHitQTaskEvent(), HumanPlayer_ExplosionHitHandler, "explosion"},
        {Human_GetCloseCombatDamageQTaskEvent(), HumanPlayer_CloseCombatDamageHandler, "close combat"},
        {GameFunctions_GetElectricDamageQTaskEvent(), HumanPlayer_ElectricDamageHandler, "electric fence"},
        {FlashBang_GetFlashBangQTaskEvent(), HumanPlayer_FlashBangHandler, "flash-bang"},
        {Smoke_GetSmokeDamageEvent(), HumanPlayer_SmokeDamageHandler, "smoke"},
        {NetManager_GetGameMessageDamageQTaskEvent(), HumanPlayer_NetworkDamageHandler, "the host's damage"},
        {Serialize_GetGetSerializeParameterList(), HumanPlayer_GetSerializeParameterListHandler, "save list"},
        {Serialize_GetSerializeQTaskEvent(), HumanPlayer_SerializeHandler, "save"},
        {Serialize_GetDeSerializeQTaskEvent(), HumanPlayer_DeSerializeHandler, "load"},
    };
    for (const auto& l : links) {
        ASSERT_NE(l.event, QTASK_EVENT_NULL) << l.zName;
        EXPECT_EQ(QTask_GetHandler(l.event, t).pfContext, l.handler) << l.zName;
    }
}

}  // namespace
}  // namespace vaq2test
