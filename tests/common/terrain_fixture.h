// Terrains made as a task file makes them, on the whole start-up chain: each
// terrain and map created, its saved values set and updated with the level
// loader's context. Everything made is deleted at the end of the test.
#pragma once
#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

#include "common/chain_fixture.h"
#include "environment/discardtask.h"
#include "environment/terrain.h"
#include "foundation/resource.h"
#include "level/parameterlist.h"
#include "world/world.h"

namespace vaq2test {

constexpr float kTerrainMetre = 4096.0f;

// UpdateInternalData with the level loader's context (first word 1).
inline void UpdateLoaded(QTask* task) {
    int32_t loading = 1;
    QTask_TriggerQTaskEvent(task, ParameterList_GetUpdateInternalDataQTaskEvent(), &loading);
}

class TerrainFixture : public ChainFixture {
protected:
    void TearDown() override {
        for (QTask* t : terrains_) QTask_Delete(t);
        for (const std::string& name : roms_) Resource_DeleteROMResource(name.c_str());
        ChainFixture::TearDown();
    }

    Terrain* NewTerrain(float widthMetres = 1000.0f, float heightMetres = 1000.0f, Real64x3 position = {0.0, 0.0, 0.0}) {
        QTask* task = QTask_NewFn(nullptr, Terrain_GetQTaskType(), nullptr);
        terrains_.push_back(task);
        Terrain* t = reinterpret_cast<Terrain*>(task);
        t->fWorldWidth = widthMetres;
        t->fWorldHeight = heightMetres;
        t->vPosition = position;
        UpdateLoaded(task);
        return t;
    }
    // A map centred on `centre` (world units).
    TerrainMap* NewMap(Terrain* terrain, int32_t id, int32_t width, int32_t height, float widthMetres,
                       float heightMetres, Real64x3 centre = {0.0, 0.0, 0.0}) {
        QTask* task = QTask_NewFn(&terrain->tDynCubeObj.tQObj.tQTask, TerrainMap_GetQTaskType(), nullptr);
        TerrainMap* m = reinterpret_cast<TerrainMap*>(task);
        m->nID = id;
        m->nMapWidth = width;
        m->nMapHeight = height;
        m->fWorldWidth = widthMetres;
        m->fWorldHeight = heightMetres;
        m->vPosition = centre;
        UpdateLoaded(task);
        return m;
    }
    void AddFile(const std::string& name, const std::vector<uint8_t>& bytes) {
        files_.push_back(bytes);
        roms_.push_back(name);
        Resource_NewROMResource(name.c_str(), static_cast<int32_t>(bytes.size()), files_.back().data());
    }
    static void Sample(float x, float y, float* height, Real32x3* normal, uint8_t* material, uint8_t* map) {
        int32_t index = 0;
        Terrain_VertexFunction(height, normal, &index, material, map, x, y);
        EXPECT_EQ(index, -1);
    }

    std::vector<QTask*> terrains_;
    std::vector<std::string> roms_;
    std::list<std::vector<uint8_t>> files_;
};

// The same with an active world, whose terrain list the terrains join and
// whose queries reach them.
class TerrainWorldFixture : public TerrainFixture {
protected:
    void SetUp() override {
        TerrainFixture::SetUp();
        world_ = World_New(3500);
        World_ptActiveWorld = world_;
    }
    void TearDown() override {
        for (QTask* t : terrains_) QTask_Delete(t);
        terrains_.clear();
        World_ptActiveWorld = nullptr;
        World_Delete(world_);
        TerrainFixture::TearDown();
    }
    static QTask* Task(Terrain* t) { return &t->tDynCubeObj.tQObj.tQTask; }
    // A discard rectangle as a task file makes it (centre in world units).
    static DiscardTask* NewDiscard(QTask* parent, double x, double y, float width, float height) {
        auto* d = reinterpret_cast<DiscardTask*>(QTask_NewFn(parent, DiscardTask_GetQTaskType(), nullptr));
        d->vPosition = Real64x3{x, y, 0.0};
        d->fWidth = width;
        d->fHeight = height;
        UpdateLoaded(&d->tQTask);
        return d;
    }

    World* world_ = nullptr;
};

}  // namespace vaq2test
