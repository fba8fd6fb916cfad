// Activatable placed objects with a level flow whose tick the test sets:
// whether an object is offered to a player standing somewhere, the kind it
// answers and the model it shows.
#pragma once
#include <gtest/gtest.h>

#include <cstring>

#include "foundation/memory.h"
#include "world/gamefunctions.h"
#include "level/levelexpression.h"
#include "levelobjects/levelflow.h"
#include "levelobjects/placed_fixture.h"
#include "models/modelobj.h"
#include "models/mtp.h"

namespace vaq2test {

class ActivationTest : public PlacedObjectsTest {
protected:
    void SetUp() override {
        PlacedObjectsTest::SetUp();
        flow_ = reinterpret_cast<LevelFlow*>(QTask_NewFn(dynamic_, LevelFlow_GetQTaskType(), nullptr));
    }
    static void SetText(LevelExpression* x, const char* text) {
        if (x->zSource) Mem_DeAlloc(x->zSource);
        x->zSource = static_cast<char*>(Mem_Alloc(std::strlen(text) + 1));
        std::strcpy(x->zSource, text);
    }
    // A player at the place looking along -y; the found object, or null.
    static QTask* Offered(QTask* object, double x, double y, QTask* already = nullptr) {
        ActivateEvaluation e{};
        e.vViewPosition = Real64x3{x, y, 0.0};
        const float view[3][3] = {{1, 0, 0}, {0, -1, 0}, {0, 0, 1}};
        std::memcpy(e.aafViewOrientation, view, sizeof view);
        e.fChoiceValue = e.fBestAngle = REAL32_PI_QUARTER;
        e.vMaxDistance = 8192.0;
        e.ptFoundObject = already;
        if (already) e.fChoiceValue = 0.0f;
        QTask_TriggerQTaskEvent(object, GameFunctions_GetEvaluateActivateQTaskEvent(), &e);
        return e.ptFoundObject;
    }
    static int32_t Kind(QTask* object) {
        int32_t kind = -1;
        QTask_TriggerQTaskEvent(object, GameFunctions_GetGetActivateQTaskEvent(), &kind);
        return kind;
    }
    static bool ShowsModel(QTask* object, const char* model) {
        return ModelObj_Get(object)->ptLODVirModel == MTP_GetLODVirModelExists(model);
    }
    void RunAt(QTask* object, int32_t tick) {
        flow_->nTick = tick;
        Tick(object);
    }

    LevelFlow* flow_ = nullptr;
};

}  // namespace vaq2test
