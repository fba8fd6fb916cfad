// World fixture: the task system and the world modules open around each test,
// an object type derived from DynCubeObj, and the warnings of the test.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/world_modules.h"
#include "foundation/ldebug.h"
#include "foundation/memory.h"
#include "foundation/qtask.h"
#include "foundation/tasklist.h"
#include "script/script.h"
#include "world/dyncubeobj.h"
#include "world/world.h"

// The Probe task type is created with sizeof(ProbeObj) and a DynCubeObj base, so a QTask of that
// type can be cast to ProbeObj: tObj must stay the first member for that cast to hold. nId is the
// id that handlers record.
struct ProbeObj {
    DynCubeObj tObj;
    int32_t nId;
};

// The function-local static exists before the first warning and is shared by all tests in the
// process, so SetUp clears it each time.
inline std::vector<std::string>& WorldWarnings() {
    static std::vector<std::string> warnings;
    return warnings;
}

inline void RecordWarning(const char* text) { WorldWarnings().push_back(text); }

class WorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The allocation count is taken before anything opens, and TearDown compares it after
        // everything is closed.
        nBlocks_ = Mem_GetCurrentAllocations();
        WorldWarnings().clear();
        LDebug_SetWarning(RecordWarning);
        vaq2test::OpenWorldModules();
        eProbe = QTask_NewQTaskType("Probe", sizeof(ProbeObj), DynCubeObj_GetQTaskType(), 0);
        ptRoot = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
    }
    void TearDown() override {
        // Teardown runs in reverse of setup: the world goes first, then the tasks and their type,
        // and then the modules.
        World_Delete(ptWorld);
        QTask_Delete(ptRoot);
        QTask_DeleteQTaskType(eProbe);
        vaq2test::CloseWorldModules();
        LDebug_SetWarning(nullptr);
        // This leak check runs before Mem_Close.
        EXPECT_EQ(Mem_GetCurrentAllocations(), nBlocks_) << "tracked blocks leaked";
        Mem_Close();
    }

    // A new object under the test's root task, prepared for the world.
    QTask* NewProbe(int32_t id = 0, QTask* parent = nullptr, QTaskType type = QTASK_TYPE_UNDEFINED) {
        QTask* t = QTask_NewFn(parent ? parent : ptRoot, type == QTASK_TYPE_UNDEFINED ? eProbe : type, nullptr);
        World_InitDynCubeObj(t);
        // This cast is valid only for types of at least ProbeObj's size that derive from
        // DynCubeObj, such as eProbe and the types derived from it.
        reinterpret_cast<ProbeObj*>(t)->nId = id;
        return t;
    }
    QTask* Register(const Real64x3& p, float radius, int32_t id = 0) {
        QTask* t = NewProbe(id);
        World_RegisterDynCubeObjFirstTimeRadius(ptWorld, t, &p, radius, DYNCUBEOBJ_REGISTRATION_CLASS);
        return t;
    }
    uint32_t NodesInUse() const {
        // Nodes in use are the world's node capacity less the blocks still free in its node pool.
        return ptWorld->nNodeCapacity - MemPool_GetFreeBlocks(&ptWorld->tNodePool);
    }
    static DynCube* CubeOf(QTask* t) { return DynCubeObj_Get(t)->ptCube; }

    World* ptWorld = nullptr;
    QTask* ptRoot = nullptr;
    QTaskType eProbe = QTASK_TYPE_UNDEFINED;

private:
    int32_t nBlocks_ = 0;
};
