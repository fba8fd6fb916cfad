/*
 * Builds and draws the loading record: New loads the picture, hints, fonts and texts, then draws
 * three frames; UpdateProgress and UpdateText advance the bar or the status line and redraw;
 * Delete frees what New made. Each frame is drawn whole in UpdateScreen, through the record's own
 * render context, then handed to the observer. New and Delete keep a module-wide count of live
 * records.
 */
#include "ui/menu/loadingscreen.h"

#include <cstdio>

#include "foundation/lstring.h"
#include "foundation/memory.h"
#include "foundation/pc_appcontext.h"
#include "foundation/resource.h"
#include "level/gamestate.h"
#include "level/mission.h"
#include "presentation/display.h"
#include "presentation/fontmanager.h"
#include "presentation/picture.h"
#include "presentation/qsprite.h"
#include "presentation/screen.h"
#include "presentation/statictilemap.h"
#include "ui/screens/hintsscreen.h"
#include "ui/screens/missionscorescreen.h"

namespace {

constexpr int32_t LOADINGSCREEN_PATH_SIZE = 260;
constexpr int32_t LOADINGSCREEN_FONT_NAME_SIZE = 260;
constexpr int32_t LOADINGSCREEN_MISSION_TEXT_SIZE = 256;
constexpr uint32_t LOADINGSCREEN_FLAG_ALPHA = STATICTILEMAP_FLAG_ALPHA;
constexpr float LOADINGSCREEN_BAR_WIDTH = 0.8f;  // of the display width
constexpr float LOADINGSCREEN_LINE_Y = 0.92f;    // of the display height

struct LoadingScreenModule {
    int32_t nLive = 0;
    LoadingScreen_ObserverFn pfObserver = nullptr;
};
LoadingScreenModule LoadingScreen_t;

bool IsNetworkGame() { return GameState_GetGameMode() == GAME_GAMEMODE_MULTIPLAYER; }

float DisplayWidth() { return static_cast<float>(Display_GetActiveMode()->nWidth); }
float DisplayHeight() { return static_cast<float>(Display_GetActiveMode()->nHeight); }

// A loading font by its name for the display's width; a font that cannot be
// loaded gives null (its texts stay empty) and leaves no reference behind.
QSprite* LoadFont(const char* name) {
    char path[LOADINGSCREEN_FONT_NAME_SIZE];
    path[0] = '\0';
    GameState_GetLoadFont(path, sizeof path, name);
    QSprite* font = Font_Load(path);
    if (!font) FontManager_DeleteFontByName(path);
    return font;
}

// The mission's own picture, else the common one; null when neither loads.
Picture* LoadPicture(int32_t missionID, const Mission* mission) {
    char path[LOADINGSCREEN_PATH_SIZE];
    // First choice is the numbered picture, as mission 7 gives "loading07.jpg"; a missing one
    // falls back to the mission folder's own picture.
    std::snprintf(path, sizeof path, "LOCAL:menusystem/loading%02d.jpg", missionID);
    if (!Resource_Exists(path) && mission) {
        // Each part cut to fit, as an over-long folder names no file anyway.
        String_sprintf(path, sizeof path, "LOCAL:%s/loading.jpg", mission->zMissionDir);
    }
    // A path that names no file, or a picture that fails to load, ends at the common picture.
    Picture* picture = Resource_Exists(path) ? Picture_Load(path) : nullptr;
    return picture ? picture : Picture_Load("LOCAL:menusystem/loading.jpg");
}

QTask* NewHintsScreen(int32_t missionID) {
    // The hints pack is loaded only for the hints screen's creation and unloaded after it unless
    // it was already loaded, so a caller's loaded pack stays.
    const bool wasLoaded = Resource_IsLoaded(LOADINGSCREEN_HINTS_RESOURCE) != 0;
    Resource_Load(LOADINGSCREEN_HINTS_RESOURCE, nullptr);
    char font[LOADINGSCREEN_FONT_NAME_SIZE];
    font[0] = '\0';
    GameState_GetLoadFont(font, sizeof font, "small");
    // Placed at 5% of the width and 75% of the height, e.g. (32, 360) on a 640×480 display.
    QTask* hints = HintsScreen_New(nullptr, 0.05f * DisplayWidth(), 0.75f * DisplayHeight(), missionID, font);
    if (!wasLoaded) Resource_Unload(LOADINGSCREEN_HINTS_RESOURCE);
    return hints;
}

void BuildMissionText(LoadingScreen* s, const Mission* mission) {
    // A network mission id that names no mission shows an empty name.
    char name[LOADINGSCREEN_MISSION_TEXT_SIZE];
    String_Copy(name, sizeof name, mission ? mission->zName : "");
    String_ToUpper(name);
    s->ptBigFont = LoadFont("big");
    s->ptMissionText = Text_New(s->ptBigFont, 0.5f * DisplayWidth(), 0.2f * DisplayHeight(), name);
    StaticTilemap_SetFlags(s->ptMissionText, STATICTILEMAP_FLAG_CENTRE, STATICTILEMAP_FLAG_CENTRE);
}

void Shade(float x, float y, float width, float height, int32_t list) {
    QSprite_RegisterBlankA(x, y, width, height, 0.0f, 0.0f, 0.0f, 0.5f, LOADINGSCREEN_FLAG_ALPHA, list);
}

// The score table of the last mission and the hints under it, on one
// shaded panel.
void DrawPanel(LoadingScreen* s, float w0, float h0) {
    float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f, margin = 0.0f;
    // The panel starts at the score table's rectangle with a margin of 5% of the height; without a
    // table it starts at the hints' position with no size.
    if (QTask* score = GameState_GetMissionScoreScreen()) {
        margin = 0.05f * h0;
        MissionScoreScreen_GetPos(score, &x, &y);
        MissionScoreScreen_GetSize(score, &w, &h);
    } else if (s->ptHintsScreen) {
        HintsScreen_GetPos(&x, &y);
    }
    if (s->ptHintsScreen) {
        float hw = 0.0f, hh = 0.0f;
        HintsScreen_GetSize(&hw, &hh);
        // The hints go centred under the table: a table at y 100 and 200 high on a 480-high
        // display puts them at y 324.
        HintsScreen_SetPos(0.5f * w0 - 0.5f * hw, y + h + margin);
        if (hw > w) w = hw;
        h += hh + margin;
        QTask_TriggerQTaskEventNoContext(s->ptHintsScreen, Screen_GetDrawQTaskEvent());
    }
    // The shade spans 2.5% to 97.5% of the display width and reaches 5% of the height above and
    // below: with hints 50 high in that example, h is 274 and the shade runs from y 76 for 322
    // pixels. An h of 0 means nothing was laid out, so no shade.
    if (h != 0.0f) Shade(0.025f * w0, y - 0.05f * h0, w0 - 2.0f * 0.025f * w0, h + 2.0f * 0.05f * h0, 0);
}

}  // namespace

LoadingScreen* LoadingScreen_New(int32_t steps, int32_t missionID, int32_t showHints) {
    // Zeroed right after allocation, so each pointer starts null and Delete can free any record
    // whatever New skipped.
    auto* s = static_cast<LoadingScreen*>(Mem_AllocFn(sizeof(LoadingScreen), alignof(LoadingScreen)));
    *s = LoadingScreen{};
    const Mission* mission = Mission_GetMissionFromID(missionID);
    RenderContext_Alloc(&s->tRenderContext, 1);
    const RenderRect whole{0.0f, 0.0f, DisplayWidth(), DisplayHeight()};
    RenderContext_SetClippingRect(&s->tRenderContext, &whole);
    s->nTotal = steps;
    s->nMissionID = missionID;
    // Mission id 0 gets no picture, hints or mission name, only the bar and the status line.
    if (missionID != 0) {
        void* pack = Resource_Load(LOADINGSCREEN_RESOURCE, nullptr);
        s->ptPicture = LoadPicture(missionID, mission);
        Resource_Flush(pack);
        if (showHints) s->ptHintsScreen = NewHintsScreen(missionID);
        if (IsNetworkGame()) BuildMissionText(s, mission);
    }
    s->ptSmallFont = LoadFont("small");
    s->ptStatusText = Text_New(s->ptSmallFont, 20.0f, LOADINGSCREEN_LINE_Y * DisplayHeight(), "");
    LoadingScreen_SetTextColour(s, 1.0f, 1.0f, 1.0f);
    ++LoadingScreen_t.nLive;
    // Three frames with no progress are drawn before returning, so nFrames is 3 for a fresh
    // record.
    for (int32_t i = 0; i < 3; ++i) LoadingScreen_UpdateProgress(s, 0);
    return s;
}

void LoadingScreen_Delete(LoadingScreen* s) {
    // A null record is ignored and leaves the live count alone.
    if (!s) return;
    RenderContext_DeAlloc(&s->tRenderContext);
    if (s->ptPicture) Picture_Delete(s->ptPicture);
    Text_Delete(s->ptStatusText);
    Font_Delete(s->ptSmallFont);
    // Made only in a network game, but released whatever the mode is now, so a
    // mode changed on the road leaks nothing.
    if (s->ptMissionText) Text_Delete(s->ptMissionText);
    if (s->ptBigFont) Font_Delete(s->ptBigFont);
    if (s->ptHintsScreen) QTask_Delete(s->ptHintsScreen);
    Mem_DeAlloc(s);
    --LoadingScreen_t.nLive;
}

void LoadingScreen_UpdateText(LoadingScreen* s, const char* text) {
    // Outside a network game the call does nothing; a null text empties the line and a long one is
    // cut to the record's buffer.
    if (!s || !IsNetworkGame()) return;
    String_Copy(s->zStatus, sizeof s->zStatus, text ? text : "");
    Text_SetString(s->ptStatusText, s->zStatus);
    for (int32_t i = 0; i < 3; ++i) LoadingScreen_UpdateScreen(s);
}

void LoadingScreen_UpdateProgress(LoadingScreen* s, int32_t steps) {
    if (!s) return;
    s->nProgress += steps;
    LoadingScreen_UpdateScreen(s);
}

void LoadingScreen_SetTextColour(LoadingScreen* s, float red, float green, float blue) {
    if (!s || !s->ptStatusText) return;
    // Each 0..1 intensity is scaled to the renderer's 0..128, so white is 128, 128, 128.
    StaticTilemap_SetRGB(s->ptStatusText, 128.0f * red, 128.0f * green, 128.0f * blue);
}

void LoadingScreen_UpdateScreen(LoadingScreen* s) {
    if (!s) return;
    ++s->nFrames;
    const float w0 = DisplayWidth();
    const float h0 = DisplayHeight();
    if (s->ptPicture) {
        s->ptPicture->nPri = -1;
        // Centred by integer halves: a 512-wide picture on a 640-wide display sits at x 64.
        s->ptPicture->fX = static_cast<float>((static_cast<int32_t>(w0) - Picture_GetWidth(s->ptPicture)) / 2);
        s->ptPicture->fY = static_cast<float>((static_cast<int32_t>(h0) - Picture_GetHeight(s->ptPicture)) / 2);
    }
    if (AppContext_IsDraw()) {
        Display_StartFrame();
        int32_t background[3];
        Display_GetBackgroundColour(background);
        // Cleared to black, then the display's own background colour is restored so it outlives
        // the loading frame.
        Display_SetBackgroundColourFn(0, 0, 0);
        Display_Clear();
        Display_SetBackgroundColourFn(background[0], background[1], background[2]);
        RenderContext_SetActiveRenderContext(&s->tRenderContext, 1);
        if (s->ptPicture) Q3DPicture_RegisterSize(s->ptPicture, 0.0f, 0.0f, w0, h0, -1);
        // The bar: its dark background, then the red part done.
        const float barX = (w0 - LOADINGSCREEN_BAR_WIDTH * w0) * 0.5f;
        const float barY = LOADINGSCREEN_LINE_Y * h0 + 0.035f * h0;
        QSprite_RegisterBlank(barX, barY, LOADINGSCREEN_BAR_WIDTH * w0, 0.02f * h0, 38.4f, 12.8f, 12.8f, 0, -1);
        // The red part is progress over total of the bar's length: 5 of 20 steps gives 128 of 512
        // pixels; a total of 0 draws no red.
        const float done = s->nTotal != 0 ? static_cast<float>(s->nProgress) * LOADINGSCREEN_BAR_WIDTH * w0 /
                                                static_cast<float>(s->nTotal)
                                          : 0.0f;
        QSprite_RegisterBlank(barX, barY, done, 0.02f * h0, 128.0f, 0.0f, 0.0f, 0, -1);
        // The status line on its shade.
        StaticTilemap_SetPos(s->ptStatusText, static_cast<float>(static_cast<int32_t>(0.01f * w0 + barX)),
                             static_cast<float>(static_cast<int32_t>(LOADINGSCREEN_LINE_Y * h0)));
        Text_Register(s->ptStatusText);
        const int32_t textWidth = Text_GetWidth(s->ptStatusText);
        // The shade pads the text by 1% of the width and 0.5% of the height on each side; an empty
        // line, with width 0, gets none.
        if (textWidth != 0)
            Shade(barX, LOADINGSCREEN_LINE_Y * h0 - 0.005f * h0, 2.0f * 0.01f * w0 + static_cast<float>(textWidth),
                  2.0f * 0.005f * h0 + static_cast<float>(Text_GetHeight(s->ptStatusText)), 0);
        if (IsNetworkGame() && s->ptMissionText) {
            const float tw = static_cast<float>(Text_GetWidth(s->ptMissionText));
            const float th = static_cast<float>(Text_GetHeight(s->ptMissionText));
            Shade(0.5f * w0 - 0.6f * tw, 0.2f * h0 - 0.15f * th, 1.2f * tw, 1.4f * th, -1);
            Text_Register(s->ptMissionText);
        }
        DrawPanel(s, w0, h0);
        // The context stays queued (and alive) until the frame's end draws it.
        RenderContext_InvalidateActiveRenderContext();
        if (QTask* score = GameState_GetMissionScoreScreen())
            QTask_TriggerQTaskEventNoContext(score, Screen_GetDrawQTaskEvent());
        Display_EndFrame();
    }
    // The observer sees every update, drawn or not, with the record as it stands after the frame.
    if (LoadingScreen_t.pfObserver) LoadingScreen_t.pfObserver(s);
}

int32_t LoadingScreen_GetLiveCount() { return LoadingScreen_t.nLive; }

void LoadingScreen_SetObserver(LoadingScreen_ObserverFn fn) { LoadingScreen_t.pfObserver = fn; }
