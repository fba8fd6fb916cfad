// The start-up and shut-down chain. Every TEST runs one chain; a second display
// open within one chain is fatal.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/chain_fixture.h"
#include "common/test_support.h"
#include "game/app.h"
#include "foundation/file.h"
#include "foundation/ldebug.h"
#include "foundation/memory.h"
#include "foundation/qtask.h"
#include "foundation/warninglog.h"
#include "game/library.h"
#include "presentation/display.h"

namespace {

// One library of the chain table: its name and its rows in open order.
struct ChainLibrary {
    // The name of a row whose Open is null; such a row starts a library rather than opening
    // anything.
    std::string zName;
    // Every row after the library row up to the next one, in table order: modules (rows with
    // Close) and steps (rows without it).
    std::vector<const LibraryRow*> aptRow;
};

// The chain table as the chain reads it, bottom library first.
std::vector<ChainLibrary> ChainLibraries() {
    std::vector<ChainLibrary> libraries;
    // A row without Open starts a new library, and a row with Open joins the latest one. A row
    // with Open before any library row is reported and dropped.
    for (int32_t n = 0; n < Library_GetNumberOfRows(); ++n) {
        const LibraryRow* row = Library_GetRow(n);
        if (!row->Open)
            libraries.push_back({row->zName, {}});
        else if (!libraries.empty())
            libraries.back().aptRow.push_back(row);
        else
            ADD_FAILURE() << row->zName << " comes before the first library row";
    }
    return libraries;
}

// Every module and step of the libraries up to and including `top`, in open order.
std::vector<std::string> ExpectedOpens(const std::string& top = "J") {
    std::vector<std::string> v;
    for (const ChainLibrary& library : ChainLibraries()) {
        for (const LibraryRow* row : library.aptRow) v.emplace_back(row->zName);
        // Stops after the top library, so ExpectedOpens("C") yields B's rows and then C's. A name
        // that matches no library yields every row of the table.
        if (library.zName == top) break;
    }
    return v;
}

// Each library from `top` down: its modules in the reverse of their open order,
// then every module that names another is moved directly after it until all of
// them sit there (chains of such modules included).
std::vector<std::string> ExpectedCloses(const std::string& top = "J") {
    // Finds the index of `top`; if no library has that name, count ends at size() and every
    // library is used.
    std::vector<ChainLibrary> libraries = ChainLibraries();
    size_t count = 0;
    while (count < libraries.size() && libraries[count].zName != top) ++count;
    std::vector<std::string> v;
    // Walks k from the top library down to B. `k-- > 0` tests before decrementing, so index 0 is
    // still visited and the unsigned k never wraps into the body.
    for (size_t k = std::min(count + 1, libraries.size()); k-- > 0;) {
        std::vector<const LibraryRow*> order;
        // Pushing each closing row to the front reverses the open order. Steps have no Close and
        // so never enter the expected closes.
        for (const LibraryRow* row : libraries[k].aptRow)
            if (row->Close) order.insert(order.begin(), row);
        bool isMoved = true;
        // Repeats full passes until one moves nothing. The 64-pass cap ends a cyclic table, which
        // the EXPECT_FALSE after the loop then reports.
        for (int32_t pass = 0; isMoved && pass < 64; ++pass) {
            isMoved = false;
            for (const LibraryRow* row : libraries[k].aptRow) {
                if (!row->Close || !row->zClosesAfter) continue;
                auto target = std::find_if(order.begin(), order.end(), [&](const LibraryRow* r) {
                    return std::string(r->zName) == row->zClosesAfter;
                });
                // The named module is neither a closing module of this library nor anywhere in it;
                // the row is reported and left in its reversed place.
                if (target == order.end()) {
                    ADD_FAILURE() << row->zName << " closes after " << row->zClosesAfter << ", not in its library";
                    continue;
                }
                const LibraryRow* targetRow = *target;
                // Already directly after its target: nothing to move, and isMoved stays false for
                // this row.
                if (target + 1 != order.end() && target[1] == row) continue;
                order.erase(std::find(order.begin(), order.end(), row));
                // The target is looked up again because the erase can shift it. Example: if
                // RenderInfo, SoundInfo and NetworkInfo open in that order, the reversed list is
                // [NetworkInfo, SoundInfo, RenderInfo]. The first pass moves SoundInfo behind
                // RenderInfo, then NetworkInfo behind SoundInfo, giving [RenderInfo, SoundInfo,
                // NetworkInfo]. The second pass moves nothing.
                order.insert(std::find(order.begin(), order.end(), targetRow) + 1, row);
                isMoved = true;
            }
        }
        EXPECT_FALSE(isMoved) << "the close order of library " << libraries[k].zName << " never settles";
        // Libraries are appended from the top down, so the top library's modules lead the expected
        // close record and B's end it.
        for (const LibraryRow* row : order) v.emplace_back(row->zName);
    }
    return v;
}

// The modules that do not close in the reverse of their open order, each with
// the module it closes directly after.
constexpr std::pair<const char*, const char*> kClosesAfter[] = {
    // B: the three information modules close in their open order; the warning
    // log writes through the file layer, which closes after it.
    {"SoundInfo", "RenderInfo"}, {"NetworkInfo", "SoundInfo"}, {"File", "WarningLog"}, {"MemPool", "File"},
    // H.
    {"TagItem", "EditRigidObjAttachedToBone"}, {"BspTreeEdit", "TagItem"}, {"MenuItem", "PushButton"},
    // J.
    {"Wheel", "Rotor"}, {"HumanAIConfig", "HumanView"}, {"HumanAI", "HumanAIConfig"}, {"AISquad", "HumanAI"},
    {"PatrolPathCommand", "AISquad"}, {"PatrolPath", "PatrolPathCommand"}, {"ComputerPlan", "ComputerPlanMenu"},
    {"GunShot", "ProjectileLauncher"}, {"G11SniperOverlay", "LaserDesignatorOverlay"},
    {"AugSniperOverlay", "G11SniperOverlay"}, {"G36SniperOverlay", "AugSniperOverlay"},
    {"Psg1SniperOverlay", "G36SniperOverlay"}, {"ExplodeObject", "BulletHole"}, {"EditVariable", "SubLevel"},
    {"Flow", "EditVariable"}, {"GameFunctions", "Flow"}, {"Game", "GameFunctions"}, {"NetworkConfig", "Game"},
    {"GfxOptions", "NetworkConfig"}, {"Config", "GfxOptions"}, {"LevelFlow", "Config"},
    {"GameMaterial", "LevelFlow"}, {"AIDetection", "GameMaterial"}, {"SpyBrowser", "GameSpy"},
};

// Copies the chain's record of opened names in call order; it is compared with ExpectedOpens.
std::vector<std::string> Opened() {
    std::vector<std::string> v;
    for (int32_t i = 0; i < Library_GetNumberOfOpened(); ++i) v.emplace_back(Library_GetOpened(i));
    return v;
}

// Copies the chain's record of closed names in call order; it is compared with ExpectedCloses.
std::vector<std::string> Closed() {
    std::vector<std::string> v;
    for (int32_t i = 0; i < Library_GetNumberOfClosed(); ++i) v.emplace_back(Library_GetClosed(i));
    return v;
}

// What main does before App_Open: the command line, the defaults, the options.
void PrepareSettings(const std::vector<const char*>& args) { vaq2test::PrepareServerSettings(args); }

// Runs the chain in a scratch working directory (the warning log is written
// there at close); each test opens and closes it itself.
class LibraryChain : public testing::Test {
protected:
    // Clears the chain's records after each test, so the next test can open the chain again.
    void TearDown() override { vaq2test::AllowChainReopen(); }

    vaq2test::TempDir dir_;
    // Declared after dir_, so it is built from dir_.path() and destroyed before dir_, which
    // restores the working directory before the scratch directory goes away.
    vaq2test::ScopedCwd cwd_{dir_.path()};
};

// One chain from settings to close, checked against the table: the opened record must equal
// ExpectedOpens, and the closed record must equal ExpectedCloses, both for the default top library
// J.
TEST_F(LibraryChain, OpensAndClosesEveryModuleInTheChainOrder) {
    PrepareSettings({});
    J_Open();
    const std::vector<std::string> opened = Opened();
    EXPECT_EQ(opened, ExpectedOpens());
    J_Close();
    EXPECT_EQ(Closed(), ExpectedCloses());

    // Every module once each way; the steps that are not modules never close.
    const std::set<std::string> steps = {"LDebug_EnableLogging", "AnimQTask_OpenTypes", "File_RegisterAlias",
                                         "MTP_SetOpenedLODVirModels"};
    // A multiset rather than a set, so a module opened twice shows up as a count of 2 in the check
    // below instead of collapsing into one entry.
    std::multiset<std::string> modules;
    for (const std::string& name : opened)
        if (!steps.count(name)) modules.insert(name);
    for (const std::string& name : modules) EXPECT_EQ(modules.count(name), 1u) << name;
    const std::vector<std::string> closed = Closed();
    // Comparing the closed names as a multiset with the opened modules means each module closes
    // exactly once, and none of the four steps ever appears in the close record.
    EXPECT_EQ(std::multiset<std::string>(closed.begin(), closed.end()), modules);
    // The table holds 395 rows: 29+1+2+5+2+6+26+16+6+93+1+208 across B to J, per the shapes in the
    // table test. Taking away the four steps leaves 391 modules.
    EXPECT_EQ(modules.size(), 391u);

    // The exceptions to the reverse order hold in the call record itself.
    for (const auto& [module, after] : kClosesAfter) {
        const auto at = std::find(closed.begin(), closed.end(), module);
        ASSERT_NE(at, closed.end()) << module;
        // Rules out the first position, so the at[-1] read on the next line always stays inside
        // the record.
        ASSERT_NE(at, closed.begin()) << module;
        EXPECT_EQ(at[-1], after) << module;
    }
}

// Pins the table's shape for each library: its row count, first and last row, the set of steps,
// and the close exceptions, which must match kClosesAfter as a set, in any order.
TEST(LibraryTable, HoldsEachLibrarysModulesStepsAndCloseExceptions) {
    struct Shape {
        const char* zLibrary;
        size_t nRows;  // modules and steps
        const char* zFirst;
        const char* zLast;
    };
    // Listed bottom library first, in the order ChainLibraries returns them; index k pairs each
    // shape with libraries[k].
    const Shape shapes[] = {
        {"B", 29, "Debug", "SortRender"},
        {"C", 1, "Script", "Script"},
        {"D", 2, "QTask", "QTaskList"},
        {"E0", 5, "QObj", "Clipping"},
        {"E1", 2, "CallQueue", "World"},
        {"E2", 6, "CubeOcclusion", "Hazinglayers"},
        {"E3", 26, "BspTreeDynCubeObj", "Billboard"},
        {"F", 16, "SoundSys", "Filter"},
        {"G", 6, "Idle", "Physics"},
        {"H", 93, "Particle2DDynCubeObj", "ScriptDebugger"},
        {"I", 1, "AIGraph", "AIGraph"},
        {"J", 208, "File_RegisterAlias", "MTP_SetOpenedLODVirModels"},
    };
    const std::vector<ChainLibrary> libraries = ChainLibraries();
    ASSERT_EQ(libraries.size(), std::size(shapes));
    std::set<std::string> steps;
    std::set<std::pair<std::string, std::string>> exceptions;
    for (size_t k = 0; k < libraries.size(); ++k) {
        const ChainLibrary& library = libraries[k];
        SCOPED_TRACE(library.zName);
        EXPECT_EQ(library.zName, shapes[k].zLibrary);
        // An ASSERT here, so front() and back() below are never called on an empty row list.
        ASSERT_EQ(library.aptRow.size(), shapes[k].nRows);
        EXPECT_STREQ(library.aptRow.front()->zName, shapes[k].zFirst);
        EXPECT_STREQ(library.aptRow.back()->zName, shapes[k].zLast);
        for (const LibraryRow* row : library.aptRow) {
            if (!row->Close) {
                steps.insert(row->zName);
                // A step never closes, so it can never name a module to close after.
                EXPECT_EQ(row->zClosesAfter, nullptr) << row->zName;
            }
            if (row->zClosesAfter) exceptions.emplace(row->zName, row->zClosesAfter);
        }
    }
    EXPECT_EQ(steps, (std::set<std::string>{"LDebug_EnableLogging", "AnimQTask_OpenTypes", "File_RegisterAlias",
                                            "MTP_SetOpenedLODVirModels"}));
    EXPECT_EQ(exceptions, (std::set<std::pair<std::string, std::string>>(std::begin(kClosesAfter),
                                                                        std::end(kClosesAfter))));
    // Indexes below zero or at the row count return null instead of a row.
    EXPECT_EQ(Library_GetRow(-1), nullptr);
    EXPECT_EQ(Library_GetRow(Library_GetNumberOfRows()), nullptr);
}

// A program that needs only the lower libraries (the script compiler opens C)
// opens and closes just those.
TEST_F(LibraryChain, ALowerLibraryOpensAndClosesOnlyTheLibrariesBeneathIt) {
    struct Case {
        void (*Open)();
        void (*Close)();
        const char* zTop;
    };
    // C_Open and G_Open each open a partial chain, checked against the table cut at that library.
    const Case cases[] = {{C_Open, C_Close, "C"}, {G_Open, G_Close, "G"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zTop);
        PrepareSettings({});
        c.Open();
        EXPECT_EQ(Opened(), ExpectedOpens(c.zTop));
        c.Close();
        EXPECT_EQ(Closed(), ExpectedCloses(c.zTop));
        // A partial chain frees everything at close, just like the full one.
        EXPECT_EQ(Library_GetBlocksLeftAtMemClose(), 0);
        // Each case opens a fresh chain, so the records are reset before the next case opens.
        vaq2test::AllowChainReopen();
    }
}

TEST_F(LibraryChain, SessionAliasFollowsTheSessionDirectoryOption) {
    // The option's value follows its name directly, so "SessionDirsrv1" names the directory srv1.
    PrepareSettings({"SessionDirsrv1"});
    J_Open();
    char out[FILE_MAX_PATH];
    File_SubstituteAlias(out, "SESSION:x", 0, 0);
    // SESSION: expands to the LOCAL: device followed by the session directory and a slash.
    EXPECT_STREQ(out, "LOCAL:srv1/x");
    J_Close();
}

TEST_F(LibraryChain, SessionDirectoriesInsideTheWorkingDirectoryAreKept) {
    struct Case {
        const char* option;
        const char* expanded;
    };
    // A trailing slash is not doubled, "." is kept as given, and "..x" is an ordinary name rather
    // than a parent step.
    const Case cases[] = {
        {"SessionDirsrv1", "LOCAL:srv1/x"},
        {"SessionDira/b/", "LOCAL:a/b/x"},
        {"SessionDir.", "LOCAL:./x"},
        {"SessionDir..x", "LOCAL:..x/x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        PrepareSettings({c.option});
        J_Open();
        char out[FILE_MAX_PATH];
        File_SubstituteAlias(out, "SESSION:x", 0, 0);
        EXPECT_STREQ(out, c.expanded);
        J_Close();
        vaq2test::AllowChainReopen();
    }
}

TEST_F(LibraryChain, SessionAliasIsTheStandardDeviceWithoutTheOption) {
    PrepareSettings({});
    J_Open();
    char out[FILE_MAX_PATH];
    File_SubstituteAlias(out, "SESSION:config.qsc", 0, 0);
    // Without the option, SESSION: maps straight onto LOCAL: with no directory added.
    EXPECT_STREQ(out, "LOCAL:config.qsc");
    J_Close();
}

TEST_F(LibraryChain, SystemEventsHaveTheirFixedNumbersAndTheFirstModuleEventIs32) {
    PrepareSettings({});
    J_Open();
    struct Fixed {
        QTaskEvent nEvent;
        const char* zName;
    };
    const Fixed fixed[] = {
        {0, "Create"},           {1, "Run"},           {2, "Delete"},          {3, "PrepareDelete"},
        {4, "ParentChanged"},    {5, "Enter"},         {6, "Leave"},           {7, "SetPosition"},
        {8, "GetCameraTarget"},  {9, "LineOfSight"},   {10, "TraceLines"},     {11, "GetNextZ"},
        {12, "GetMaterial"},     {13, "CollisionEval"}, {14, "ModifyGroundMaterial"},
        {15, "EnterImmediately"}, {16, "LeaveImmediately"}, {17, "EnterCameraCube"}, {18, "LeaveCameraCube"},
    };
    for (const Fixed& f : fixed) {
        EXPECT_STREQ(QTask_GetQTaskEventName(f.nEvent), f.zName) << f.nEvent;
        // Events 5 to 18 must each report a context; events 0 to 4 are not checked either way.
        if (f.nEvent >= 5) {
            EXPECT_TRUE(QTask_QTaskEventHasContext(f.nEvent)) << f.nEvent;
        }
    }
    // The test expects 32 from this call, after the fixed events 0 to 18.
    EXPECT_EQ(QTask_GetQTaskNotDeallocatedQTaskEvent(), 32);

    // Property bits 7 and 8 tell whether a type answers events 15 and 16.
    const QTaskType probe = QTask_NewQTaskType("Probe", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
    const QTaskEventFn handler = [](QTask*, void*) -> void* { return nullptr; };
    const uint16_t before = QTask_GetQTaskTypeProperties(probe);
    // The mask 0x180 covers bit 7 (0x80) and bit 8 (0x100); a new type derived from the base type
    // has neither set.
    EXPECT_EQ(before & 0x180, 0);
    QTask_LinkQTaskEventHandlerFn(probe, 15, handler);
    // Linking a handler for event 15 sets bit 7 alone.
    EXPECT_EQ(QTask_GetQTaskTypeProperties(probe) & 0x180, 0x80);
    QTask_LinkQTaskEventHandlerFn(probe, 16, handler);
    QTask_LinkQTaskEventHandlerFn(probe, 17, handler);
    // Event 17 adds no property bit, so the properties are exactly the earlier ones plus the two
    // bits.
    EXPECT_EQ(QTask_GetQTaskTypeProperties(probe), before | 0x180);
    // The probe type is deleted before the chain closes, so the close still finds no leftover
    // blocks.
    QTask_DeleteQTaskType(probe);
    J_Close();
}

TEST_F(LibraryChain, NoModuleLeaksAndNoBlockOutlivesTheChain) {
    PrepareSettings({});
    J_Open();
    J_Close();
    EXPECT_EQ(Library_GetBlocksLeftAtMemClose(), 0);
    // Both counters reach zero: nothing was left for the memory close to count, and nothing
    // remains allocated afterwards.
    EXPECT_EQ(Mem_GetCurrentAllocations(), 0);
}

TEST_F(LibraryChain, BlocksLeftAtCloseAreCountedAndFreed) {
    PrepareSettings({});
    J_Open();
    // Two blocks that are never freed stand in for a leak that the close must handle.
    ASSERT_NE(Mem_Alloc(64), nullptr);
    ASSERT_NE(Mem_Alloc(8), nullptr);
    J_Close();
    // The close counts the two blocks still allocated and frees them, so the allocation count then
    // reads 0.
    EXPECT_EQ(Library_GetBlocksLeftAtMemClose(), 2);
    EXPECT_EQ(Mem_GetCurrentAllocations(), 0);
}

TEST_F(LibraryChain, WarningLogIsWrittenAtClose) {
    PrepareSettings({});
    J_Open();
    J_Close();
    // The log lands in the scratch directory because the fixture made it the working directory.
    EXPECT_TRUE(vaq2test::FileExists(dir_.file("warninglog.txt")));
}

TEST_F(LibraryChain, OnAServerEveryWarningReachesTheWarningLogOnce) {
    PrepareSettings({});
    J_Open();
    LDebug_Warning("Script text cut to %d characters", 255);
    // The same formatted warning is raised twice, yet the log must hold the line only once.
    LDebug_Warning("Script text cut to %d characters", 255);
    WarningLog_Warning("Registered by its module");
    J_Close();
    const std::string log = vaq2test::ReadFile(dir_.file("warninglog.txt"));
    // Each line ends in CR LF; the first and second come from LDebug_Warning and
    // WarningLog_Warning respectively.
    for (const char* line : {"Script text cut to 255 characters\r\n", "Registered by its module\r\n"}) {
        const size_t at = log.find(line);
        ASSERT_NE(at, std::string::npos) << line << " in:\n" << log;
        // Searching again from one past the first match finds any second copy of the line.
        EXPECT_EQ(log.find(line, at + 1), std::string::npos) << line << " twice";
    }
    EXPECT_EQ(log.find("Warning:"), std::string::npos) << "the hook's prefix is not kept";
}

TEST_F(LibraryChain, QuietKeepsWarningsOutOfTheWarningLog) {
    // The "quiet" option; the chain still writes the log, but LDebug warnings stay out of it.
    PrepareSettings({"quiet"});
    J_Open();
    LDebug_Warning("Not kept");
    J_Close();
    EXPECT_EQ(vaq2test::ReadFile(dir_.file("warninglog.txt")).find("Not kept"), std::string::npos);
}

TEST_F(LibraryChain, AfterTheTestResetTheChainOpensAgainWithFreshRecords) {
    // Two rounds show that a reset chain opens and closes exactly like a new one, with fresh
    // records each time.
    for (int32_t round = 0; round < 2; ++round) {
        PrepareSettings({});
        J_Open();
        EXPECT_EQ(Opened(), ExpectedOpens()) << round;
        J_Close();
        EXPECT_EQ(Closed(), ExpectedCloses()) << round;
        EXPECT_EQ(Library_GetBlocksLeftAtMemClose(), 0) << round;
        vaq2test::AllowChainReopen();
        EXPECT_EQ(Library_GetNumberOfOpened(), 0);
        // After a reset, the block count reads -1 until a chain closes again.
        EXPECT_EQ(Library_GetBlocksLeftAtMemClose(), -1);
    }
}

// EXPECT_EXIT runs the block in a child process, so the chain left open there does not affect this
// process. The child must exit with code 1 and print the quoted text.
TEST(LibraryDeathTest, TheTestResetIsFatalWhileTheChainIsOpen) {
    vaq2test::TempDir dir;
    vaq2test::ScopedCwd cwd(dir.path());
    EXPECT_EXIT(
        {
            PrepareSettings({});
            J_Open();
            Library_ResetForTest();
        },
        testing::ExitedWithCode(1), "the chain is still open");
}

// The operator's session directory either works as given or stops the start.
TEST(LibraryDeathTest, ASessionDirectoryTheFileLayerRefusesIsFatal) {
    vaq2test::TempDir dir;
    vaq2test::ScopedCwd cwd(dir.path());
    // Each option is refused: an absolute path, a bare "..", a climb through "..", backslashed
    // paths, and a semicolon list.
    for (const char* option : {"SessionDir/tmp/elsewhere", "SessionDir..", "SessionDirsrv/../../up", "SessionDir\\srv",
                               "SessionDir..\\srv", "SessionDirsrv1;srv2"}) {
        SCOPED_TRACE(option);
        // Every option gets its own child process, so each J_Open starts from an unopened chain.
        EXPECT_EXIT(
            {
                PrepareSettings({option});
                J_Open();
            },
            testing::ExitedWithCode(1), "The session directory \".*\" is refused: give SessionDir a relative path");
    }
}

TEST(LibraryDeathTest, SecondDisplayOpenIsFatal) {
    vaq2test::TempDir dir;
    vaq2test::ScopedCwd cwd(dir.path());
    // The chain has already opened the display, so calling Display_Open again must end the child
    // with code 1.
    EXPECT_EXIT(
        {
            PrepareSettings({});
            J_Open();
            Display_Open();
        },
        testing::ExitedWithCode(1), "Display can only be opened once!");
}

}  // namespace
