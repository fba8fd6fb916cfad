// Arbitrary bytes as the text file of an ASCII box: loaded, wrapped to a
// width taken from the input and scrolled to the lines the input names. The
// top line must stay inside the text and its pointer inside the buffer.
// Input layout: byte 0 the box width, byte 1 the number of scroll bytes at
// the end (at most 31); the bytes between are the file.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "foundation/file.h"
#include "foundation/lstring.h"
#include "fuzz_support.h"
#include "level/parameterlist.h"
#include "presentation/screen.h"
#include "ui/menu/menumanager.h"
#include "ui/widgets/asciibox.h"
#include "ui/widgets/slidebar.h"

namespace {

constexpr char kPack[] = "LOCAL:menusystem/menusystem.res";

void Open() {
    fuzzsupport::OpenServerChainWithData();
}

void Check(const AsciiBox* b, size_t fileSize) {
    if (!b->pBuffer) {
        if (b->nLineCount != 0 || b->nTopLine != 0) std::abort();
        return;
    }
    if (b->nTopLine < 0 || (b->nLineCount > 0 && b->nTopLine >= b->nLineCount)) std::abort();
    if (b->pTopLine < b->pBuffer + 1 || b->pTopLine > b->pBuffer + 1 + fileSize) std::abort();
    if (b->pTopLine[-1] != '\0') std::abort();  // always a line start
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool opened = false;
    if (!opened) {
        Open();
        opened = true;
    }
    if (size < 2) return 0;
    const size_t scrolls = data[1] & 31u;
    if (size < 2 + scrolls) return 0;
    const size_t fileSize = size - 2 - scrolls;
    File* file = File_New("fuzz.txt", "w");
    if (!file) std::abort();
    if (fileSize > 0) File_Write(file, data + 2, static_cast<int32_t>(fileSize));
    File_Delete(file);

    QTask* holder = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
    auto* m = reinterpret_cast<MenuManager*>(QTask_NewFn(holder, MenuManager_GetQTaskType(), nullptr));
    String_Copy(m->zResourcePath, sizeof m->zResourcePath, kPack);
    int32_t isLoading = 1;
    QTask_TriggerQTaskEvent(&m->tQTask, ParameterList_GetUpdateInternalDataQTaskEvent(), &isLoading);

    QTask* task = QTask_NewFn(&m->tQTask, AsciiBox_GetQTaskType(), nullptr);
    auto* b = reinterpret_cast<AsciiBox*>(task);
    b->tWindow.ptMenuManager = &m->tQTask;
    String_Copy(b->zFont, sizeof b->zFont, "menufont.fnt");
    String_Copy(b->zFile, sizeof b->zFile, "fuzz.txt");
    b->tWindow.nWidth = data[0];
    QTask_TriggerQTaskEvent(task, ParameterList_GetUpdateInternalDataQTaskEvent(), &isLoading);
    if (!b->ptFont) std::abort();  // the menu font is part of the data
    Check(b, fileSize);

    const uint8_t* scroll = data + size - scrolls;
    for (size_t i = 0; i < scrolls; ++i) {
        QTask_TriggerQTaskEventNoContext(task, Screen_GetDrawQTaskEvent());
        if (b->ptSlideBar) SlideBar_SetIntValue(b->ptSlideBar, scroll[i]);
        QTask_TriggerQTaskEventNoContext(task, QTASK_EVENT_RUN);
        Check(b, fileSize);
    }
    QTask_TriggerQTaskEventNoContext(task, MenuWindow_GetChangeLanguageEvent());
    Check(b, fileSize);
    QTask_Delete(holder);
    return 0;
}
