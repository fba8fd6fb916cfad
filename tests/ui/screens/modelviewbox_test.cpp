// Model view box: its size parameters, its world, camera and viewport, one
// model object per update, and what deleting it (or its menu's owner) frees.
#include "ui/screens/modelviewbox.h"

#include <string>

#include "models/mtp.h"
#include "models/rigiddyncubeobj.h"
#include "presentation/viewportqtask.h"
#include "ui/widgets/widget_fixture.h"
#include "world/world.h"

namespace {

class ModelViewBoxTest : public widgettest::WidgetFixture {
protected:
    // A menu holding one box made from a task file with the given sizes.
    ModelViewBox* Make(int32_t width, int32_t height) {
        const std::string name = "box" + std::to_string(nScripts_++) + ".qsc";
        vaq2test::WriteFile(dir_.file(name),
                            std::string(widgettest::kDeclarations) +
                                "Task_DeclareParameters(\"ModelViewBox\", \"X-Pos\", \"Int32\", \"Y-Pos\", \"Int32\");\n"
                                "Task_New(-1, \"MenuManager\", \"\", \"901\", -1, "
                                "\"LOCAL:menusystem/menusystem.res\", 0, \"\",\n"
                                "Task_New(901, \"MenuScreen\", \"\", \"\", \"\", 0, 0, 0, 0, 0, 640, 480, \"\", \"\", "
                                "\"\", -1, -1, 0,\n"
                                "Task_New(902, \"ModelViewBox\", \"\", " +
                                std::to_string(width) + ", " + std::to_string(height) + ")));\n");
        manager_ = reinterpret_cast<MenuManager*>(MenuManager_New(holder_, name.c_str(), 0, 0, 0));
        box_ = reinterpret_cast<ModelViewBox*>(Task(902));
        EXPECT_NE(box_, nullptr);
        return box_;
    }
    // The shown model, as the model packages would provide it.
    void ProvideModel() {
        LODVirModel* slot = MTP_GetLODVirModel(MODELVIEWBOX_MODEL);
        slot->aptLevel[0] = &tVir_;
        slot->nLevels = 1;
    }
    int32_t ModelObjects() const {
        int32_t n = 0;
        const QTaskType rigid = RigidDynCubeObj_GetQTaskType();
        for (QTask* c = QTask_GetFirstChildOfType(&box_->tWindow.tQTask, rigid); c;
             c = QTask_GetNextSiblingOfType(c, rigid))
            ++n;
        return n;
    }
    int32_t ManualObjects() const {
        int32_t n = 0;
        for (const DynCubeObj* o = box_->ptWorld->ptFirstManualObj; o; o = o->ptNext) ++n;
        return n;
    }
    static void Update(QTask* t) { QTask_TriggerQTaskEvent(t, ParameterList_GetUpdateInternalDataQTaskEvent(), nullptr); }

    VirModel tVir_{};
    ModelViewBox* box_ = nullptr;
};

TEST_F(ModelViewBoxTest, XPosAndYPosSetTheSizeNotThePlace) {
    Make(300, 200);
    const int32_t defaultX = box_->tWindow.nXPos;
    QTask_DeleteChildren(holder_);
    Make(400, 150);
    EXPECT_EQ(box_->tWindow.nWidth, 400);
    EXPECT_EQ(box_->tWindow.nHeight, 150);
    EXPECT_EQ(box_->tWindow.nXPos, defaultX);
}

TEST_F(ModelViewBoxTest, TheBoxOwnsAWorldCameraAndViewportUnderTheMenusOwner) {
    Make(300, 200);
    ASSERT_NE(box_->ptWorld, nullptr);
    QTask* viewport = QReference_GetQTask(box_->ptViewport);
    ASSERT_NE(viewport, nullptr);
    EXPECT_EQ(viewport->ptParent, holder_);
    EXPECT_EQ(ViewportQTask_GetEnableCubeTree(viewport), 0);
    EXPECT_EQ(ViewportQTask_GetQCamera(viewport), &box_->tCamera);
    EXPECT_EQ(box_->tCamera.ptOwner, &box_->tWindow.tQTask);
    // No "minefield" model: nothing to show, no model object.
    EXPECT_EQ(box_->ptModel, nullptr);
    EXPECT_EQ(ModelObjects(), 0);
    QReference* ref = QTask_NewQTaskRef(viewport);
    QTask_Delete(&box_->tWindow.tQTask);
    EXPECT_EQ(QReference_GetQTask(ref), nullptr);
    QTask_DeleteQTaskRef(ref);
}

TEST_F(ModelViewBoxTest, EachUpdateAddsAModelObjectAndDeletingTheBoxDeletesThemAll) {
    ProvideModel();
    Make(300, 200);
    // Building the menu updated the box already; every update adds one.
    const int32_t built = ModelObjects();
    ASSERT_GE(built, 1);
    EXPECT_EQ(ManualObjects(), built);
    Update(&box_->tWindow.tQTask);
    ASSERT_EQ(ModelObjects(), built + 1);
    EXPECT_EQ(ManualObjects(), built + 1);
    const QTaskType rigid = RigidDynCubeObj_GetQTaskType();
    QTask* first = QTask_GetFirstChildOfType(&box_->tWindow.tQTask, rigid);
    QTask* second = QTask_GetLastChildOfType(&box_->tWindow.tQTask, rigid);
    EXPECT_EQ(box_->ptModelObj, second);
    EXPECT_EQ(RigidDynCubeObj_GetModelName(first), std::string(MODELVIEWBOX_MODEL));
    QReference* refs[2] = {QTask_NewQTaskRef(first), QTask_NewQTaskRef(second)};
    const int32_t before = QTask_GetNumberOfQTasks();
    QTask_Delete(&box_->tWindow.tQTask);
    EXPECT_EQ(QReference_GetQTask(refs[0]), nullptr);
    EXPECT_EQ(QReference_GetQTask(refs[1]), nullptr);
    // The box, its objects and the viewport.
    EXPECT_EQ(QTask_GetNumberOfQTasks(), before - 2 - (built + 1));
    for (QReference* r : refs) QTask_DeleteQTaskRef(r);
}

TEST_F(ModelViewBoxTest, DeletingTheMenusOwnerFirstTakesTheViewportBeforeTheBox) {
    ProvideModel();
    Make(300, 200);
    // The viewport, a later child of the owner, goes first; the box must not
    // delete it again.
    QTask_DeleteChildren(holder_);
    EXPECT_EQ(QTask_GetFirstChild(holder_), nullptr);
}

}  // namespace
