// Helicopter parts: the sliding door and the wheels' parameter blocks.
#include <gtest/gtest.h>

#include <string>

#include "foundation/memory.h"
#include "models/magicobj.h"
#include "models/magicobjconfig.h"
#include "models/modelobj.h"
#include "physics/physics_fixture.h"
#include "physics/vehicles/helidoor.h"
#include "physics/vehicles/heliwheel.h"
#include "script/script.h"

namespace {

using vaq2test::PhysicsChainTest;

// Fixture that builds helicopter parts outside any world, straight from a parameter block. It also
// reads the blocks that a script definition and the tag-item event give. Unlike PartChainTest's
// NewPart, this one leaves the record's relative orientation value-initialized to zeros and sets
// no owner.
class HeliPartTest : public PhysicsChainTest {
protected:
    // A part of the type with the block, not in any world.
    static QTask* NewPart(QTaskType type, void* parameters) {
        ModelObjCreateRecord record{};
        record.zModelName = "";
        // Identity orientation; the tenth value fills the matrix's operation counter, here 0.
        record.mOrientation = Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
        record.pParameters = parameters;
        record.nAttachIndex = record.nBone = -1;
        return QTask_NewFn(nullptr, type, &record);
    }
    // The block a definition gives the magic-object type of that name.
    static const void* Defined(const std::string& name, const std::string& args) {
        // An entry left by an earlier definition under the same name is removed first, so the
        // lookup below can only find this definition's block.
        if (MagicObjType* entry = MagicObj_GetMagicObjType(name.c_str())) MagicObj_RemoveMagicObjType(entry);
        // The script result is ignored; success shows only in whether the lookup finds the type,
        // and null is returned if it does not.
        Script_ParseLineInt32(("DefineMagicObj(\"" + name + "\", \"crate\", " + args + ")").c_str());
        const MagicObjType* entry = MagicObj_GetMagicObjType(name.c_str());
        return entry ? entry->pParameters : nullptr;
    }
    // The block a configuration gets from its tag items (made with defaults).
    template <typename Block>
    static Block Configured(QTaskType type) {
        QTask* owner = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
        MagicObjConfig config{};
        MagicObjUpdateTagItemsRequest request{owner, &config};
        // The event is raised on the type, not on an instance, and a handler fills
        // config.pParameters with an allocated block.
        QTask_QTaskTypeTriggerQTaskEvent(type, MagicObjConfig_GetUpdateTagItemsQTaskEvent(), &request);
        Block block{};
        // When no block was allocated, the caller gets a value-initialized one, so expectations
        // fail on zero fields rather than crash.
        if (config.pParameters) block = *static_cast<Block*>(config.pParameters);
        // The block is copied out before it is freed, so the returned value outlives both the
        // block and the owner task.
        Mem_DeAlloc(config.pParameters);
        QTask_Delete(owner);
        return block;
    }
};

TEST_F(HeliPartTest, ADoorOpensInWholeStepsAndStopsExactlyAtItsDistance) {
    const HeliDoorParameters p = Configured<HeliDoorParameters>(HeliDoor_GetQTaskType());
    EXPECT_EQ(p.eAxis, HELIDOOR_AXIS_X);
    EXPECT_FLOAT_EQ(p.fSpeed, 81.92f);
    // In units of 4096 per metre, 2.65 × 4096 = 10854.4 units of travel, and 81.92 = 0.6 × 4096 /
    // 30, which the definition's 0.6 must give.
    EXPECT_FLOAT_EQ(p.fDistance, 2.65f * 4096.0f);
    HeliDoorParameters block = p;
    QTask* door = NewPart(HeliDoor_GetQTaskType(), &block);
    HeliDoor* d = HeliDoor_Get(door);
    // 256 does not fit in the 8-bit open flag and wraps to 0, so the tick leaves the door shut.
    HeliDoor_SetOpen(door, 256);
    QTask_TriggerQTaskEventNoContext(door, QTASK_EVENT_RUN);
    EXPECT_EQ(d->isOpen, 0) << "kept in 8 bits";
    EXPECT_EQ(d->fOffset, 0.0f);
    HeliDoor_SetOpen(door, 1);
    int32_t ticks = 0;
    // The loop needs exact equality, so it ends only if the last step clamps onto the distance;
    // the 1000-tick cap keeps an overshooting door from hanging the test.
    while (d->fOffset != block.fDistance && ticks < 1000) {
        QTask_TriggerQTaskEventNoContext(door, QTASK_EVENT_RUN);
        ++ticks;
    }
    // 10854.4 / 81.92 = 132.5, so 132 full steps reach 10813.44 and the 133rd is clamped to the
    // distance.
    EXPECT_EQ(ticks, 133);
    HeliDoor_SetOpen(door, 0);
    for (int32_t i = 0; i < 133; ++i) QTask_TriggerQTaskEventNoContext(door, QTASK_EVENT_RUN);
    EXPECT_EQ(d->fOffset, 0.0f);
    // A negative distance opens the other way and closes back up to 0.
    block.fDistance = -1000.0f;
    HeliDoor_SetOpen(door, 1);
    // 1000 / 81.92 ≈ 12.2, so 13 steps reach -1000, and the spare ticks must not carry the door
    // past it.
    for (int32_t i = 0; i < 20; ++i) QTask_TriggerQTaskEventNoContext(door, QTASK_EVENT_RUN);
    EXPECT_EQ(d->fOffset, -1000.0f);
    HeliDoor_SetOpen(door, 0);
    for (int32_t i = 0; i < 20; ++i) QTask_TriggerQTaskEventNoContext(door, QTASK_EVENT_RUN);
    EXPECT_EQ(d->fOffset, 0.0f);
    QTask_Delete(door);
}

TEST_F(HeliPartTest, DefinitionsAndTagItemsGiveTheSameBlocks) {
    const HeliWheelParameters w = Configured<HeliWheelParameters>(HeliWheel_GetQTaskType());
    // 1228.8 = 0.3 × 4096 and 614.4 = 0.15 × 4096, the values the definition's 0.3 and 0.15 must
    // give.
    EXPECT_FLOAT_EQ(w.fWheelRadius, 1228.8f);
    EXPECT_FLOAT_EQ(w.fSpringRadius, 614.4f);
    const auto* defined = static_cast<const HeliWheelParameters*>(Defined("skid", "TASKTYPE_HELIWHEEL, 0.15, 0.3"));
    ASSERT_NE(defined, nullptr);
    // Script numbers may end a last bit apart from the tag items' reals.
    EXPECT_NEAR(defined->fWheelRadius, w.fWheelRadius, 0.01f);
    EXPECT_NEAR(defined->fSpringRadius, w.fSpringRadius, 0.01f);

    const HeliDoorParameters d = Configured<HeliDoorParameters>(HeliDoor_GetQTaskType());
    const auto* door =
        static_cast<const HeliDoorParameters*>(Defined("slider", "TASKTYPE_HELIDOOR, HELIDOOR_AXIS_Z, 0.6, 2.65"));
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(door->eAxis, HELIDOOR_AXIS_Z);
    EXPECT_NEAR(door->fSpeed, d.fSpeed, 0.01f);
    EXPECT_NEAR(door->fDistance, d.fDistance, 0.01f);
}

}  // namespace
