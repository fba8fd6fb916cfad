// Rotating attachments: finding the attachment by model name and instance,
// the turn about its own axes each tick, and the speed ramps a script under
// the task asks for.
#include "levelobjects/rotateattachment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "levelobjects/editrigidobj.h"
#include "levelobjects/placed_fixture.h"
#include "script/script.h"

namespace {

// Identity orientation, used both to place the crate and as the expected pose of any part that
// must not turn.
const Real32x9 kIdentity = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0};

// Returns the gamma turn by value, so expected orientations can be written inline; the tests treat
// it as a turn about Z, the vertical axis.
Real32x9 Gamma(float angle) {
    Real32x9 m;
    Real32x9_CreateGamma(&m, angle);
    return m;
}

// A child task that runs one script line on its next run, as a level script
// placed under the RotateAttachment would.
std::string g_line;
// Stays -1 until a line has run; the ramp tests expect 0 once their line has been parsed.
int32_t g_result = -1;
// Parses the pending line once, then clears it, so later ticks of the same probe do nothing.
// Because the probe is a child of a RotateAttachment, the line runs during that attachment's run,
// which is the only time the speed function acts.
void* RunLine(QTask*) {
    if (g_line.empty()) return nullptr;
    g_result = Script_ParseLineInt32(g_line.c_str());
    g_line.clear();
    return nullptr;
}

class RotateAttachmentTest : public vaq2test::PlacedObjectsTest {
protected:
    // Every test starts from one crate under dynamic_, whose container holds three parts in the
    // order fan, fan, lamp; tests index parts_ by that order.
    void SetUp() override {
        PlacedObjectsTest::SetUp();
        // The probe type adds no data to a bare QTask and only handles the run event.
        probe_ = QTask_NewQTaskType("ScriptLineProbe", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
        QTask_LinkQTaskEventHandlerNoContextFn(probe_, QTASK_EVENT_RUN, RunLine);
        const Real64x3 at = {0, 0, 0};
        crate_ = EditRigidObj_New(dynamic_, "crate", &at, &kIdentity);
        parts_.clear();
        for (QTask* t = QTask_GetFirstChild(ModelObj_Get(crate_)->ptContainer); t; t = QTask_GetNextSibling(t))
            parts_.push_back(t);
        ASSERT_EQ(parts_.size(), 3u);  // fan, fan, lamp
        // Resetting the globals keeps a line left over from a failed case from running in the next
        // test.
        g_line.clear();
        g_result = -1;
    }
    // Deleting the level first removes every probe task before its type is unregistered.
    void TearDown() override {
        QTask_Delete(level_);
        level_ = nullptr;
        QTask_DeleteQTaskType(probe_);
        PlacedObjectsTest::TearDown();
    }
    // Sets the model name, instance and target gamma speed, then runs Update so the attachment is
    // looked up before the probe is added beneath it.
    RotateAttachment* NewRotate(QTask* parent, const char* model, int32_t instance, float gamma) {
        auto* r = reinterpret_cast<RotateAttachment*>(QTask_NewFn(parent, RotateAttachment_GetQTaskType(), nullptr));
        std::strcpy(r->zModel, model);
        r->nInstance = instance;
        r->afTarget[2] = gamma;
        Update(&r->tQTask);
        QTask_NewFn(&r->tQTask, probe_, nullptr);
        return r;
    }
    static const Real32x9& Relative(QTask* part) { return ModelObj_Get(part)->mRelativeOrientation; }

    QTaskType probe_ = QTASK_TYPE_UNDEFINED;
    QTask* crate_ = nullptr;
    std::vector<QTask*> parts_;
};

TEST_F(RotateAttachmentTest, AGammaSpeedTurnsTheAttachmentAboutItsOwnVerticalAxisEachTick) {
    RotateAttachment* r = NewRotate(crate_, "fan", 0, 0.1f);
    EXPECT_EQ(QReference_GetQTask(r->ptAttachment), parts_[0]);
    EXPECT_EQ(QReference_GetQTask(r->ptModel), crate_);
    // Update copies the target speed straight into afCurrent, so no ramp is needed to start
    // turning.
    EXPECT_FLOAT_EQ(r->afCurrent[2], 0.1f) << "the configured speed applies at once";
    for (int32_t tick = 1; tick <= 3; ++tick) {
        Tick(crate_);
        // Each tick adds 0.1 rad, so after tick 3 the part matches Gamma(0.3).
        vaq2test::ExpectNear(Relative(parts_[0]), Gamma(0.1f * static_cast<float>(tick)));
        EXPECT_EQ(Relative(parts_[0]).nOperations, 0);
        // Its place in the world follows at once.
        vaq2test::ExpectNear(ModelObj_Get(parts_[0])->mOrientation, Gamma(0.1f * static_cast<float>(tick)));
    }
    vaq2test::ExpectNear(Relative(parts_[1]), kIdentity, 0.0f);
    // The turn is about the attachment's own axes: a tilted fan spins about its tilted Z.
    Real32x9 tilt;
    // The fan is tilted 0.5 rad about X; one more tick must then compose the 0.1 turn on the
    // tilted frame, not on the crate's.
    Real32x9_CreateAlpha(&tilt, 0.5f);
    ModelObj_Get(parts_[0])->mRelativeOrientation = tilt;
    Tick(crate_);
    Real32x9 expected;
    Real32x9_RotateGamma(&expected, &tilt, 0.1f);
    vaq2test::ExpectNear(Relative(parts_[0]), expected);
}

TEST_F(RotateAttachmentTest, TheInstanceChoosesAmongAttachmentsOfTheSameModel) {
    const struct {
        const char* model;
        int32_t instance;
        int32_t turned;  // index into the parts, -1 none
    } cases[] = {{"fan", 0, 0}, {"fan", 1, 1}, {"fan", 2, -1}, {"lamp", 0, 2}, {"Fan", 0, -1}, {"", 0, -1}};
    for (const auto& c : cases) {
        // Undo the previous case's turn so that only this case's match shows.
        for (QTask* part : parts_) ModelObj_Get(part)->mRelativeOrientation = kIdentity;
        RotateAttachment* r = NewRotate(crate_, c.model, c.instance, 0.2f);
        Tick(crate_);
        for (int32_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(std::string(c.model) + " " + std::to_string(c.instance) + " part " + std::to_string(i));
            vaq2test::ExpectNear(Relative(parts_[i]), i == c.turned ? Gamma(0.2f) : kIdentity);
        }
        QTask_Delete(&r->tQTask);
    }
}

TEST_F(RotateAttachmentTest, WithoutARigidModelAboveOrWithItsAttachmentGoneNothingTurns) {
    RotateAttachment* lost = NewRotate(dynamic_, "fan", 0, 0.1f);
    EXPECT_EQ(lost->ptAttachment, nullptr);
    // A RotateAttachment with no rigid model above it must tick without effect or failure.
    Tick(&lost->tQTask);
    RotateAttachment* r = NewRotate(crate_, "fan", 0, 0.1f);
    ASSERT_EQ(QReference_GetQTask(r->ptAttachment), parts_[0]);
    // A new model takes the old attach objects away with it.
    std::strcpy(EditRigidObj_Get(crate_)->zModel, "lamp");
    Update(crate_);
    EXPECT_EQ(QReference_GetQTask(r->ptAttachment), nullptr);
    // After the model change, a further Update still finds nothing, because the lamp model has no
    // attach points.
    Tick(crate_, 2);
    Update(&r->tQTask);
    EXPECT_EQ(r->ptAttachment, nullptr) << "a model without attach points";
}

TEST_F(RotateAttachmentTest, AScriptUnderTheTaskRampsASpeedToItsTarget) {
    const struct {
        const char* line;
        std::vector<float> speeds;  // gamma after each tick
    } cases[] = {
        {"RotateAttachment_SetTargetSpeed(2, 30, 0)", {0.29f, 0.28f, 0.27f}},
        {"RotateAttachment_SetTargetSpeed(2, 0, 0)", {0.0f, 0.0f}},
        {"RotateAttachment_SetTargetSpeed(2, 3, 0.6)", {0.4f, 0.5f, 0.6f, 0.6f}},
        {"RotateAttachment_SetTargetSpeed(2, 30)", {0.3f, 0.3f}},
        {"RotateAttachment_SetTargetSpeed(2, 30, 0, 1)", {0.3f, 0.3f}},
        {"RotateAttachment_SetTargetSpeed(3, 30, 0)", {0.3f, 0.3f}},
        {"RotateAttachment_SetTargetSpeed(-1, 30, 0)", {0.3f, 0.3f}},
    };
    for (const auto& c : cases) {
        RotateAttachment* r = NewRotate(crate_, "fan", 0, 0.3f);
        g_line = c.line;
        g_result = -1;
        for (size_t tick = 0; tick < c.speeds.size(); ++tick) {
            Tick(crate_);
            EXPECT_NEAR(r->afCurrent[2], c.speeds[tick], 1e-6f) << c.line << " tick " << tick + 1;
        }
        // The script call returns 0 whether or not it changed anything.
        EXPECT_EQ(g_result, 0) << c.line;
        EXPECT_EQ(r->afCurrent[0], 0.0f);
        EXPECT_EQ(r->afCurrent[1], 0.0f);
        QTask_Delete(&r->tQTask);
    }
}

TEST_F(RotateAttachmentTest, ARampDownHoldsAtZeroAndACallFromElsewhereChangesNothing) {
    RotateAttachment* r = NewRotate(crate_, "fan", 0, 0.3f);
    g_line = "RotateAttachment_SetTargetSpeed(2, 30, 0)";
    for (int32_t tick = 1; tick <= 40; ++tick) {
        Tick(crate_);
        // Tick 30 reaches zero; later ticks must hold there without overshooting into negative
        // speed.
        const float expected = tick < 30 ? 0.3f - 0.01f * static_cast<float>(tick) : 0.0f;
        ASSERT_NEAR(r->afCurrent[2], expected, 1e-5f) << tick;
        ASSERT_GE(r->afCurrent[2], 0.0f) << tick;
    }
    // Outside a RotateAttachment's run the function does nothing.
    EXPECT_EQ(Script_ParseLineInt32("RotateAttachment_SetTargetSpeed(2, 1, 0.5)"), 0);
    Tick(crate_);
    EXPECT_EQ(r->afCurrent[2], 0.0f);
    EXPECT_EQ(r->afTarget[2], 0.0f);
}

}  // namespace
