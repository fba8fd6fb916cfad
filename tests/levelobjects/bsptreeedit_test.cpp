// The BSP-tree editor task: a new one, loading its file by name, a missing
// file, saving without children, and the ranking routine.
#include "levelobjects/bsptreeedit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/chain_fixture.h"
#include "common/test_support.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "level/tagitem.h"
#include "mkdata/bspwriter.h"

namespace {

constexpr Real32x3 kUp{0.0f, 0.0f, 1.0f};

class BspTreeEditTest : public vaq2test::ChainFixture {
protected:
    static void Update(QTask* task) {
        int32_t notLoading = 0;
        QTask_TriggerQTaskEvent(task, ParameterList_GetUpdateInternalDataQTaskEvent(), &notLoading);
    }
    // Zero-filling first and copying at most size minus one bytes keeps the name terminated, and
    // cuts any name too long for the field.
    static void Name(QTask* task, const char* file) {
        BspTreeEdit* e = BspTreeEdit_Get(task);
        std::memset(e->zFileName, 0, sizeof e->zFileName);
        std::strncpy(e->zFileName, file, sizeof e->zFileName - 1);
    }
};

// A task made with no parent starts with the default file name, zeroed position, size, flags and
// tree, and makes its own tree the current one until it is deleted.
TEST_F(BspTreeEditTest, ANewTaskIsTheCurrentEmptyTreeNamedChangeThis) {
    QTask* task = BspTreeEdit_New(nullptr);
    ASSERT_NE(task, nullptr);
    EXPECT_TRUE(QTask_IsQTaskTypeDerived(task->nType, BspTreeDynCubeObj_GetQTaskType()));
    const BspTreeEdit* e = BspTreeEdit_Get(task);
    EXPECT_STREQ(e->zFileName, "ChangeThis.bsp");
    EXPECT_EQ(e->vPos.x, 0.0);
    EXPECT_EQ(e->vPos.z, 0.0);
    EXPECT_EQ(e->vSize.y, 0.0f);
    EXPECT_EQ(e->isGenerate, 0);
    EXPECT_EQ(e->nExtra, 0u);
    EXPECT_EQ(e->tTree.nNodes, 0u);
    EXPECT_EQ(e->tTree.ptNodes, nullptr);
    // The current-tree pointer points into this task's own field, so deleting the task must clear
    // it, as the next check shows.
    EXPECT_EQ(BspTreeDynCubeObj_GetTree(), &BspTreeEdit_Get(task)->tTree);
    QTask_Delete(task);
    EXPECT_EQ(BspTreeDynCubeObj_GetTree(), nullptr);
}

TEST_F(BspTreeEditTest, ApplyingItsParametersLoadsTheNamedFile) {
    const std::vector<BspNode> nodes = {MkBsp_Node(0, 0, 0, 0, 0, 0, {}), MkBsp_Node(2, 0, 0, 1, 2, 3, kUp),
                                        MkBsp_Node(0, 0, 0, 1, 3, 4, kUp)};
    const std::vector<Real32x3> vertices = {{0, 0, 0}, {1000, 0, 0}, {0, 1000, 0}, {0, -1000, 0}};
    // The image is written under the name the task is then given; its origin's y of -8192 and its
    // fourth vertex's y of -1000 reappear in the loaded tree below.
    const std::vector<uint8_t> image = MkBsp_Image(Real64x3{4096, -8192, 512}, nodes, vertices);
    vaq2test::WriteFile("yard.bsp", std::string(image.begin(), image.end()));
    QTask* task = BspTreeEdit_New(nullptr);
    Name(task, "yard.bsp");
    Update(task);
    const BspTree& tree = BspTreeEdit_Get(task)->tTree;
    EXPECT_EQ(tree.nNodes, 3u);
    EXPECT_EQ(tree.nVertices, 4u);
    EXPECT_EQ(tree.vOrigin.y, -8192.0);
    ASSERT_NE(tree.ptNodes, nullptr);
    EXPECT_EQ(BspNode_GetChild(&tree.ptNodes[1], 0), 2u);
    EXPECT_EQ(tree.ptVertices[3].y, -1000.0f);
    QTask_Delete(task);
}

using BspTreeEditDeathTest = BspTreeEditTest;

// The update runs in a child process: a missing file ends it with exit code 1, and the message
// names the file with a LOCAL: prefix.
TEST_F(BspTreeEditDeathTest, AFileThatIsNotThereStopsTheProgram) {
    QTask* task = BspTreeEdit_New(nullptr);
    Name(task, "nothere.bsp");
    EXPECT_EXIT(Update(task), testing::ExitedWithCode(1), "Failed to load resource: 'LOCAL:nothere.bsp'");
    QTask_Delete(task);
}

TEST_F(BspTreeEditTest, SavingWritesTheFourParametersAndNoChild) {
    // The base-typed holder is what gets saved, so the editor appears in the file as the holder's
    // child line.
    QTask* holder = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
    QTask* task = BspTreeEdit_New(holder);
    BspTreeEdit* e = BspTreeEdit_Get(task);
    e->vPos = Real64x3{4096, 8192, 0};
    e->vSize = Real32x3{2, 3, 4};
    // A tag item child named Depth is attached so the last check can show that the editor's
    // children are not written.
    TagItem_NewInt32(task, "Depth", 5);
    ASSERT_EQ(Level_SaveQTask("trees.qsc", holder, 0, 0), 1);
    const std::string saved = vaq2test::ReadFile(dir_.file("trees.qsc"));
    EXPECT_NE(saved.find("Task_DeclareParameters(\"BspTreeEdit\", \"Pos\", \"ObjectPos\", \"Size\", \"Real32x3\", "
                         "\"Generate\", \"PushButton\", \"FileName\", \"String32\")"),
              std::string::npos)
        << saved;
    // After -1 and an empty string come the position, the size, the Generate button as FALSE and
    // the default file name, in declaration order.
    EXPECT_NE(saved.find("Task_New(-1, \"BspTreeEdit\", \"\", 4096, 8192, 0, 2, 3, 4, FALSE, \"ChangeThis.bsp\")"),
              std::string::npos)
        << saved;
    EXPECT_EQ(saved.find("Depth"), std::string::npos) << saved;
    QTask_Delete(holder);
}

// Another BspTreeEdit stays alive through the routine, yet afterwards no tree is current, so the
// routine does not hand the current tree back to this task; the unchanged task count shows it
// deletes every task it makes.
TEST_F(BspTreeEditTest, TheRankingRoutineLeavesNoTaskAndNoCurrentTree) {
    QTask* other = BspTreeEdit_New(nullptr);
    const int32_t tasks = QTask_GetNumberOfQTasks();
    BspTreeEdit_Test();
    EXPECT_EQ(QTask_GetNumberOfQTasks(), tasks);
    EXPECT_EQ(BspTreeDynCubeObj_GetTree(), nullptr);
    QTask_Delete(other);
}

}  // namespace
