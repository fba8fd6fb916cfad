// A single-player local player in a world of generated solids (and water when
// asked), steered frame by frame through its input channels.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "common/solid_world.h"
#include "common/stream_world.h"
#include "environment/water.h"
#include "game/game.h"
#include "humans/human.h"
#include "humans/player/humanplayer.h"
#include "humans/player/humanplayer_states.h"
#include "models/modelobj.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"
#include "models/mtp.h"
#include "models/mtpmodel.h"
#include "models/rigiddyncubeobj.h"
#include "world/world.h"

namespace vaq2test {

// A rigid object at a place and frame whose model is only its magic vertices
// (model space): the ladders, fences and wires the player climbs.
class MagicObject {
public:
    MagicObject(std::initializer_list<Real32x3> vertices, Real64x3 at, Real32x9 frame = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0}) {
        for (const Real32x3& v : vertices) vertices_.push_back(MagicVertex{v.x, v.y, v.z, 0});
        model_.tHeader.nMagicVertices = static_cast<int16_t>(vertices_.size());
        model_.tHeader.ptMagicVertices = vertices_.data();
        vir_.ptModel = &model_;
        lod_.aptLevel[0] = &vir_;
        lod_.nLevels = 1;
        task = QTask_NewFn(nullptr, RigidDynCubeObj_GetQTaskType(), nullptr);
        ModelObj* o = ModelObj_Get(task);
        o->ptLODVirModel = &lod_;
        o->vScale = Real32x3{1, 1, 1};
        o->mOrientation = frame;
        o->tDynCubeObj.tQObj.vPosition = at;
    }
    ~MagicObject() {
        ModelObj_Get(task)->ptLODVirModel = nullptr;
        QTask_Delete(task);
    }
    MagicObject(const MagicObject&) = delete;
    MagicObject& operator=(const MagicObject&) = delete;

    QTask* task = nullptr;

private:
    std::vector<MagicVertex> vertices_;
    Model model_{};
    VirModel vir_{};
    LODVirModel lod_{};
};

class PlayerFixture : public testing::Test {
public:
    static constexpr double M = 4096.0;

protected:

    void SetUp() override {
        GameState_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
        general_ = HumanPlayer_tGeneral;
        HumanPlayer_tGeneral.vMaxDamageScale = 100.0f;
        world_.Open();
        Water_Open();
        solids_.Open(world_.ptWorld);
        savedWorld_ = World_ptActiveWorld;
        World_ptActiveWorld = world_.ptWorld;
        BeforePlayer();
        ModelObjCreateRecord record{};
        record.ptWorld = world_.ptWorld;
        const Real64x3 origin{};
        player_ = HumanPlayer_New(world_.ptRoot, &origin, 0.0f, nullptr, 0, &record);
        ASSERT_NE(player_, nullptr);
        p_ = HumanPlayer_Get(player_);
        h_ = &p_->tHuman;
        p_->vMovementSpeedScale = 1.0f;
        Enter(HUMANPLAYER_STATE_STAND);
    }
    void TearDown() override {
        if (h_ && h_->ptWeapon && h_->ptWeapon->ptCurrent == &bareItem_) h_->ptWeapon->ptCurrent = nullptr;
        World_ptActiveWorld = savedWorld_;
        if (water_) QTask_Delete(water_);
        solids_.Close();
        QTask_DeleteChildren(world_.ptRoot);
        AfterPlayer();
        Water_Close();
        world_.Close();
        HumanPlayer_tGeneral = general_;
    }

    // What a derived fixture makes before the player (weapon definitions its
    // inventory lists) and deletes once the player is gone.
    virtual void BeforePlayer() {}
    virtual void AfterPlayer() {}

    void Enter(int32_t state) { HumanPlayer_ChangeState(&h_->tState, state, player_); }
    int32_t State() const { return h_->tState.nStateState; }
    // Flat water 20 m across whose surface is at the height (world units).
    void Water(double surface) {
        water_ = QTask_NewFn(nullptr, Water_GetQTaskType(), nullptr);
        reinterpret_cast<::Water*>(water_)->vPosition = Real64x3{0, 0, surface};
        reinterpret_cast<::Water*>(water_)->fSize = 10.0f;
    }
    // A floor 200 m across whose top is z = 0.
    QTask* Floor() { return solids_.AddBox({-100 * M, -100 * M, -100 * M}, {100 * M, 100 * M, 0}); }
    // The next frame of channels: these held, the last frame kept as the
    // previous one, and no weapon asked for by id (as the input writes it).
    void Frame(float* frame, std::initializer_list<int32_t> held) {
        std::memset(frame, 0, sizeof(float) * HUMAN_NUM_CHANNELS);
        for (int32_t c : held) frame[c] = 1.0f;
        frame[HUMAN_CHANNEL_SELECT_WEAPON] = -1.0f;
    }
    // One whole tick of the player with these channels held.
    int32_t Update(std::initializer_list<int32_t> held) {
        float frame[HUMAN_NUM_CHANNELS];
        Frame(frame, held);
        HumanPlayer_HumanUpdateHandler(player_, frame);
        return State();
    }

    // A weapon in hand that is only a record, with no definitions behind it:
    // enough for what reads the current weapon's type.
    void HoldBareWeapon() {
        bareItem_.ptWeaponType = &bareType_;
        if (h_->ptWeapon) h_->ptWeapon->ptCurrent = &bareItem_;
    }

    HumanPlayerGeneral general_{};
    WeaponType bareType_{};
    WeaponItem bareItem_{};
    StreamWorld world_;
    SolidWorld solids_;
    World* savedWorld_ = nullptr;
    QTask* water_ = nullptr;
    QTask* player_ = nullptr;
    HumanPlayer* p_ = nullptr;
    Human* h_ = nullptr;
};

// The player fixture where magic objects can be made.
class MagicPlayerFixture : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        RigidDynCubeObj_Open();
    }
    void TearDown() override {
        RigidDynCubeObj_Close();
        PlayerFixture::TearDown();
    }
};

}  // namespace vaq2test
