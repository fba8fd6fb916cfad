// The modules beneath the server's update stream, opened in their order, with
// a network manager under a root task and a world of 3500 cubes: client records
// whose bodies stand in it. Shared by the stream tests and the streaming
// benchmark, so both measure and check the same set-up.
#pragma once
#include <vector>

#include "common/world_modules.h"
#include "foundation/qreference.h"
#include "foundation/qtask.h"
#include "world/gamefunctions.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "level/serializearray.h"
#include "level/serializeqtaskref.h"
#include "level/serializestruct.h"
#include "humans/human.h"
#include "humans/humanremote.h"
#include "humans/humanview.h"
#include "models/animcontroller.h"
#include "humans/player/humanplayer.h"
#include "multiplayer/client.h"
#include "multiplayer/netmanager.h"
#include "models/attach.h"
#include "models/bonedyncubeobj.h"
#include "models/modelobj.h"
#include "script/script.h"
#include "weapons/weapon.h"
#include "world/dyncubeobj.h"
#include "world/world.h"

namespace vaq2test {

class StreamWorld {
public:
    void Open() {
        vaq2test::OpenWorldModules();
        // What the human type builds on: model objects, parameter lists and
        // the game's lists; the weapon inventory joins the session's messages.
        Attach_Open();
        ModelObj_Open();
        BoneDynCubeObj_Open();
        AnimController_Open();
        ParameterList_Open();
        Level_Open();
        GameFunctions_Open();
        HumanView_Open();
        SerializeArray_Open();
        SerializeStruct_Open();
        SerializeQTaskRef_Open();
        Human_Open();
        HumanPlayer_Open();
        HumanRemote_Open();
        NetManager_Open();
        Weapon_Open();
        Client_Open();
        ptRoot = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
        ptNetManager = NetManager_New(ptRoot);
        ptWorld = World_New(3500);
    }

    void Close() {
        World_Delete(ptWorld);
        for (QReference* r : aptRefs_) QTask_DeleteQTaskRef(r);
        aptRefs_.clear();
        QTask_Delete(ptRoot);
        ptWorld = nullptr;
        ptRoot = ptNetManager = nullptr;
        Client_Close();
        Weapon_Close();
        NetManager_Close();
        HumanRemote_Close();
        HumanPlayer_Close();
        Human_Close();
        SerializeQTaskRef_Close();
        SerializeStruct_Close();
        SerializeArray_Close();
        HumanView_Close();
        GameFunctions_Close();
        Level_Close();
        ParameterList_Close();
        AnimController_Close();
        BoneDynCubeObj_Close();
        ModelObj_Close();
        Attach_Close();
        vaq2test::CloseWorldModules();
    }

    // A client record of team 0 named "Bot"; with a body type, a body of that
    // type (in play) whose position and eye (of its view body) stand at position (world
    // units), registered in the world when asked.
    NetworkClient* AddClient(int32_t id, QTaskType body, Real64x3 position, bool isRegistered, int32_t bandwidth) {
        NetworkClientParams params{};
        params.nNetworkID = id;
        params.nTeam = 0;
        params.zName = "Bot";
        params.nBandwidth = bandwidth;
        NetworkClient* client = Client_New(ptNetManager, &params);
        if (body != QTASK_TYPE_UNDEFINED) {
            QTask* h = QTask_NewFn(ptRoot, body, nullptr);
            DynCubeObj_Get(h)->tQObj.vPosition = position;
            Human_Get(h)->ptHumanView = HumanView_New(h, nullptr);
            ViewOf(h)->tPos = position;
            if (isRegistered) World_RegisterDynCubeObjFirstTimeRadius(ptWorld, h, &position, 100.0f, 2);
            // A remote body stands in play where its splines rest, as after a spawn.
            if (body == HumanRemote_GetQTaskType()) {
                HumanRemote_RestartSplines(h, &position, 0.0f);
                HumanRemote_Get(h)->isInPlay = 1;
            }
            client->ptHuman = QTask_NewQTaskRef(h);
            aptRefs_.push_back(client->ptHuman);
        }
        return client;
    }

    static Human* BodyOf(NetworkClient* client) { return Human_Get(QReference_GetQTask(client->ptHuman)); }
    static HumanView* ViewOf(QTask* body) { return HumanView_Get(Human_Get(body)->ptHumanView); }
    static HumanView* ViewOf(NetworkClient* client) { return ViewOf(QReference_GetQTask(client->ptHuman)); }

    QTask* ptRoot = nullptr;
    QTask* ptNetManager = nullptr;
    World* ptWorld = nullptr;

private:
    std::vector<QReference*> aptRefs_;
};

}  // namespace vaq2test
