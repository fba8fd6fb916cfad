// Loads arbitrary bytes that pass the pack check as a menu's resource pack:
// the menu manager lists the directory the pack names, loads its sprites,
// pictures and fonts into its tables, then takes the input's key bytes from
// the key ring on a screen of selectable windows and TAB stops, and frees
// everything again. Input layout: byte 0 is the number of key bytes at the
// end (at most 63); the bytes between are the pack.
//
// A sprite, picture or font member whose file is broken stops the program by
// design (the loaders name the file); that ends the run cleanly. Any other
// fatal error stays a finding.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/ldebug.h"
#include "foundation/lstring.h"
#include "fuzz_support.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "ui/menu/keyinterface.h"
#include "ui/menu/menumanager.h"

namespace {

constexpr char kPack[] = "LOCAL:menusystem/fuzzmenu.res";
constexpr int32_t kScreenID = 900;
constexpr size_t kMaxPack = 1 << 16;

bool isBrokenMember = false;

void Print(const char* text) {
    std::fputs(text, stderr);
    // The loaders' own refusals of a broken member file.
    if (std::strstr(text, "LOCAL:menusystem/") || std::strstr(text, "Failed to load resource")) isBrokenMember = true;
}

void Open() {
    fuzzsupport::OpenServerChainWithData();
    LDebug_SetPrint(Print);
    LDebug_SetAbort([] {
        if (isBrokenMember) _exit(0);
        std::abort();
    });
}

MenuWindow* NewWindow(QTask* parent, QTask* manager, uint8_t isSelectable, uint8_t isTabStop) {
    auto* w = reinterpret_cast<MenuWindow*>(MenuWindow_New(parent, manager));
    w->isSelectable = isSelectable;
    w->isTabStop = isTabStop;
    return w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool opened = false;
    if (!opened) {
        Open();
        opened = true;
    }
    if (size < 1) return 0;
    const size_t keys = data[0] & 63u;
    if (size < 1 + keys) return 0;
    const uint8_t* pack = data + 1;
    const size_t packSize = size - 1 - keys;
    if (packSize > kMaxPack || Resource_CheckPack(pack, static_cast<int32_t>(packSize))) return 0;
    fuzzsupport::RegisterAsLoadedFile(kPack, pack, packSize);

    QTask* holder = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
    auto* m = reinterpret_cast<MenuManager*>(QTask_NewFn(holder, MenuManager_GetQTaskType(), nullptr));
    String_Copy(m->zResourcePath, sizeof m->zResourcePath, kPack);
    int32_t isLoading = 1;
    QTask_TriggerQTaskEvent(&m->tQTask, ParameterList_GetUpdateInternalDataQTaskEvent(), &isLoading);

    // A screen of three selectable windows (one holding another) and two stops.
    MenuWindow* screen = NewWindow(&m->tQTask, &m->tQTask, 0, 0);
    Level_ClearQTaskID(kScreenID);
    Level_DefineQTaskID(kScreenID, &screen->tQTask);
    NewWindow(&screen->tQTask, &m->tQTask, 1, 0);
    NewWindow(&NewWindow(&screen->tQTask, &m->tQTask, 1, 1)->tQTask, &m->tQTask, 1, 0);
    NewWindow(&screen->tQTask, &m->tQTask, 0, 1);
    NewWindow(&screen->tQTask, &m->tQTask, 1, 0);
    MenuManager_ActivateScreen(&m->tQTask, kScreenID, 1);
    m->eState = MENUMANAGER_STATE_INTERACTIVE;

    const uint8_t* key = data + size - keys;
    for (size_t i = 0; i < keys; ++i) {
        const int32_t code = static_cast<int8_t>(key[i]);
        if (code != 0) KeyInterface_AddKeyToBuffer(code);
        if (i % 4 == 3 || i + 1 == keys) QTask_TriggerQTaskEventNoContext(&m->tQTask, QTASK_EVENT_RUN);
        if (m->eState != MENUMANAGER_STATE_INTERACTIVE) m->eState = MENUMANAGER_STATE_INTERACTIVE;
    }
    for (const char* name : {"pointer.spr", "menufont.fnt", ""}) {
        MenuManager_GetSprite(&m->tQTask, name);
        MenuManager_GetFont(&m->tQTask, name);
        MenuManager_GetPicture(&m->tQTask, name);
    }
    QTask_Delete(holder);
    KeyInterface_FlushBuffer();
    return 0;
}
