/*
 * Defines a menu window type that Create centres both ways, makes unselectable and sets to
 * Left/Right navigation. Its Draw lays a border and four background layers over the base window,
 * all scaled by the manager's fade count up to eight. One parameter list, built at Open and shared
 * by every dialog, exposes the position, size and SwapKeys fields, and GetParameterList hands it
 * out through its context. DialogWindow_UseLeftRight reads SwapKeys only from windows of this type
 * or one derived from it.
 */
#include "ui/menu/dialogwindow.h"

#include <algorithm>
#include <cstddef>

#include "level/level.h"
#include "level/parameterlist.h"
#include "presentation/screen.h"
#include "ui/menu/menumanager.h"
#include "ui/menu/menuscreen.h"
#include "ui/menu/menuspace.h"

namespace {

struct DialogWindowModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
};
DialogWindowModule DialogWindow_t;

DialogWindow* AsDialog(QTask* task) { return reinterpret_cast<DialogWindow*>(task); }

void* Create(QTask* task, void* context) {
    // The base window's create runs first, so the values below replace any it set.
    MenuWindow_TriggerBaseHandler(task, QTASK_EVENT_CREATE, context);
    DialogWindow* d = AsDialog(task);
    d->tWindow.eAlignmentMode = MENUWINDOW_ALIGN_CENTRE;
    d->tWindow.eVerticalAlignmentMode = MENUWINDOW_ALIGN_CENTRE;
    d->tWindow.isSelectable = 0;
    d->isSwapKeys = 1;
    return nullptr;
}

void* GetParameterList(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = DialogWindow_t.ptParameterList;
    return nullptr;
}

void* Draw(QTask* task) {
    // The base draw runs first, so the frame layers are drawn after it.
    MenuWindow_TriggerBaseHandler(task, Screen_GetDrawQTaskEvent(), nullptr);
    const MenuWindow& w = AsDialog(task)->tWindow;
    const int32_t fade = w.ptMenuManager ? MenuManager_GetFadeCount(w.ptMenuManager) : 0;
    // A fade count of 4 gives t = 0.5; 8 and above give full strength.
    const float t = std::min(1.0f, static_cast<float>(fade) / 8.0f);
    // Only the corner is converted from menu space; width and height are added to it unconverted.
    const int64_t sx = MenuSpace_ToScreenX(w.nXPos), sy = MenuSpace_ToScreenY(w.nYPos);
    const float x0 = static_cast<float>(sx), y0 = static_cast<float>(sy);
    const float x1 = static_cast<float>(sx + w.nWidth), y1 = static_cast<float>(sy + w.nHeight);
    const float titleY = y0 + 20.0f;
    MenuScreen_DrawBorder(x0, y0, x1, y1, titleY, t, 0.2f, 0, 0);
    MenuScreen_DrawBackground(x0, y0, x1, y1, titleY, t, 0.2f, 0.05f, 1.0f, 0.0f, 0);
    MenuScreen_DrawBackground(x0, y0, x1, y1, titleY, t, 0.01f * t, 0.1f * t, 1.0f, 1.0f, 0);
    MenuScreen_DrawBackground(x0, y0, x1, y1, titleY, t, 0.9f * t, 0.1f * t, 0.1f, 0.1f, 1);
    MenuScreen_DrawBackground(x0, y0, x1, y1, titleY, t, 0.6f * t, 0.6f * t, 0.0f, 0.0f, 1);
    return nullptr;
}

void BuildParameterList() {
    const uint8_t saved = PARAMETERLIST_FLAG_SAVED;
    const int32_t i32 = Level_GetParameterTypeint32();
    ParameterList* l = ParameterList_New(5);
    // MenuWindow offsets serve a DialogWindow because tWindow is its first member. Each field is
    // saved and bounded to 0..640.
    l = ParameterList_AddParameterMinMax(l, offsetof(MenuWindow, nXPos), i32, "X-Pos", saved, 0, 640);
    l = ParameterList_AddParameterMinMax(l, offsetof(MenuWindow, nYPos), i32, "Y-Pos", saved, 0, 640);
    l = ParameterList_AddParameterMinMax(l, offsetof(MenuWindow, nWidth), i32, "Width", saved, 0, 640);
    l = ParameterList_AddParameterMinMax(l, offsetof(MenuWindow, nHeight), i32, "Height", saved, 0, 640);
    l = ParameterList_AddParameterMinMax(l, offsetof(DialogWindow, isSwapKeys), Level_GetParameterTypebool8(),
                                         "SwapKeys", saved, 0, 640);
    DialogWindow_t.ptParameterList = l;
}

}  // namespace

void DialogWindow_Open() {
    DialogWindow_t.eType = MenuWindow_NewType("DialogWindow", sizeof(DialogWindow),
        {.pfCreate = Create, .pfDraw = Draw, .pfDelete = QTask_NullHandlerNoContext,
         .pfGetParameterList = GetParameterList});
    BuildParameterList();
}

void DialogWindow_Close() {
    // The module reset below nulls the list for GetParameterList once it is deleted.
    ParameterList_Delete(DialogWindow_t.ptParameterList);
    if (DialogWindow_t.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(DialogWindow_t.eType);
    DialogWindow_t = DialogWindowModule{};
}

QTaskType DialogWindow_GetQTaskType() { return DialogWindow_t.eType; }

int32_t DialogWindow_UseLeftRight(QTask* dialog) {
    const QTaskType t = DialogWindow_t.eType;
    // Null, an unopened type or a window of an unrelated type answers 0; derived types count.
    if (!dialog || t == QTASK_TYPE_UNDEFINED || !QTask_IsQTaskTypeDerived(dialog->nType, t)) return 0;
    return AsDialog(dialog)->isSwapKeys;
}
