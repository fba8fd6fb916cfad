// A player joining while the sample mission's lift travels: the INIT it reads
// from the wire carries the lift's floors and travel, and the lift that record
// places on the joiner's machine stands where the server's does.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "common/sample_game_fixture.h"
#include "foundation/qtask.h"
#include "level/level.h"
#include "models/modelobj.h"
#include "inprocess_peer.h"
#include "objects/lift.h"
#include "common/units.h"

namespace {

constexpr int32_t kLiftId = 40;  // the sample lift, floors at 0.5 m and 8.5 m
constexpr size_t kInitLiftsAt = 12 + 224;

class LiftJoinTest : public vaq2test::SampleGameFixture {
protected:
    void SetUp() override {
        SampleGameFixture::SetUp();
        if (HasFatalFailure()) return;
        const int32_t port = std::stoi(port_.substr(4));  // "Port<n>"
        peer_ = vaq2test::NewInProcessPeer(port);
    }
    void TearDown() override {
        peer_.reset();
        SampleGameFixture::TearDown();
    }
    std::unique_ptr<vaq2test::PeerPlayer> peer_;
};

TEST_F(LiftJoinTest, AJoinerReadsTheTravellingLiftInItsInitAndPlacesItWhereTheServersStands) {
    auto* lift = reinterpret_cast<Lift*>(Level_GetQTaskFromLevelQTaskID(kLiftId));
    ASSERT_NE(lift, nullptr);
    QTask* task = reinterpret_cast<QTask*>(lift);
    // The level timer sends it up at once: 20 ticks on, it is under way.
    QTask* dynamic = Level_GetDynamicQTask();
    for (int32_t i = 0; i < 20; ++i) {
        lift->nLastRunTick = -1;
        QTask_TriggerQTaskEventNoContext(dynamic, QTASK_EVENT_RUN);
    }
    ASSERT_TRUE(lift->isMoving);
    ASSERT_GT(lift->vPos, 0.1f);
    ASSERT_LT(lift->vPos, 0.9f);
    const Real64x3 server = ModelObj_Get(task)->tDynCubeObj.tQObj.vPosition;

    ASSERT_EQ(peer_->Connect(vaq2test::SAMPLE_MISSION_ID, "", 5000), 0);
    peer_->SendGuaranteed(vaq2test::CrplMessage(peer_->id(), 0, "Rider", "vaq0_1"));
    ASSERT_TRUE(peer_->WaitForCode("INIT", 1, 5000));
    const vaq2test::Bytes* init = nullptr;
    for (const vaq2test::Bytes& m : peer_->messages())
        if (vaq2test::CodeText(vaq2test::LE32(m.data())) == "INIT") init = &m;
    ASSERT_NE(init, nullptr);
    ASSERT_EQ(init->size(), 376u);
    const uint8_t* record = init->data() + kInitLiftsAt;
    EXPECT_EQ(record[0], 0) << "it left the first floor";
    EXPECT_EQ(record[1], 1) << "for the second";
    const uint16_t travel = uint16_t(record[2] | record[3] << 8);
    // 16 bits over -1 .. 1.
    EXPECT_NEAR(travel / 65535.0 * 2.0 - 1.0, lift->vPos, 2.0 / 65535);

    // The joiner's lift, placed by that record, stands within 1 cm of the server's.
    const LiftData data{record[0], record[1], travel};
    Lift_SetLiftData(task, &data);
    const Real64x3& placed = ModelObj_Get(task)->tDynCubeObj.tQObj.vPosition;
    EXPECT_NEAR(placed.x, server.x, 0.01 * M);
    EXPECT_NEAR(placed.y, server.y, 0.01 * M);
    EXPECT_NEAR(placed.z, server.z, 0.01 * M);
    EXPECT_GT(placed.z, 0.5 * M + 0.8 * M) << "well above the first floor";
}

}  // namespace
