/*
 * Builds a task that lays out a level's tip heading and up to three tips in one column of text
 * objects, and remembers the newest such task so the free functions can read its size and move it.
 * HintsScreen_New loads the font and checks that the heading exists before it makes the task. The
 * Create handler takes over the font, makes the texts and measures the block, and Delete frees
 * both the texts and the font. Draw registers every present text each frame. SetPos shifts the
 * existing texts through Layout without rebuilding them.
 */
#include "ui/screens/hintsscreen.h"

#include <cstdio>

#include "foundation/lstring.h"
#include "level/configtext.h"
#include "presentation/fontmanager.h"
#include "presentation/statictilemap.h"
#include "presentation/screen.h"

namespace {

constexpr int32_t HINTSSCREEN_KEY_SIZE = 64;
constexpr int32_t HINTSSCREEN_LINE_SIZE = 1024;

struct HintsScreenModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    QTask* ptQTask = nullptr;
};
HintsScreenModule HintsScreen_t;

struct HintsCreateContext {
    QSprite* ptFont;
    float fX, fY;
    int32_t nMissionID;
};

HintsScreen* AsHints(QTask* task) { return reinterpret_cast<HintsScreen*>(task); }

// Looks up a localised text by key, with tip 0 as the heading: mission 3 tip 2 reads
// "level3tips/tip2". A missing key gives null, and callers treat that as an absent tip.
const char* Tip(int32_t missionID, int32_t tip) {
    char key[HINTSSCREEN_KEY_SIZE];
    if (tip == 0)
        std::snprintf(key, sizeof key, "level%dtips/heading", missionID);
    else
        std::snprintf(key, sizeof key, "level%dtips/tip%d", missionID, tip);
    return Config_GetLocalizedStringIfExists(key);
}

// The heading at (x, y), the tips under it two heading heights down, each
// present tip directly under the one before.
void Layout(HintsScreen* h) {
    // Places texts the same way Create does: heading at y, first tip two heading heights lower,
    // each tip one of its own heights below the previous. A missing tip takes no space.
    float y = h->fY;
    if (h->ptHeading) {
        StaticTilemap_SetPos(h->ptHeading, h->fX, h->fY);
        y += 2.0f * static_cast<float>(Text_GetHeight(h->ptHeading));
    }
    for (Text* tip : h->aptTip) {
        if (!tip) continue;
        StaticTilemap_SetPos(tip, h->fX, y);
        y += static_cast<float>(Text_GetHeight(tip));
    }
}

void* Create(QTask* task, void* context) {
    const auto* c = static_cast<const HintsCreateContext*>(context);
    HintsScreen* h = AsHints(task);
    h->ptFont = c->ptFont;
    h->fX = c->fX;
    h->fY = c->fY;
    char line[HINTSSCREEN_LINE_SIZE];
    // HintsScreen_New has already checked that the heading exists, so its text is copied here and
    // shown in capitals.
    String_Copy(line, sizeof line, Tip(c->nMissionID, 0));
    String_ToUpper(line);
    h->ptHeading = Text_New(h->ptFont, h->fX, h->fY, line);
    float width = static_cast<float>(Text_GetWidth(h->ptHeading));
    // Tips start two heading heights down, which leaves a blank line under the heading.
    float y = h->fY + 2.0f * static_cast<float>(Text_GetHeight(h->ptHeading));
    for (int32_t i = 0; i < HINTSSCREEN_TIPS; ++i) {
        h->aptTip[i] = nullptr;
        const char* tip = Tip(c->nMissionID, i + 1);
        if (!tip) continue;
        std::snprintf(line, sizeof line, "- %s", tip);
        h->aptTip[i] = Text_New(h->ptFont, h->fX, y, line);
        const float w = static_cast<float>(Text_GetWidth(h->aptTip[i]));
        // The block's width is its widest line, heading included.
        if (w > width) width = w;
        y += static_cast<float>(Text_GetHeight(h->aptTip[i]));
    }
    h->fWidth = width;
    // The height runs from the top to the bottom of the last present tip.
    h->fHeight = y - h->fY;
    // This task becomes the one that the query functions answer for.
    HintsScreen_t.ptQTask = task;
    return nullptr;
}

void* Draw(QTask* task) {
    HintsScreen* h = AsHints(task);
    if (h->ptHeading) Text_Register(h->ptHeading);
    for (Text* tip : h->aptTip)
        if (tip) Text_Register(tip);
    return nullptr;
}

void* Delete(QTask* task) {
    HintsScreen* h = AsHints(task);
    Text_Delete(h->ptHeading);
    h->ptHeading = nullptr;
    for (Text*& tip : h->aptTip) {
        Text_Delete(tip);
        tip = nullptr;
    }
    // The font reference taken in HintsScreen_New is released here, together with the task.
    Font_Delete(h->ptFont);
    h->ptFont = nullptr;
    // Only one is tracked: deleting any hints screen forgets the live one.
    HintsScreen_t.ptQTask = nullptr;
    return nullptr;
}

}  // namespace

void HintsScreen_Open() {
    const QTaskType t = HintsScreen_t.eType =
        QTask_NewQTaskType("HintsScreen", sizeof(HintsScreen), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, Create);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, Delete);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_RUN, QTask_NullHandlerNoContext);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Screen_GetDrawQTaskEvent(), Draw);
}

void HintsScreen_Close() {
    if (HintsScreen_t.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(HintsScreen_t.eType);
    HintsScreen_t = HintsScreenModule{};
}

QTaskType HintsScreen_GetQTaskType() { return HintsScreen_t.eType; }

QTask* HintsScreen_New(QTask* parent, float x, float y, int32_t missionID, const char* font) {
    // Returns null until HintsScreen_Open has registered the type.
    if (HintsScreen_t.eType == QTASK_TYPE_UNDEFINED) return nullptr;
    QSprite* sprite = Font_Load(font);
    if (!sprite) {
        FontManager_DeleteFontByName(font);  // the failed load's reference
        return nullptr;
    }
    // Without a heading nothing is made, and the font just loaded is released.
    if (!Tip(missionID, 0)) {
        Font_Delete(sprite);
        return nullptr;
    }
    // The context lives on the stack; Create copies everything it needs from it during
    // QTask_NewFn.
    HintsCreateContext context{sprite, x, y, missionID};
    return QTask_NewFn(parent, HintsScreen_t.eType, &context);
}

QTask* HintsScreen_GetQTask() { return HintsScreen_t.ptQTask; }

int32_t HintsScreen_GetSize(float* width, float* height) {
    // Reads the newest hints screen; without one the function returns 0.
    const HintsScreen* h = AsHints(HintsScreen_t.ptQTask);
    if (!h) return 0;
    if (width) *width = h->fWidth;
    if (height) *height = h->fHeight;
    return 1;
}

int32_t HintsScreen_GetPos(float* x, float* y) {
    const HintsScreen* h = AsHints(HintsScreen_t.ptQTask);
    if (!h) return 0;
    if (x) *x = h->fX;
    if (y) *y = h->fY;
    return 1;
}

void HintsScreen_SetPos(float x, float y) {
    HintsScreen* h = AsHints(HintsScreen_t.ptQTask);
    if (!h) return;
    h->fX = x;
    h->fY = y;
    // Only moves the existing texts. The stored width and height stay valid because the lines
    // themselves are unchanged.
    Layout(h);
}
