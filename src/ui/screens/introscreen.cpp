/*
 * Plays a fixed list of full-screen pictures chosen by mode. Each picture fades in over 30 ticks,
 * holds, then fades out. At the end the task asks the flow clock for the main menu, or in quit
 * mode for an immediate quit, and deletes itself. Create sets a 640x480 mode (except for the
 * outro) and a one-entry render context clipped to the screen. Run advances the brightness and
 * loads the next picture when one ends. Draw stretches the picture over the screen and then draws
 * the game state's mission score screen, if there is one, on top.
 */
#include "ui/screens/introscreen.h"

#include <cstdio>
#include <cstring>

#include "foundation/inputdevice.h"
#include "foundation/ldebug.h"
#include "foundation/lstring.h"
#include "foundation/resource.h"
#include "level/configinput.h"
#include "level/configprofile.h"
#include "level/configtext.h"
#include "level/flowclock.h"
#include "level/gamestate.h"
#include "presentation/display.h"
#include "presentation/picture.h"
#include "presentation/rendermode.h"
#include "presentation/screen.h"

namespace {

constexpr int32_t INTROSCREEN_PATH_SIZE = 260;
constexpr int32_t INTROSCREEN_FADE_TICKS = 30;
constexpr int32_t INTROSCREEN_FULL = 128;
constexpr int32_t INTROSCREEN_INTRO_HOLD = 90;
constexpr int32_t INTROSCREEN_OTHER_HOLD = 1230;

const char* const IntroScreen_azIntroMoviesToPlay[] = {"brannowicks.jpg", "tessivane.jpg"};
const char* const IntroScreen_azOutroMoviesToPlay[] = {"congratulations.jpg"};
const char* const IntroScreen_azQuitMoviesToPlay[] = {"splashscreen_end.jpg"};

struct IntroScreenModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    QTask* ptIntroScreen = nullptr;
};
IntroScreenModule IntroScreen_t;

IntroScreen* AsIntro(QTask* task) { return reinterpret_cast<IntroScreen*>(task); }

// The brightness of a picture at its tick; negative once it has faded out.
int32_t Brightness(int32_t ticks, int32_t hold) {
    // The fade-in ramps from 0 to 128: tick 15 gives 15*128/30 = 64.
    if (ticks < INTROSCREEN_FADE_TICKS) return ticks * INTROSCREEN_FULL / INTROSCREEN_FADE_TICKS;
    if (ticks < hold) return INTROSCREEN_FULL;
    // The fade-out runs over 30 ticks after the hold. With the intro hold of 90, tick 105 gives
    // (-15*128 + 3840)/30 = 64 and tick 120 gives 0. Tick 121 gives -128/30 = -4, which ends the
    // picture.
    return ((hold - ticks) * INTROSCREEN_FULL + INTROSCREEN_FULL * INTROSCREEN_FADE_TICKS) / INTROSCREEN_FADE_TICKS;
}

void SetColour(Picture* picture, int32_t brightness) {
    const float b = static_cast<float>(brightness);
    picture->fR = picture->fG = picture->fB = b;
}

// The next entry: the language's own picture, else the common one. A film
// loads nothing.
void LoadNext(IntroScreen* s) {
    const char* name = s->pzPictures[s->nNext];
    const char* language = Config_GetLanguageName(Config_GetActiveGameLanguage());
    char path[INTROSCREEN_PATH_SIZE];
    // Looks first in a folder named after the active language, such as
    // LOCAL:screens/intro/<language>/tessivane.jpg. If that resource does not exist it falls back
    // to LOCAL:screens/intro/tessivane.jpg.
    String_sprintf(path, sizeof path, "%s%s/%s", INTROSCREEN_DIRECTORY, language ? language : "", name);
    if (!Resource_Exists(path)) String_sprintf(path, sizeof path, "%s%s", INTROSCREEN_DIRECTORY, name);
    // The ".avi" test looks at the whole path; a match leaves ptPicture null.
    if (!std::strstr(path, ".avi")) {
        s->ptPicture = Picture_Load(path);
        s->nTicks = 0;
        s->nBrightness = 0;
        // Each picture starts black at tick 0, so its fade begins from nothing.
        if (s->ptPicture) SetColour(s->ptPicture, 0);
    }
    // nNext advances even when nothing loads; Run then ends the sequence rather than trying the
    // entry again.
    ++s->nNext;
}

void* Create(QTask* task, void* context) {
    const auto* c = static_cast<const IntroScreenCreateContext*>(context);
    IntroScreen* s = AsIntro(task);
    IntroScreen_t.ptIntroScreen = task;
    s->nPictures = c->nPictures;
    s->pzPictures = c->pzPictures;
    s->eMode = c->eMode;
    s->nNext = 0;
    s->nBrightness = 0;
    s->nTicks = 0;
    s->isHold = 0;
    s->isVideo = 0;
    s->ptPicture = nullptr;
    // The outro keeps the mode the game ran in.
    if (s->eMode != INTROSCREEN_MODE_OUTRO) {
        // The mode is hard-coded to 640x480 at 16 bits with the Direct3D render mode, on the
        // profile's display device when a profile is active.
        DisplayMode mode{};
        mode.nWidth = 640;
        mode.nHeight = 480;
        mode.nBitsPerPixel = 16;
        mode.nRenderMode = Direct3D_GetRenderMode();
        if (const PlayerProfile* p = Config_GetActivePlayerProfile())
            String_Copy(mode.zDeviceName, sizeof mode.zDeviceName, p->tGraphics.zDisplayDeviceName);
        Display_SetMode(&mode);
    }
    // Set up after the mode change, so the clipping rect takes the new mode's width and height.
    s->tRenderContext = RenderContext{};
    RenderContext_Alloc(&s->tRenderContext, 1);
    const RenderRect whole{0.0f, 0.0f, static_cast<float>(Display_GetActiveMode()->nWidth),
                           static_cast<float>(Display_GetActiveMode()->nHeight)};
    RenderContext_SetClippingRect(&s->tRenderContext, &whole);
    return nullptr;
}

void* Run(QTask* task) {
    IntroScreen* s = AsIntro(task);
    const int32_t hold = s->eMode == INTROSCREEN_MODE_INTRO ? INTROSCREEN_INTRO_HOLD : INTROSCREEN_OTHER_HOLD;
    // With no picture loaded, as on the first run, the current entry counts as finished, and that
    // makes Run load the first one.
    bool isFinished = s->isVideo || !s->ptPicture;
    if (!isFinished) {
        s->nBrightness = Brightness(s->nTicks, hold);
        if (s->nBrightness < 0)
            isFinished = true;
        else
            SetColour(s->ptPicture, s->nBrightness);
        ++s->nTicks;
    }
    // The skip key ends the whole sequence at once, not just the current picture.
    const bool isSkipped = (Keyboard_tKeyboard.abyKey[INTROSCREEN_SKIP_KEY] & KEYBOARD_KEY_DOWN) != 0 || s->isHold;
    if (!isSkipped) {
        if (!isFinished) return nullptr;
        if (s->ptPicture) Picture_Delete(s->ptPicture);
        s->ptPicture = nullptr;
        s->isVideo = 0;
        if (s->nNext < s->nPictures) LoadNext(s);
        // If nothing was loaded, the list is exhausted or the load failed; both cases fall through
        // and hand control back.
        if (s->isVideo || s->ptPicture) return nullptr;
    }
    // Quit mode asks for an immediate quit; intro and outro both return to the main menu.
    FlowClock_RequestEvent(s->eMode == INTROSCREEN_MODE_QUIT ? FLOW_EVENT_QUIT_NOW : FLOW_EVENT_MAINMENU);
    // The task deletes itself after the request, which runs Delete.
    QTask_Delete(task);
    return nullptr;
}

void* Draw(QTask* task) {
    IntroScreen* s = AsIntro(task);
    RenderContext_SetActiveRenderContext(&s->tRenderContext, 1);
    if (s->ptPicture) {
        const DisplayMode* mode = Display_GetActiveMode();
        // The picture is stretched to the whole active mode whatever its own size, and keeps its
        // own priority.
        Q3DPicture_RegisterSize(s->ptPicture, 0.0f, 0.0f, static_cast<float>(mode->nWidth),
                                static_cast<float>(mode->nHeight), s->ptPicture->nPri);
    }
    // The context is active only around the picture, not while the score screen draws.
    RenderContext_InvalidateActiveRenderContext();
    // The outro shows the last mission's score table over its picture.
    if (QTask* score = GameState_GetMissionScoreScreen())
        QTask_TriggerQTaskEventNoContext(score, Screen_GetDrawQTaskEvent());
    return nullptr;
}

void* Delete(QTask* task) {
    IntroScreen* s = AsIntro(task);
    // The score screen belongs to the game state but is deleted here, in every mode, when this
    // task ends.
    if (QTask* score = GameState_GetMissionScoreScreen()) QTask_Delete(score);
    RenderContext_DeAlloc(&s->tRenderContext);
    if (s->ptPicture) Picture_Delete(s->ptPicture);
    s->ptPicture = nullptr;
    // Clears the pointer only when it refers to this task, so a newer intro screen stays tracked.
    if (IntroScreen_t.ptIntroScreen == task) IntroScreen_t.ptIntroScreen = nullptr;
    return nullptr;
}

}  // namespace

void IntroScreen_Open() {
    const QTaskType t = IntroScreen_t.eType =
        QTask_NewQTaskType("IntroScreen", sizeof(IntroScreen), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, Create);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_RUN, Run);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, Delete);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Screen_GetDrawQTaskEvent(), Draw);
}

void IntroScreen_Close() {
    if (IntroScreen_t.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(IntroScreen_t.eType);
    IntroScreen_t = IntroScreenModule{};
}

QTaskType IntroScreen_GetQTaskType() { return IntroScreen_t.eType; }

QTask* IntroScreen_New(QTask* parent, int32_t mode, int32_t /*unused*/) {
    IntroScreenCreateContext context{};
    switch (mode) {
        case INTROSCREEN_MODE_INTRO:
            context = {2, IntroScreen_azIntroMoviesToPlay, mode};
            break;
        case INTROSCREEN_MODE_OUTRO:
            context = {1, IntroScreen_azOutroMoviesToPlay, mode};
            break;
        case INTROSCREEN_MODE_QUIT:
            context = {1, IntroScreen_azQuitMoviesToPlay, mode};
            break;
        default:
            LDebug_Fatal("Invalid introscreen mode");
    }
    // The mode is checked before the type, so a bad mode is fatal even when the type is not
    // registered.
    if (IntroScreen_t.eType == QTASK_TYPE_UNDEFINED) return nullptr;
    return QTask_NewFn(parent, IntroScreen_t.eType, &context);
}

QTask* IntroScreen_GetQTask() { return IntroScreen_t.ptIntroScreen; }
