/*
 * Registers the MenuFrame window type with a ten-entry parameter list: sprite base name,
 * rectangle, line-up and alignment modes, spacing and selectability. Updating its data fetches the
 * eight border sprites from the manager; Run lets a selectable frame take focus and pass its key
 * and selection to its window children; Draw lays corners at the rectangle's corners and repeats
 * the edge pieces between them.
 */
#include "ui/menu/menuframe.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>

#include "level/level.h"
#include "level/parameterlist.h"
#include "presentation/screen.h"
#include "ui/menu/menumanager.h"
#include "ui/menu/menuspace.h"

namespace {

// Index n - 1 holds sprite "<name>_<n>.spr", so the pieces go clockwise: sprite 1 is the top-left
// corner, 2 the top edge, 8 the left edge.
enum : int32_t {
    PIECE_TOP_LEFT,
    PIECE_TOP,
    PIECE_TOP_RIGHT,
    PIECE_RIGHT,
    PIECE_BOTTOM_RIGHT,
    PIECE_BOTTOM,
    PIECE_BOTTOM_LEFT,
    PIECE_LEFT,
};

struct MenuFrameModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
};
MenuFrameModule MenuFrame_t;

MenuFrame* AsFrame(QTask* task) { return reinterpret_cast<MenuFrame*>(task); }

bool IsWindow(const QTask* task) {
    const QTaskType window = MenuWindow_GetQTaskType();
    return window != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(task->nType, window);
}

int32_t Width(const QSprite* s) { return s ? QSprite_GetWidth(s) : 0; }
int32_t Height(const QSprite* s) { return s ? QSprite_GetHeight(s) : 0; }

void Piece(const QSprite* s, int64_t x, int64_t y) {
    if (s) QSprite_Register(s, static_cast<float>(x), static_cast<float>(y), 128.0f, 128.0f, 128.0f, 0, 0, 0);
}

// Whole copies of a piece of that size in the span. A piece of size 0 never
// fills a span: it draws nothing there.
int64_t Copies(int64_t span, int32_t size) {
    // A span of 100 with size 30 gives 3 copies, 90 pixels, leaving a 10-pixel gap; a span made
    // negative by wide corners gives none.
    if (size <= 0 || span <= 0) return 0;
    return std::min<int64_t>(span / size, MENUFRAME_MAX_COPIES);
}

// ---- Handlers ----

void* Create(QTask* task, void* context) {
    MenuWindow_TriggerBaseHandler(task, QTASK_EVENT_CREATE, context);
    MenuFrame* f = AsFrame(task);
    // The window base sets up first, then the frame's default rectangle, 200×40 at 220, 220, is
    // set.
    f->zSprite[0] = '\0';
    for (QSprite*& p : f->aptPiece) p = nullptr;
    f->tWindow.nXPos = 220;
    f->tWindow.nYPos = 220;
    f->tWindow.nWidth = 200;
    f->tWindow.nHeight = 40;
    return nullptr;
}

void* GetParameterList(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = MenuFrame_t.ptParameterList;
    return nullptr;
}

void* UpdateInternalData(QTask* task, void* context) {
    MenuFrame* f = AsFrame(task);
    if (QTask* manager = f->tWindow.ptMenuManager) {
        // Without a manager the pieces are kept as they were; a missing sprite leaves its piece
        // null, drawn as nothing with size 0.
        for (int32_t n = 1; n <= MENUFRAME_PIECES; ++n) {
            char name[MENUFRAME_NAME_SIZE + 16];
            // The precision keeps the read inside zSprite even when it holds no terminator.
            std::snprintf(name, sizeof name, "%.*s_%d.spr", MENUFRAME_NAME_SIZE - 1, f->zSprite, n);
            f->aptPiece[n - 1] = MenuManager_GetSprite(manager, name);
        }
    }
    return MenuWindow_TriggerBaseHandler(task, ParameterList_GetUpdateInternalDataQTaskEvent(), context);
}

void* Run(QTask* task) {
    MenuWindow& w = AsFrame(task)->tWindow;
    if (w.isSelectable) {
        MenuWindow_HitTest(task, w.nXPos, w.nYPos, w.nWidth, w.nHeight, nullptr, nullptr);
        // Focus is taken only when hovering starts, not on every frame the pointer stays.
        if (w.isHovered && !w.isPrevHovered && w.ptMenuManager) MenuManager_SetSelectedWindow(w.ptMenuManager, task);
        for (QTask* c = QTask_GetFirstChild(task); c; c = QTask_GetNextSibling(c)) {
            if (!IsWindow(c)) continue;
            auto* child = reinterpret_cast<MenuWindow*>(c);
            // Every window child gets the frame's key and selection each run; non-window children
            // are skipped.
            child->nKey = w.nKey;
            child->isSelected = w.isSelected;
        }
    }
    // The frame's key is cleared once handed on, also for a frame that is not selectable.
    w.nKey = 0;
    return MenuWindow_TriggerBaseHandler(task, QTASK_EVENT_RUN, nullptr);
}

void* Draw(QTask* task) {
    MenuWindow_TriggerBaseHandler(task, Screen_GetDrawQTaskEvent(), nullptr);
    const MenuFrame* f = AsFrame(task);
    const MenuWindow& w = f->tWindow;
    QSprite* const* p = f->aptPiece;
    const int64_t x = MenuSpace_ToScreenX(w.nXPos), y = MenuSpace_ToScreenY(w.nYPos);
    const int64_t width = w.nWidth, height = w.nHeight;

    // Top edge.
    const int32_t h1 = std::max({Height(p[PIECE_TOP_LEFT]), Height(p[PIECE_TOP]), Height(p[PIECE_TOP_RIGHT])});
    // h1, the tallest top piece, is where the side edges start below y.
    Piece(p[PIECE_TOP_LEFT], x, y);
    {
        const int32_t size = Width(p[PIECE_TOP]);
        const int64_t start = x + Width(p[PIECE_TOP_LEFT]);
        // The top edge fills the width between the corners: width 200 with 16-wide corners and an
        // 8-wide piece gives 21 copies.
        const int64_t n = Copies(width - Width(p[PIECE_TOP_LEFT]) - Width(p[PIECE_TOP_RIGHT]), size);
        for (int64_t i = 0; i < n; ++i) Piece(p[PIECE_TOP], start + i * size, y);
    }
    // The right corner is aligned to the frame's right edge, whatever gap the copies left.
    Piece(p[PIECE_TOP_RIGHT], x + width - Width(p[PIECE_TOP_RIGHT]), y);

    // Bottom edge, each piece's top on the tallest one's.
    const int32_t h2 =
        std::max({Height(p[PIECE_BOTTOM_LEFT]), Height(p[PIECE_BOTTOM]), Height(p[PIECE_BOTTOM_RIGHT])});
    // The bottom row sits so its tallest piece ends at the frame's bottom; shorter pieces share
    // the same top.
    const int64_t bottomY = y + height - h2;
    Piece(p[PIECE_BOTTOM_LEFT], x, bottomY);
    {
        const int32_t size = Width(p[PIECE_BOTTOM]);
        const int64_t start = x + Width(p[PIECE_BOTTOM_LEFT]);
        const int64_t n = Copies(width - Width(p[PIECE_BOTTOM_LEFT]) - Width(p[PIECE_BOTTOM_RIGHT]), size);
        for (int64_t i = 0; i < n; ++i) Piece(p[PIECE_BOTTOM], start + i * size, bottomY);
    }
    Piece(p[PIECE_BOTTOM_RIGHT], x + width - Width(p[PIECE_BOTTOM_RIGHT]), bottomY);

    // Side edges between them.
    const int64_t side = height - h1 - h2;
    {
        // The sides fill the height left between the rows: height 40 with rows 16 high leaves 8,
        // one copy of an 8-high piece; a frame shorter than both rows gets no sides.
        const int32_t size = Height(p[PIECE_LEFT]);
        const int64_t n = Copies(side, size);
        for (int64_t i = 0; i < n; ++i) Piece(p[PIECE_LEFT], x, y + h1 + i * size);
    }
    {
        const int32_t size = Height(p[PIECE_RIGHT]);
        const int64_t n = Copies(side, size);
        // The right side is aligned by its own piece's width.
        const int64_t rightX = x + width - Width(p[PIECE_RIGHT]);
        for (int64_t i = 0; i < n; ++i) Piece(p[PIECE_RIGHT], rightX, y + h1 + i * size);
    }
    return nullptr;
}

void BuildParameterList() {
    const uint8_t saved = PARAMETERLIST_FLAG_SAVED;
    const int32_t i32 = Level_GetParameterTypeint32(), i16 = Level_GetParameterTypeint16();
    ParameterList* l = ParameterList_New(10);
    l = ParameterList_AddParameter(l, offsetof(MenuFrame, zSprite), Level_GetParameterTypeString32(),
                                   "Sprite Resource", saved, nullptr);
    // The window fields' offsets serve for the frame because tWindow is MenuFrame's first member;
    // position and size are limited to 0..640.
    l = ParameterList_AddParameterMinMax(l, offsetof(MenuWindow, nXPos), i32, "X-Pos", saved, 0, 640);
    l = ParameterList_AddParameterMinMax(l, offsetof(MenuWindow, nYPos), i32, "Y-Pos", saved, 0, 640);
    l = ParameterList_AddParameterMinMax(l, offsetof(MenuWindow, nWidth), i32, "Width", saved, 0, 640);
    l = ParameterList_AddParameterMinMax(l, offsetof(MenuWindow, nHeight), i32, "Height", saved, 0, 640);
    l = ParameterList_AddParameter(l, offsetof(MenuWindow, eLineUpMode), i32, "LineUpMode", saved, nullptr);
    l = ParameterList_AddParameter(l, offsetof(MenuWindow, eAlignmentMode), i32, "AlignmentMode", saved, nullptr);
    l = ParameterList_AddParameter(l, offsetof(MenuWindow, nXSpacing), i16, "X-Spacing", saved, nullptr);
    l = ParameterList_AddParameter(l, offsetof(MenuWindow, nYSpacing), i16, "Y-Spacing", saved, nullptr);
    l = ParameterList_AddParameter(l, offsetof(MenuWindow, isSelectable), Level_GetParameterTypebool8(),
                                   "Is Selectable", saved, nullptr);
    MenuFrame_t.ptParameterList = l;
}

}  // namespace

void MenuFrame_Open() {
    MenuFrame_t.eType = MenuWindow_NewType("MenuFrame", sizeof(MenuFrame),
        {.pfCreate = Create, .pfRun = Run, .pfDraw = Draw, .pfDelete = QTask_NullHandlerNoContext,
         .pfGetParameterList = GetParameterList, .pfUpdateInternalData = UpdateInternalData});
    BuildParameterList();
}

void MenuFrame_Close() {
    ParameterList_Delete(MenuFrame_t.ptParameterList);
    if (MenuFrame_t.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(MenuFrame_t.eType);
    // Reset so a later Open starts fresh.
    MenuFrame_t = MenuFrameModule{};
}

QTaskType MenuFrame_GetQTaskType() { return MenuFrame_t.eType; }
