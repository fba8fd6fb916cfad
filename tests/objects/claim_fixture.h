// The server's checks of a player's activation message: the sender's client
// with its body standing at a place, so that reach can be judged.
#pragma once
#include <gtest/gtest.h>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "humans/human.h"
#include "humans/humanview.h"
#include "multiplayer/client.h"

namespace vaq2test {

// A client of the manager whose body (the one the level gives it) stands with
// its eye at the place; without a place its body is deleted.
inline void AddClaimClient(QTask* manager, int32_t id, const Real64x3* at, bool isDead = false) {
    NetworkClientParams params{};
    params.nNetworkID = id;
    params.zName = "P";
    NetworkClient* c = Client_New(manager, &params);
    if (!Client_GetHuman(c)) Client_CreateHuman(c);
    QTask* body = Client_GetHuman(c);
    ASSERT_NE(body, nullptr);
    if (!at) {
        QTask_Delete(body);
        return;
    }
    Human* h = Human_Get(body);
    h->tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.vPosition = *at;
    if (!h->ptHumanView) h->ptHumanView = HumanView_New(body, nullptr);
    HumanView_Get(h->ptHumanView)->tPos = *at;
    h->isDead = isDead ? 1 : 0;
}

}  // namespace vaq2test
