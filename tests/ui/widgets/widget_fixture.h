// Menus of one screen holding the widget under test, built from a task file
// as a menu script would, with scripts that report what the widgets ran.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/chain_fixture.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "presentation/screen.h"
#include "script/script.h"
#include "script/symbol.h"
#include "ui/menu/menumanager.h"
#include "ui/widgets/widgetsound.h"

namespace widgettest {

// Parameter declarations for the manager, the screen and each widget type. They go at the head of
// every script Build writes, and the values in each Task_New must follow their order.
inline constexpr char kDeclarations[] =
    "Task_DeclareParameters(\"MenuManager\", \"Default menuscreen expression\", \"VarString\", \"Current menuscreen\", "
    "\"Int32\", \"Resource path\", \"String256\", \"isOwnDisplay\", \"bool8\", \"Enable demo expression\", "
    "\"VarString\");\n"
    "Task_DeclareParameters(\"MenuScreen\", \"Background\", \"String32\", \"Logo\", \"String32\", \"Center Logo X\", "
    "\"Int32\", \"Center Logo Y\", \"Int32\", \"Use Frame?\", \"bool8\", \"Frame x0\", \"Int32\", \"Frame y0\", "
    "\"Int32\", \"Frame x1\", \"Int32\", \"Frame y1\", \"Int32\", \"On Press Escape\", \"VarString\", "
    "\"On Init Data\", \"VarString\", \"On Change Data\", \"VarString\", \"Ticks to Timeout\", \"Int32\", "
    "\"Timeout Screen\", \"Int32\", \"Right Justify?\", \"bool8\");\n"
    "Task_DeclareParameters(\"SlideBar\", \"Sprite Resource\", \"String32\", \"Horizontal\", \"bool8\", \"Size\", "
    "\"Int32\", \"Get Data Script\", \"VarString\", \"Set Data Script\", \"VarString\", \"Modify Data Script\", "
    "\"VarString\", \"Carret Speed\", \"VarString\", \"Set Num Options\", \"VarString\", \"isEnabled Expression\", "
    "\"VarString\");\n"
    "Task_DeclareParameters(\"ToggleBox\", \"Get Data Script\", \"VarString\", \"Set Data Script\", \"VarString\", "
    "\"Modify Data Script\", \"VarString\", \"isEnabled Expression\", \"VarString\");\n"
    "Task_DeclareParameters(\"ListBox\", \"Sprite Resource\", \"String32\", \"Font Resource\", \"String32\", "
    "\"Width\", \"Int32\", \"Collect Items Script\", \"VarString\", \"Get Data Script\", \"VarString\", "
    "\"Set Data Script\", \"VarString\", \"Modify Data Script\", \"VarString\", \"isEnabled Expression\", "
    "\"VarString\");\n"
    "Task_DeclareParameters(\"InputBox\", \"Width\", \"Int32\", \"String Length\", \"Int32\", \"Get Data Script\", "
    "\"VarString\", \"Set Data Script\", \"VarString\", \"On Modify Script\", \"VarString\", \"Hide Input\", "
    "\"bool8\", \"Numeric Input\", \"bool8\");\n"
    "Task_DeclareParameters(\"PictureBox\", \"Width\", \"Int32\", \"Height\", \"Int32\", \"Collect Items\", "
    "\"VarString\", \"Get Active Picture\", \"VarString\", \"Get RGBA\", \"VarString\", \"On Click Script\", "
    "\"VarString\", \"Click Sound Resource\", \"String32\");\n"
    "Task_DeclareParameters(\"TextBox\", \"Font Resource\", \"String32\", \"Width\", \"Int32\", \"Height\", "
    "\"Int32\", \"Collect Items\", \"VarString\", \"Get Active Picture\", \"VarString\");\n"
    "Task_DeclareParameters(\"AsciiBox\", \"Font Resource\", \"String32\", \"Text File\", \"String32\", "
    "\"Width\", \"Int32\", \"Height\", \"Int32\");\n"
    "Task_DeclareParameters(\"TypeWriterBox\", \"Width\", \"Int32\", \"Height\", \"Int32\");\n"
    "Task_DeclareParameters(\"ScrollListBox\", \"Font Resource\", \"String32\", \"Collect Items Script\", "
    "\"VarString\", \"Get Data Script\", \"VarString\", \"Set Data Script\", \"VarString\", \"Width\", \"Int32\", "
    "\"Height\", \"Int32\", \"On Select Item\", \"VarString\", \"On Focus Item\", \"VarString\");\n"
    "Task_DeclareParameters(\"ColumnView\", \"Font Resource\", \"String32\", \"Collect Items Script\", "
    "\"VarString\", \"Get Data Script\", \"VarString\", \"Set Data Script\", \"VarString\", \"Width\", \"Int32\", "
    "\"Height\", \"Int32\", \"On Select Item\", \"VarString\", \"On Run\", \"VarString\", \"On Focus\", "
    "\"VarString\", \"Is Enabled\", \"VarString\");\n"
    "Task_DeclareParameters(\"ColumnViewColumn\", \"Width\", \"Int32\", \"Column data type\", \"EnumInt32\");\n";

// What the widgets' scripts report: TestWidgets_Note(n) appends n and
// answers 1; TestWidgets_Value() answers the value set by the test.
inline std::vector<int32_t> gNotes;
// Set by a test before its widget runs and returned by TestWidgets_Value() as a real number.
inline double gValue = 0.0;
inline ScriptValue Note(ScriptContext, ScriptArgs* args) {
    // Argument 0 is read as an integer, so TestWidgets_Note(10 + 7) notes 17.
    gNotes.push_back(Script_EvalArgInt(args, 0));
    return ScriptValue_Int(1);
}
inline ScriptValue Value(ScriptContext, ScriptArgs*) { return ScriptValue_Real(gValue); }

// Gives each test fresh notes, value and sound count, registers the two script functions, and
// makes a holder task with no parent. TearDown deletes the holder and removes both symbols, so the
// next test can register them again.
class WidgetFixture : public vaq2test::ChainFixture {
protected:
    void SetUp() override {
        ChainFixture::SetUp();
        gNotes.clear();
        gValue = 0.0;
        WidgetSound_Reset();
        Script_RegisterIntFunction("TestWidgets_Note", Note, 0, 1);
        Script_RegisterRealFunction("TestWidgets_Value", Value, 0, 0);
        // Build passes this task to MenuManager_New. Tests that build more than once clear its
        // children in between.
        holder_ = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
    }
    void TearDown() override {
        QTask_Delete(holder_);
        Script_RemoveSymbol("TestWidgets_Note");
        Script_RemoveSymbol("TestWidgets_Value");
        ChainFixture::TearDown();
    }

    // A manager with screen 901 holding the task line given (its id 902).
    MenuManager* Build(const std::string& widget) {
        // Each Build writes a new numbered file, widgets0.qsc, widgets1.qsc and so on, so a second
        // build in the same test never reuses an earlier script.
        const std::string name = "widgets" + std::to_string(nScripts_++) + ".qsc";
        // The script makes a manager whose default screen expression is "901" and whose screen 901
        // covers a 640 by 480 frame. The widget line is the screen's last argument, and the two
        // closing parentheses end the screen and then the manager.
        vaq2test::WriteFile(dir_.file(name),
                            std::string(kDeclarations) +
                                "Task_New(-1, \"MenuManager\", \"\", \"901\", -1, "
                                "\"LOCAL:menusystem/menusystem.res\", 0, \"\",\n"
                                "Task_New(901, \"MenuScreen\", \"\", \"\", \"\", 0, 0, 0, 0, 0, 640, 480, \"\", \"\", "
                                "\"\", -1, -1, 0,\n" +
                                widget + "));\n");
        // Manager ids can repeat between builds, so this must follow any deletion of the previous
        // manager.
        manager_ = reinterpret_cast<MenuManager*>(MenuManager_New(holder_, name.c_str(), 0, 0, 0));
        return manager_;
    }
    static QTask* Task(int32_t id) { return Level_GetQTaskFromLevelQTaskID(id); }
    static void Run(QTask* task) { QTask_TriggerQTaskEventNoContext(task, QTASK_EVENT_RUN); }
    static void Draw(QTask* task) { QTask_TriggerQTaskEventNoContext(task, Screen_GetDrawQTaskEvent()); }
    static void InitData(QTask* task) { QTask_TriggerQTaskEventNoContext(task, MenuWindow_GetInitDataEvent()); }
    static void ChangeData(QTask* task) { QTask_TriggerQTaskEventNoContext(task, MenuWindow_GetChangeDataEvent()); }
    // The value of a widget's script variable "<name>.<field>".
    static double Variable(QTask* task, const char* field) {
        char unique[LEVEL_UNIQUE_NAME_SIZE];
        const std::string name = std::string(Level_GetUniqueQTaskNameFromTask(unique, task)) + "." + field;
        return Script_ParseLineFloat(name.c_str());
    }
    // The mouse this tick: where, and the left button's state.
    void Mouse(int32_t x, int32_t y, bool isDown, bool isPressed, bool isReleased, int32_t wheel = 0) {
        MenuInputContext& in = manager_->tInputContext;
        in.nMouseX = x;
        in.nMouseY = y;
        in.isButtonDown = isDown;
        in.isButtonPressed = isPressed;
        in.isButtonReleased = isReleased;
        in.nWheel = wheel;
    }
    // A click: the press tick and the release tick, each running the widget.
    void Click(QTask* widget, int32_t x, int32_t y) {
        Mouse(x, y, true, true, false);
        Run(widget);
        Mouse(x, y, false, false, true);
        Run(widget);
        Mouse(x, y, false, false, false);
    }

    QTask* holder_ = nullptr;
    MenuManager* manager_ = nullptr;
    int32_t nScripts_ = 0;
};

}  // namespace widgettest
