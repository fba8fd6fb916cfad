// Explosions, smoke and flash-bangs in a running start-up chain: a level with
// its dynamic branch, the fireball and fragment models, and recording
// receivers on the explosion list and the human list.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/humanai.h"
#include "foundation/ldebug.h"
#include "foundation/qtask.h"
#include "foundation/tasklist.h"
#include "world/gamefunctions.h"
#include "level/level.h"
#include "humans/human.h"
#include "models/model_chain_fixture.h"
#include "models/mtp_samples.h"
#include "objects/bullethole.h"
#include "weapons/explosion0.h"
#include "weapons/flashbang.h"
#include "weapons/smoke.h"

namespace vaq2test {

// What the receivers were sent, in arrival order.
struct ReceivedHit {
    // The task the hit event reached. vCentre holds a copy of the point that info->pvCentre refers
    // to, taken inside OnHit, so the record does not depend on that pointer once the handler has
    // returned.
    QTask* ptReceiver;
    ExplosionHitInfo tInfo;
    Real64x3 vCentre;
};
struct ReceivedAIEvent {
    QTask* ptReceiver;
    HumanAIEventInfo tInfo;
};
struct ReceivedFlash {
    QTask* ptReceiver;
    Real64x3 vPosition;
    float fRadius;
    int32_t iTeam;
};
struct ReceivedSmoke {
    QTask* ptReceiver;
    SmokeDamageInfo tInfo;
};
struct ReceivedMark {
    QTask* ptReceiver;
    GameTextureItem* ptTexture;
    float fSize;
};

// One record for the whole process, reached through Got(). SetUp empties it before each test, so a
// test sees only what its own explosions sent, in the order the handlers ran.
struct Received {
    std::vector<ReceivedHit> atHits;
    std::vector<ReceivedAIEvent> atAIEvents;
    std::vector<ReceivedFlash> atFlashes;
    std::vector<ReceivedSmoke> atSmoke;
    std::vector<ReceivedMark> atMarks;
    std::vector<std::string> azWarnings;
    // OnHit compares each hit task with this pointer. A test sets it to make one receiver delete
    // itself from inside its own hit handler, and OnDelete then takes that receiver off both
    // lists.
    QTask* ptDeleteOnHit = nullptr;  // this receiver deletes itself when hit
};

// A function-local static, because the handlers below are static and receive no fixture pointer.
// It lives across tests, which is why SetUp resets it.
inline Received& Got() {
    static Received received;
    return received;
}

class ExplosionTest : public ModelChainTest {
protected:
    void SetUp() override {
        ModelChainTest::SetUp();
        Got() = Received{};
        // Warnings are collected only from here on, after the base set-up has run.
        LDebug_SetWarning([](const char* text) { Got().azWarnings.push_back(text); });
        level_ = Level_New(nullptr);
        // The dynamic branch under the level is where TickLevel runs tasks and where Count,
        // Fragments and Exists look.
        dynamic_ = QTask_NewFn(level_, Level_GetDynamicQTaskType(), nullptr);
        // The receiver type carries no state beyond a plain QTask. It only gains the handlers
        // linked below, one for each event it records.
        receiver_ = QTask_NewQTaskType("TestExplosionReceiver", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
        QTask_LinkQTaskEventHandlerFn(receiver_, GameFunctions_GetExplosionHitQTaskEvent(), OnHit);
        // Without this handler, a deleted receiver would stay on the explosion list and the human
        // list.
        QTask_LinkQTaskEventHandlerNoContextFn(receiver_, QTASK_EVENT_DELETE, OnDelete);
        QTask_LinkQTaskEventHandlerFn(receiver_, HumanAI_GetSendEventQTaskEvent(), OnAIEvent);
        QTask_LinkQTaskEventHandlerFn(receiver_, FlashBang_GetFlashBangQTaskEvent(), OnFlash);
        QTask_LinkQTaskEventHandlerFn(receiver_, Smoke_GetSmokeDamageEvent(), OnSmoke);
        QTask_LinkQTaskEventHandlerFn(receiver_, BulletHole_GetCreateBulletHoleTaskEvent(), OnMark);
        // Every receiver from NewReceiver is made under root_, which TearDown deletes before it
        // deletes the receiver type.
        root_ = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
    }
    void TearDown() override {
        // Tasks go before the type they use. The warning hook is cleared only after the deletions,
        // so warnings raised during them are still recorded.
        QTask_Delete(root_);
        if (level_) QTask_Delete(level_);
        QTask_DeleteQTaskType(receiver_);
        LDebug_SetWarning(nullptr);
        // Packages are freed in the reverse of the order LoadModels pushed them.
        for (auto it = packages_.rbegin(); it != packages_.rend(); ++it) MTP_Free(*it);
        ModelChainTest::TearDown();
    }

    // The fireball and fragment models, or only the fragment's.
    void LoadModels(bool withFireball = true) {
        // The fragment model is always loaded; the fireball model is added only on request. Each
        // name gets a box model, and all of them go into one package.
        std::vector<std::string> names = {EXPLOSION0_FRAGMENT_MODEL};
        if (withFireball) names.push_back(EXPLOSION0_FIREBALL_MODEL);
        for (const std::string& name : names) Model(name, BoxModel());
        MTP* p = Package("explosion", PackageOf(names));
        // ASSERT_NE returns from this void function on failure, so packages_ only ever holds
        // non-null packages.
        ASSERT_NE(p, nullptr);
        packages_.push_back(p);
    }

    // A receiver on the explosion list (and on the human list when asked),
    // leaving both when deleted.
    QTask* NewReceiver(bool isHuman = false) {
        // Each receiver is on the explosion list. It is also on the human list when isHuman is
        // set, which is what OnDelete later removes it from.
        QTask* t = QTask_NewFn(root_, receiver_, nullptr);
        QTaskList_Register(GameFunctions_GetExplosionQTaskList(), t);
        if (isHuman) QTaskList_Register(Human_GetHumanQTaskList(), t);
        return t;
    }

    // Runs only the given task, n times over. TickLevel instead runs every child of the dynamic
    // branch.
    static void Tick(QTask* task, int32_t n = 1) {
        for (int32_t i = 0; i < n; ++i) QTask_TriggerQTaskEventNoContext(task, QTASK_EVENT_RUN);
    }
    // Runs the level's dynamic branch as the level does.
    void TickLevel(int32_t n = 1) {
        for (int32_t i = 0; i < n; ++i) QTask_TriggerQTaskEventChildrenNoContext(dynamic_, QTASK_EVENT_RUN);
    }
    int32_t Count(QTaskType type) const {
        int32_t n = 0;
        // Counts only the direct children of the dynamic branch; each match adds 1 through the
        // bool.
        for (QTask* t = QTask_GetFirstChild(dynamic_); t; t = QTask_GetNextSibling(t)) n += t->nType == type;
        return n;
    }
    // Fragments sit one level deeper, inside the SimpointObjContainer children of the dynamic
    // branch, so both levels are walked.
    int32_t Fragments() const {
        int32_t n = 0;
        for (QTask* c = QTask_GetFirstChildOfType(dynamic_, SimpointObjContainer_GetQTaskType()); c;
             c = QTask_GetNextSiblingOfType(c, SimpointObjContainer_GetQTaskType()))
            for (QTask* t = QTask_GetFirstChild(c); t; t = QTask_GetNextSibling(t)) n += t->nType == Fragment_GetQTaskType();
        return n;
    }
    // Compares pointers among the direct children only. A task deleted from the branch no longer
    // matches.
    bool Exists(QTask* task) const {
        for (QTask* t = QTask_GetFirstChild(dynamic_); t; t = QTask_GetNextSibling(t))
            if (t == task) return true;
        return false;
    }

    QTask* level_ = nullptr;
    QTask* dynamic_ = nullptr;
    QTask* root_ = nullptr;
    QTaskType receiver_ = QTASK_TYPE_UNDEFINED;
    std::vector<MTP*> packages_;

private:
    static void* OnHit(QTask* task, void* context) {
        const auto* info = static_cast<const ExplosionHitInfo*>(context);
        Got().atHits.push_back({task, *info, *info->pvCentre});
        // The hit is recorded first, so it is logged even when the receiver then deletes itself.
        if (task == Got().ptDeleteOnHit) QTask_Delete(task);
        return nullptr;
    }
    static void* OnDelete(QTask* task) {
        // RemoveSafe is used on both lists because a receiver that is not human is on the
        // explosion list alone.
        QTaskList_RemoveSafe(GameFunctions_GetExplosionQTaskList(), task);
        QTaskList_RemoveSafe(Human_GetHumanQTaskList(), task);
        return nullptr;
    }
    static void* OnAIEvent(QTask* task, void* context) {
        Got().atAIEvents.push_back({task, *static_cast<const HumanAIEventInfo*>(context)});
        return nullptr;
    }
    static void* OnFlash(QTask* task, void* context) {
        const auto* info = static_cast<const FlashBangInfo*>(context);
        // The position is copied out of the info, as in OnHit.
        Got().atFlashes.push_back({task, *info->pvPosition, info->fRadius, info->iTeam});
        return nullptr;
    }
    static void* OnSmoke(QTask* task, void* context) {
        Got().atSmoke.push_back({task, *static_cast<const SmokeDamageInfo*>(context)});
        return nullptr;
    }
    static void* OnMark(QTask* task, void* context) {
        const auto* request = static_cast<const BulletHoleCreateRequest*>(context);
        // Only the texture and the size of the mark request are kept.
        Got().atMarks.push_back({task, request->ptTexture, request->fSize});
        return nullptr;
    }
};

}  // namespace vaq2test
