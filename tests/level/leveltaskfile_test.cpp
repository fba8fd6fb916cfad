// Task files: reading declarations and Task_New calls into task trees, and
// writing task trees back byte for byte.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "params_fixture.h"

namespace {

// The saved test type: its parameter list puts the long text early so that
// the line wraps before the last values.
struct GoldTask {
    // Field order matches the offsetof entries in g_goldList. zText is heap memory from Mem_Alloc
    // that GoldDelete frees, and zName holds at most 15 characters.
    QTask tQTask;
    int32_t nCount;
    char* zText;
    float fSpeed;
    char zName[16];
};

// A type whose list has B and D only.
struct PartialTask {
    // nD starts at 77 from PartialCreate, so a value never read from the file is easy to tell
    // apart.
    QTask tQTask;
    int32_t nB;
    int32_t nD;
    float fAngle;
    float fReal;
};

// Handed back by the get-parameter-list handlers; built in SetUp and deleted in TearDown.
ParameterList* g_goldList = nullptr;
ParameterList* g_partialList = nullptr;
// Level ids of tasks in the order the after-load event reached them, -1 for a task without an id.
std::vector<std::string> g_afterLoad;
std::vector<std::string> g_warnings;

// Answers the get-parameter-list event by storing the list through the context pointer; Hidden
// tasks get the same answer because Hidden derives from GoldTask.
void* GoldGetList(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = g_goldList;
    return nullptr;
}
// Frees the loaded or assigned text when the task is deleted, and nulls the pointer so it is not
// used afterwards.
void* GoldDelete(QTask* task) {
    auto* g = reinterpret_cast<GoldTask*>(task);
    if (g->zText) Mem_DeAlloc(g->zText);
    g->zText = nullptr;
    return nullptr;
}
void* PartialGetList(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = g_partialList;
    return nullptr;
}
void* PartialCreate(QTask* task, void*) {
    reinterpret_cast<PartialTask*>(task)->nD = 77;
    return nullptr;
}
void* RecordAfterLoad(QTask* task) {
    g_afterLoad.push_back(std::to_string(Level_GetLevelQTaskIDFromQTask(task)));
    return nullptr;
}
void OnWarning(const char* text) { g_warnings.push_back(text); }
// Prints a value with two closing brackets and one opening bracket, so the written Task_New line
// cannot be compiled; returns snprintf's count.
int32_t BrokenPrint(void*, void* context) {
    auto* p = static_cast<ParameterPrintContext*>(context);
    return std::snprintf(p->zBuffer, static_cast<size_t>(p->nCapacity), "1))(");
}

// Loaded tasks become children of holder. GoldTask is marked as saved, and Hidden as not saved but
// createable.
class TaskFileTest : public ParamsTest {
protected:
    void SetUp() override {
        ParamsTest::SetUp();
        g_afterLoad.clear();
        g_warnings.clear();
        LDebug_SetWarning(OnWarning);
        const QTaskType base = QTask_GetBaseQTaskType();
        eHolder = QTask_NewQTaskType("Holder", sizeof(QTask), base, 0);
        eGold = QTask_NewQTaskType("GoldTask", sizeof(GoldTask), base, 0);
        ePartial = QTask_NewQTaskType("Partial", sizeof(PartialTask), base, 0);
        eHidden = QTask_NewQTaskType("Hidden", sizeof(GoldTask), eGold, 0);
        g_goldList = ParameterList_New(4);
        // Count, Text, Speed and Name are listed in the same order as the declaration in Golden(),
        // which the saved file must repeat.
        ParameterList_AddParameter(g_goldList, offsetof(GoldTask, nCount), Level_GetParameterTypeint32(), "Count", 7,
                                   nullptr);
        ParameterList_AddParameter(g_goldList, offsetof(GoldTask, zText), Level_GetParameterTypeVarString(), "Text",
                                   7, nullptr);
        ParameterList_AddParameter(g_goldList, offsetof(GoldTask, fSpeed), Level_GetParameterTypeReal32(), "Speed",
                                   7, nullptr);
        ParameterList_AddParameter(g_goldList, offsetof(GoldTask, zName), Level_GetParameterTypeString16(), "Name",
                                   7, nullptr);
        g_partialList = ParameterList_New(4);
        ParameterList_AddParameter(g_partialList, offsetof(PartialTask, nB), Level_GetParameterTypeint32(), "B", 1,
                                   nullptr);
        ParameterList_AddParameter(g_partialList, offsetof(PartialTask, nD), Level_GetParameterTypeint32(), "D", 1,
                                   nullptr);
        ParameterList_AddParameter(g_partialList, offsetof(PartialTask, fAngle), Level_GetParameterTypeAngle(),
                                   "Angle", 1, nullptr);
        ParameterList_AddParameter(g_partialList, offsetof(PartialTask, fReal), Level_GetParameterTypeReal32(),
                                   "Real", 1, nullptr);
        QTask_LinkQTaskEventHandlerFn(eGold, ParameterList_GetGetParameterListQTaskEvent(), GoldGetList);
        QTask_LinkQTaskEventHandlerNoContextFn(eGold, QTASK_EVENT_DELETE, GoldDelete);
        QTask_LinkQTaskEventHandlerNoContextFn(eGold, Level_GetUpdateInternalDataAfterLoadEvent(), RecordAfterLoad);
        QTask_LinkQTaskEventHandlerFn(ePartial, ParameterList_GetGetParameterListQTaskEvent(), PartialGetList);
        QTask_LinkQTaskEventHandlerFn(ePartial, QTASK_EVENT_CREATE, PartialCreate);
        Level_SetQTaskTypeSaved(eGold);
        Level_SetQTaskTypeNotSavedCreateable(eHidden);
        holder = QTask_NewFn(nullptr, eHolder, nullptr);
    }
    void TearDown() override {
        QTask_Delete(holder);
        for (QTaskType t : {eHidden, ePartial, eGold, eHolder}) QTask_DeleteQTaskType(t);
        ParameterList_Delete(g_goldList);
        ParameterList_Delete(g_partialList);
        LDebug_SetWarning(nullptr);
        ParamsTest::TearDown();
    }
    // The bytecode flag is set only for this load and reset afterwards, so later saves and loads
    // in the same test run interpreted.
    QTask* Load(const std::string& name, const std::string& text, bool compiled = false) {
        vaq2test::WriteFile(dir_.file(name), text);
        AppContext_SetUseQVMState(compiled ? 1 : 0);
        QTask* first = Level_LoadQTask(holder, name.c_str(), 0);
        AppContext_SetUseQVMState(0);
        return first;
    }
    std::string Read(const std::string& name) const { return vaq2test::ReadFile(dir_.file(name)); }

    QTaskType eHolder = QTASK_TYPE_UNDEFINED, eGold = QTASK_TYPE_UNDEFINED;
    QTaskType ePartial = QTASK_TYPE_UNDEFINED, eHidden = QTASK_TYPE_UNDEFINED;
    QTask* holder = nullptr;
};

// A long text with blanks and escaped quotes, which a wrap never cuts.
std::string LongText() {
    // In file syntax the start is 20 characters with two escaped quotes; adding 8 characters at a
    // time ends at 244, enough to force a wrap, and loads as 242 characters once the escapes are
    // removed.
    std::string t = "He said \\\"stop\\\" and";
    while (t.size() < 240) t += " went on";
    return t;
}

// A save must reproduce these exact bytes: declarations end in "\n", task lines in "\r\n", a
// wrapped line goes on with two blanks, and a child is written as the last argument of its parent.
// The float 0.1 is written with 20 decimals.
std::string Golden() {
    return "Task_DeclareParameters(\"GoldTask\", \"Count\", \"Int32\", \"Text\", \"VarString\", \"Speed\", \"Real32\", "
           "\"Name\", \"String16\");\n"
           "Task_New(10, \"GoldTask\", \"\", 3, \"" +
           LongText() +
           "\",\r\n"
           "  0.5, \"Gate\",\r\n"
           "  Task_New(-1, \"GoldTask\", \"\", -7, \"\", 0.10000000149011611938, \"Child\"));\r\n"
           "Task_New(11, \"GoldTask\", \"\", 0, \"\", 0, \"\");\r\n";
}

TEST_F(TaskFileTest, AHandWrittenFileLoadsAndSavesByteIdentical) {
    for (bool compiled : {false, true}) {
        SCOPED_TRACE(compiled ? "compiled" : "interpreted");
        QTask* first = Load("gold.qsc", Golden(), compiled);
        ASSERT_NE(first, nullptr);
        auto* g = reinterpret_cast<GoldTask*>(first);
        EXPECT_EQ(g->nCount, 3);
        EXPECT_EQ(g->fSpeed, 0.5f);
        EXPECT_STREQ(g->zName, "Gate");
        ASSERT_NE(g->zText, nullptr);
        // The 14 characters are the start of the text once its escaped quotes are read back as
        // plain quotes.
        EXPECT_EQ(std::string(g->zText).substr(0, 14), "He said \"stop\"");
        EXPECT_EQ(Level_GetQTaskFromLevelQTaskID(10), first);
        auto* child = reinterpret_cast<GoldTask*>(QTask_GetFirstChild(first));
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->fSpeed, 0.1f);
        // After the whole file: both top-level tasks and the child, parents first.
        EXPECT_EQ(g_afterLoad, (std::vector<std::string>{"10", "-1", "11"}));
        g_afterLoad.clear();

        ASSERT_EQ(Level_SaveQTask("saved.qsc", holder, 0, 0), 1) << Level_GetErrorString();
        EXPECT_EQ(Read("saved.qsc"), Golden());
        // The save writes through a temporary file that must not remain.
        EXPECT_FALSE(vaq2test::FileExists(dir_.file("temptask.txt")));
        Level_FreeObjects();
        QTask_DeleteChildren(holder);
        // Ids 10 and 11 are cleared so the second pass can define them for the newly loaded tasks.
        for (int32_t id : {10, 11}) Level_ClearQTaskID(id);
    }
}

// Values are matched by declared name: A's three values and C are skipped, "Angle" declared Real32
// is read into the angle field, and "Real" declared Int32 is skipped for a Real32 field. D is not
// in the file.
TEST_F(TaskFileTest, DeclaredValuesAreReadBySameFamilyAndSkippedOtherwise) {
    const std::string file =
        "Task_DeclareParameters(\"Partial\", \"A\", \"Real32x3\", \"B\", \"Int32\", \"C\", \"String16\",\n"
        "  \"Angle\", \"Real32\", \"Real\", \"Int32\");\n"
        "Task_New(-1, \"Partial\", \"\", 1.0, 2.0, 3.0, 42, \"c\", 0.25, 9);\n";
    for (bool compiled : {false, true}) {
        auto* p = reinterpret_cast<PartialTask*>(Load("partial.qsc", file, compiled));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->nB, 42);
        EXPECT_EQ(p->nD, 77);  // not in the file: as created
        EXPECT_EQ(p->fAngle, 0.25f);
        EXPECT_EQ(p->fReal, 0.0f);  // "Int32" for a "Real32" field is skipped
        EXPECT_EQ(QTask_GetFirstChild(&p->tQTask), nullptr);  // nothing left over became a child
        QTask_DeleteChildren(holder);
    }
}

TEST_F(TaskFileTest, AFixedTextDeclaredLongerIsCutToTheField) {
    const std::string name(200, 'n');
    // A String256 value of 200 characters fills the 16-byte zName with its first 15 characters,
    // and the Count after it is still read.
    auto* g = reinterpret_cast<GoldTask*>(Load(
        "long.qsc", "Task_DeclareParameters(\"GoldTask\", \"Name\", \"String256\", \"Count\", \"Int32\");\n"
                    "Task_New(-1, \"GoldTask\", \"\", \"" + name + "\", 5);\n"));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(std::string(g->zName), name.substr(0, 15));
    EXPECT_EQ(g->nCount, 5);
    // A declared type without a Parse handler is skipped by its argument count.
    g = reinterpret_cast<GoldTask*>(Load(
        "note.qsc", "Task_DeclareParameters(\"GoldTask\", \"Name\", \"QTaskNote\", \"Count\", \"Int32\");\n"
                    "Task_New(-1, \"GoldTask\", \"\", \"x\", 6);\n"));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->nCount, 6);
    // A bad declaration leaves the list empty: values are taken for children.
    g = reinterpret_cast<GoldTask*>(Load(
        "bad.qsc", "Task_DeclareParameters(\"GoldTask\", \"Count\", \"NoSuchType\");\n"
                   "Task_New(-1, \"GoldTask\", \"\", 8);\n"));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->nCount, 0);
}

// 5000 characters cycling a to z are saved, and loading in either mode keeps only the first 1023.
TEST_F(TaskFileTest, ALongVarStringReadsBackItsFirst1023CharactersInBothModes) {
    std::string text;
    for (int32_t i = 0; i < 5000; ++i) text += char('a' + i % 26);
    auto* g = reinterpret_cast<GoldTask*>(QTask_NewFn(holder, eGold, nullptr));
    g->zText = static_cast<char*>(Mem_Alloc(text.size() + 1));
    std::memcpy(g->zText, text.c_str(), text.size() + 1);
    ASSERT_EQ(Level_SaveQTask("long.qsc", holder, 0, 0), 1) << Level_GetErrorString();
    QTask_DeleteChildren(holder);
    for (bool compiled : {false, true}) {
        AppContext_SetUseQVMState(compiled ? 1 : 0);
        // Loaded directly, since the file already exists from the save above.
        auto* back = reinterpret_cast<GoldTask*>(Level_LoadQTask(holder, "long.qsc", 0));
        AppContext_SetUseQVMState(0);
        ASSERT_NE(back, nullptr) << compiled;
        ASSERT_NE(back->zText, nullptr) << compiled;
        EXPECT_EQ(std::string(back->zText), text.substr(0, 1023)) << compiled;
        QTask_DeleteChildren(holder);
    }
}

// 5000 lies outside the 0 to 4095 table, so the task is loaded without an id and exactly one
// warning names both the id and the file.
TEST_F(TaskFileTest, AnIdOutsideTheTableIsRefusedWithAWarning) {
    QTask* t = Load("id.qsc", "Task_DeclareParameters(\"GoldTask\");\nTask_New(5000, \"GoldTask\", \"\");\n");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(Level_GetLevelQTaskIDFromQTask(t), -1);
    ASSERT_EQ(g_warnings.size(), 1u);
    EXPECT_NE(g_warnings[0].find("5000"), std::string::npos);
    EXPECT_NE(g_warnings[0].find("id.qsc"), std::string::npos);
    // With ids from files disabled no task gets one.
    Level_EnableDefineQTaskIDInScript(0);
    t = Load("id2.qsc", "Task_New(44, \"GoldTask\", \"\");\n");
    Level_EnableDefineQTaskIDInScript(1);
    EXPECT_EQ(Level_GetLevelQTaskIDFromQTask(t), -1);
    // A file that does not exist loads no task.
    EXPECT_EQ(Level_LoadQTask(holder, "missing.qsc", 0), nullptr);
}

// A Hidden task and its GoldTask child are not written as tasks, but both types still get a
// declaration line.
TEST_F(TaskFileTest, UnsavedTypesAreNotWrittenButStillDeclared) {
    QTask* hidden = QTask_NewFn(holder, eHidden, nullptr);
    QTask_NewFn(hidden, eGold, nullptr);
    // The "LOCAL:" path is written where Read("hidden.qsc") looks.
    ASSERT_EQ(Level_SaveQTask("LOCAL:hidden.qsc", holder, 0, 0), 1) << Level_GetErrorString();
    EXPECT_EQ(Read("hidden.qsc"),
              "Task_DeclareParameters(\"GoldTask\", \"Count\", \"Int32\", \"Text\", \"VarString\", \"Speed\", "
              "\"Real32\", \"Name\", \"String16\");\n"
              "Task_DeclareParameters(\"Hidden\", \"Count\", \"Int32\", \"Text\", \"VarString\", \"Speed\", "
              "\"Real32\", \"Name\", \"String16\");\n");
    // Ids are allocated when asked.
    QTask_Delete(hidden);
    QTask* g = QTask_NewFn(holder, eGold, nullptr);
    // The last argument 1 allocates ids while saving; g gets the top id 4095, which is also
    // written into its Task_New line.
    ASSERT_EQ(Level_SaveQTask("auto.qsc", holder, 0, 1), 1);
    EXPECT_NE(Read("auto.qsc").find("Task_New(4095, \"GoldTask\""), std::string::npos);
    EXPECT_EQ(Level_GetLevelQTaskIDFromQTask(g), 4095);
}

TEST_F(TaskFileTest, AFailedSaveReturnsZeroAndLeavesTheOldFile) {
    QTask_NewFn(holder, eGold, nullptr);
    vaq2test::WriteFile(dir_.file("objects.qsc"), "old");
    // The temporary file cannot be made.
    ASSERT_EQ(mkdir(dir_.file("temptask.txt").c_str(), 0700), 0);
    EXPECT_EQ(Level_SaveQTask("objects.qsc", holder, 0, 0), 0);
    EXPECT_NE(std::string(Level_GetErrorString()).find("Failed to write to backup file: 'temptask.txt'"),
              std::string::npos);
    EXPECT_EQ(Read("objects.qsc"), "old");
    rmdir(dir_.file("temptask.txt").c_str());
    // The target cannot be replaced.
    ASSERT_EQ(mkdir(dir_.file("dir.qsc").c_str(), 0700), 0);
    vaq2test::WriteFile(dir_.file("dir.qsc/inside"), "x");
    EXPECT_EQ(Level_SaveQTask("dir.qsc", holder, 0, 0), 0);
    EXPECT_NE(std::string(Level_GetErrorString()).find("Failed to write to file 'dir.qsc'"), std::string::npos);
    // A read-only directory, where the user is bound by its permissions.
    if (geteuid() != 0) {
        ASSERT_EQ(mkdir(dir_.file("ro").c_str(), 0700), 0);
        vaq2test::WriteFile(dir_.file("ro/objects.qsc"), "old");
        chmod(dir_.file("ro").c_str(), 0500);
        EXPECT_EQ(Level_SaveQTask("ro/objects.qsc", holder, 0, 0), 0);
        EXPECT_EQ(Read("ro/objects.qsc"), "old");
        // Write permission is restored so the directory can be removed later.
        chmod(dir_.file("ro").c_str(), 0700);
    }
    // In bytecode-only mode the file is compiled; a good one saves.
    AppContext_SetUseQVMOnly(1);
    EXPECT_EQ(Level_SaveQTask("objects.qsc", holder, 0, 0), 1);
    EXPECT_TRUE(vaq2test::FileExists(dir_.file("objects.qvm")));
    // A value that no script reads: the compile fails and so does the save.
    const int32_t broken = ParameterList_NewParameterType("BrokenText", -1);
    ParameterList_LinkParameterEventHandler(broken, ParameterList_GetPrintParameterEvent(), BrokenPrint);
    // Count is given the broken print type so the written file cannot compile; the type is
    // restored before the broken type is deleted.
    g_goldList->ptItems[0].nType = broken;
    EXPECT_EQ(Level_SaveQTask("objects.qsc", holder, 0, 0), 0);
    g_goldList->ptItems[0].nType = Level_GetParameterTypeint32();
    ParameterList_DeleteParameterType(broken);
    AppContext_SetUseQVMOnly(0);
}

TEST_F(TaskFileTest, WrappingKeepsTextsWholeAndBreaksAfterTheColumn) {
    char text[512];
    char scratch[512];
    const std::string quoted = "\"a b \\\" c\"";
    std::string statement = "A";
    while (statement.size() < 254) statement += " x";
    statement += " " + quoted + " end";
    std::snprintf(text, sizeof text, "%s", statement.c_str());
    // The statement has 270 characters with the quoted text starting past column 254; wrapping
    // inserts "\r\n" plus four blanks and never splits the quoted text.
    EXPECT_EQ(Level_SplitArgumentString(text, 4, scratch, sizeof scratch), 0);
    const std::string wrapped = text;
    EXPECT_NE(wrapped.find("\r\n    "), std::string::npos);
    EXPECT_NE(wrapped.find(quoted), std::string::npos);
    // Two blanks count as one separator.
    std::snprintf(text, sizeof text, "a  b");
    Level_SplitArgumentString(text, 2, scratch, sizeof scratch);
    EXPECT_STREQ(text, "a b");
    // A wrapped text that would not fit is refused.
    std::string many;
    // 40 words of 254 characters each. Every break adds "\r\n" and 100 blanks, so the result
    // outgrows a buffer of the text's own size and the call returns -1.
    for (int32_t i = 0; i < 40; ++i) many += std::string(254, 'y') + " ";
    std::vector<char> big(many.begin(), many.end());
    big.push_back(0);
    std::vector<char> bigScratch(big.size());
    EXPECT_EQ(Level_SplitArgumentString(big.data(), 100, bigScratch.data(), static_cast<int32_t>(big.size())), -1);
}

using TaskFileDeathTest = TaskFileTest;

// Runs in the death test's child process, which the fatal error ends.
void LoadTooFew(QTask* holder) {
    Level_LoadQTask(holder, "few.qsc", 0);
}

TEST_F(TaskFileDeathTest, TooFewValuesBeforeAChildAreFatalWithTheParentsLine) {
    vaq2test::WriteFile(dir_.file("few.qsc"),
                        "Task_DeclareParameters(\"Partial\", \"B\", \"Int32\", \"D\", \"Int32\");\n"
                        "\n"
                        "Task_New(-1, \"Partial\", \"\", 5,\n"
                        "  Task_New(-1, \"Partial\", \"\", 1, 2));\n");
    EXPECT_EXIT(LoadTooFew(holder), testing::ExitedWithCode(1), "Too few parameters in line 3 of file 'few.qsc'");
}

}  // namespace
