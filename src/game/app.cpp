/*
 * Runs the whole process: AppMain_Main reads the command line and options, opens the system with
 * App_Open, then calls App_Run once per loop pass until the continue status drops, and finally
 * calls App_Close and returns the exit status. App_Open installs the network interrupt functions,
 * registers the "App_IsClient" script function and the version resource, creates the root flow and
 * requests the first flow event. App_Run drives that root flow task through App_RunCycle.
 * App_Close saves and leaves the net game only while tasks remain.
 */
#include "game/app.h"

#include <sched.h>

#include "foundation/ldebug.h"
#include "foundation/pc_appcontext.h"
#include "foundation/pc_cpu.h"
#include "foundation/pc_real.h"
#include "foundation/qtask.h"
#include "foundation/resource.h"
#include "game/flow.h"
#include "game/game.h"
#include "game/library.h"
#include "presentation/display.h"
#include "script/symbol.h"

namespace {

void CheckForSaveGame() {}

// Script function "App_IsClient": whether the command line asks to join a server.
ScriptValue App_IsClientScript(ScriptContext, ScriptArgs*) {
    const int32_t isClient = AppContext_IsClientCmdJoin();
    // The same flag is returned in both numeric forms, with empty text.
    return ScriptValue{isClient, static_cast<double>(isClient), ""};
}

void App_MPRunNetworkWhileLoading(const char*) { Game_MPRunNetwork(); }

void App_RunFlow(void* flow) { QTask_TriggerQTaskEventNoContext(static_cast<QTask*>(flow), QTASK_EVENT_RUN); }

}  // namespace

int32_t AppMain_Main(int32_t argc, const char* const* argv) {
    AppMain_JoinCmdLine(argc, argv);
    AppMain_SetDefaults();
    AppMain_ScanOptions();
    // The FPU is put in IEEE mode before opening, and each pass checks and restores it before
    // running a cycle.
    Real_SetFPUStateIEEE();
    Main_SetContinueStatus(App_Open());
    CPU_TestCPU();
    while (Main_GetContinueStatus()) {
        Real_CheckFPUState();
        Real_SetFPUStateIEEE();
        if (AppContext_IsActive()) {
            App_Run();
        } else {
            App_Run();
            sched_yield();
        }
    }
    App_Close();
    return Main_GetExitStatus();
}

int32_t App_Open() {
    Main_SetExitStatus(0);
    CheckForSaveGame();
    App_InstallStopSignalHandlers();
    AppContext_SetName(APP_NAME);
    AppContext_SetUseQVMOnly(1);
    // Long work in the lower layers (loading, directory listings) keeps the
    // network running through these.
    App_SetNetworkInterruptFns(Flow_RunNetworkInterrupt, App_MPRunNetworkWhileLoading);
    J_Open();
    Script_RegisterFunction("App_IsClient", App_IsClientScript, 0, 0);
    Resource_NewROMResource("GLOBAL:version", static_cast<int32_t>(sizeof(APP_VERSION)), APP_VERSION);
    Flow_New(nullptr);
    Flow_NetLoad();
    Flow_RequestEvent(App_GetFirstFlowEvent());
    return 1;
}

void App_Run() {
    QTask* flow = Flow_GetQTask();
    if (!flow) LDebug_Fatal("App_Run: there is no root flow task.");
    // The depth is taken before the cycle so that a quit can cut the protected stack back to
    // exactly this level.
    const int32_t protectedDepth = QTask_GetProtectedQTaskStackDepth();
    if (App_RunCycle(App_RunFlow, flow)) {
        // Traversals the quit left keep no saved tasks.
        QTask_CutProtectedQTaskStack(protectedDepth);
        Main_SetContinueStatus(0);
    }
}

void App_Close() {
    // With no tasks left there is no root flow to save or delete, so only the display and the
    // lower layers are closed.
    if (QTask_GetNumberOfQTasks() != 0) {
        Flow_NetSave();
        Flow_LeaveNetGame();
        QTask_Delete(Flow_GetQTask());
    }
    Display_UnsetMode(0);
    J_Close();
    // The interrupt functions set in App_Open are cleared once the flow they call into is gone.
    App_SetNetworkInterruptFns(nullptr, nullptr);
}

int32_t App_GetFirstFlowEvent() {
    return AppContext_IsClientCmdJoin() ? APP_FLOW_EVENT_CLIENT_JOIN : APP_FLOW_EVENT_GAME;
}
