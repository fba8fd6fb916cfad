/*
 * Draws the player's heads-up display for one status-display pass and records each element it
 * queues. HumanPlayer_StatusDisplayHandler empties the static log HumanPlayerHud_tLog, then runs
 * the Human type's handler and sets the laser dot. It forwards the event to the weapon or the
 * attached task, then draws the panel, the inventory strip, the progress bar and the two flashes.
 * Every drawing helper registers with the sprite or text back end and appends a matching entry
 * through Note, so the log mirrors what was queued in the same order. The strip is built from
 * HumanPlayer_atStripEntry, reordered by StripOrder, and laid out with a StripCursor passed
 * through OpenColumn and DrawName.
 */
#include "humans/player/humanplayer_hud.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundation/qreference.h"
#include "level/configprofile.h"
#include "level/configtext.h"
#include "humans/human.h"
#include "humans/player/humanplayer.h"
#include "level/gamestate.h"
#include "level/netgame.h"
#include "presentation/display.h"
#include "presentation/qsprite.h"
#include "presentation/statictilemap.h"
#include "presentation/uilink.h"
#include "weapons/laserdot.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"

// Each entry gives a category, whether an ammo count is shown, whether only spare rounds count, a
// column width in pixels and the key label. Index order matters: StripOrder rotates indices 3 to 5
// and DrawStrip treats index 2 and the group specially, so moving rows changes the layout.
const HumanPlayerStripEntry HumanPlayer_atStripEntry[HUMANPLAYER_HUD_STRIP_ENTRIES] = {
    {WEAPONCATEGORY_PRIMARY, 1, 0, 120, "1"},      {WEAPONCATEGORY_SIDEARM, 1, 0, 72, "2"},
    {WEAPONCATEGORY_KNIFE, 0, 0, 64, "3"},         {WEAPONCATEGORY_GRENADE, 1, 1, 64, "4"},
    {WEAPONCATEGORY_FLASHBANG, 1, 1, 64, "4"},     {WEAPONCATEGORY_SMOKEGRENADE, 1, 1, 64, "4"},
    {WEAPONCATEGORY_C4, 0, 0, 64, "5"},            {WEAPONCATEGORY_PROXIMITYMINE, 1, 1, 64, "6"},
    {WEAPONCATEGORY_LASERDESIGNATOR, 0, 0, 64, "7"}, {WEAPONCATEGORY_MEDIPACK, 1, 1, 64, "9"},
};

namespace {

// Entries 3 to 5 share the key "4".
constexpr int32_t kKnifeEntry = 2;
// The rotated group covers indices 3, 4 and 5: grenade, flashbang and smoke grenade.
constexpr int32_t kGroupFirst = 3;
constexpr int32_t kGroupSize = 3;

// Values compared with the human's camera mode, the weapon overlay status, the action state and
// the locomotion state; the swim range is inclusive at both ends.
constexpr int32_t kCameraFirstPerson = 1;
constexpr int32_t kCameraAttached = 4;
constexpr int32_t kCameraFirstPersonFollow = 6;
constexpr int32_t kScopeFull = 2;
constexpr int32_t kActionNoLaserDot = 5;
constexpr int32_t kStateFly = 57;
constexpr int32_t kFirstSwimState = 19, kLastSwimState = 21;

// Colours in this unit use 128 as full, so kLightBlue is kHidden times kFull: 0.4 × 128 = 51.2,
// 0.6 × 128 = 76.8, 1.0 × 128 = 128.
constexpr float kFull = 128.0f;
constexpr float kLightBlue[3] = {51.2f, 76.8f, 128.0f};
constexpr float kAlert[3] = {102.4f, 51.2f, 64.0f};
constexpr float kWhite[3] = {128.0f, 128.0f, 128.0f};
constexpr float kShownName[3] = {115.2f, 115.2f, 128.0f};
constexpr float kBlack[3] = {0.0f, 0.0f, 0.0f};
constexpr float kBacking[3] = {25.6f, 64.0f, 128.0f};
// Meter colour from blue (hidden) to red (seen), as fractions of full.
constexpr float kHidden[3] = {0.4f, 0.6f, 1.0f};
constexpr float kSeen[3] = {0.8f, 0.2f, 0.2f};
// Multiplied by kFull in Line, giving roughly 65.3, 80.6 and 125.4.
constexpr float kOutline[3] = {0.51f, 0.63f, 0.98f};
// kOutlineDepth is the z of both ends of every outline; kDepth is the z of cut sprites and the
// damage flash.
constexpr float kOutlineDepth = 0.001f;
constexpr float kDepth = 1.0f;

// Both are measured down from the top of the strip: the head block of a column is 56 px tall, and
// the ammo text's bottom edge sits 55 px down.
constexpr int32_t kColumnHead = 56;
constexpr int32_t kAmmoBottom = 55;

// Only HumanPlayerHud_ClearDrawLog empties it, so the flash functions, when called outside the
// status display, add to whatever is already there.
HumanPlayerHudLog HumanPlayerHud_tLog{};

// Fills every corner alpha with alpha, sets fTopV to 0 and leaves zText empty. It returns null
// when the log is full, so callers must test the result before setting extra fields.
HumanPlayerHudDraw* Note(int32_t kind, const void* source, float x, float y, float width, float height,
                         const float* rgb, float alpha, uint32_t flags, int32_t layer) {
    HumanPlayerHudLog& log = HumanPlayerHud_tLog;
    // With 64 slots, the 65th element and every later one only raise nLost.
    if (log.nCount >= HUMANPLAYER_HUD_LOG_SIZE) {
        ++log.nLost;
        return nullptr;
    }
    HumanPlayerHudDraw& d = log.atDraw[log.nCount++];
    d = HumanPlayerHudDraw{kind, source, x, y, width, height, rgb[0], rgb[1], rgb[2],
                           {alpha, alpha, alpha, alpha}, 0.0f, flags, layer, {}};
    return &d;
}

// Written as !(v > 0) so that NaN also maps to 0: -0.3 gives 0, 1.7 gives 1, and 0.4 stays 0.4.
float Clamp01(float v) {
    if (!(v > 0.0f)) return 0.0f;
    return v > 1.0f ? 1.0f : v;
}

// Whole sprite frame 0 with its top left at (x, y).
void Sprite(const QSprite* sprite, float x, float y, const float* rgb, int32_t layer) {
    QSprite_Register(sprite, x, y, rgb[0], rgb[1], rgb[2], 0, 0, layer);
    // The logged size is the sprite's own width and height, which is the extent actually drawn.
    Note(HUMANPLAYER_HUD_SPRITE, sprite, x, y, float(QSprite_GetWidth(sprite)), float(QSprite_GetHeight(sprite)),
         rgb, 1.0f, 0, layer);
}

// Only the lower part `share` of the sprite at (x, y): its top edge moves down.
void CutSprite(const QSprite* sprite, float x, float y, float share, const float* rgb) {
    const float w = float(QSprite_GetWidth(sprite)), h = float(QSprite_GetHeight(sprite));
    const float top = y + (1.0f - share) * h, bottom = y + h;
    const QSpriteFrame* f = sprite && sprite->ptFrames && sprite->nFrames > 0 ? &sprite->ptFrames[0] : nullptr;
    const float left = f ? f->fLeftU : 0.0f, right = f ? f->fRightU : 1.0f;
    const float topV = 1.0f - share;
    // Pairs of (u, v) in the same corner order as corners: top left, top right, bottom left,
    // bottom right.
    const float uv[8] = {left, topV, right, topV, left, 1.0f, right, 1.0f};
    const QSpriteCorners corners{x, top, x + w, top, x, bottom, x + w, bottom};
    QSprite_Register4AZUV(sprite, corners, uv, rgb[0], rgb[1], rgb[2], 1.0f, kDepth, 0, 0, HUMANPLAYER_HUD_LAYER);
    if (HumanPlayerHudDraw* d =
            Note(HUMANPLAYER_HUD_CUT_SPRITE, sprite, x, top, w, bottom - top, rgb, 1.0f, 0, HUMANPLAYER_HUD_LAYER))
        d->fTopV = topV;
}

void Box(float x, float y, float width, float height, const float* rgb, float alpha, uint32_t flags, int32_t layer) {
    QSprite_RegisterBlankA(x, y, width, height, rgb[0], rgb[1], rgb[2], alpha, flags, layer);
    Note(HUMANPLAYER_HUD_BOX, nullptr, x, y, width, height, rgb, alpha, flags, layer);
}

void Line(float x0, float y0, float x1, float y1) {
    const float rgb[3] = {kOutline[0] * kFull, kOutline[1] * kFull, kOutline[2] * kFull};
    QSprite_RegisterLine(x0, y0, kOutlineDepth, x1, y1, kOutlineDepth, rgb[0], rgb[1], rgb[2], rgb[0], rgb[1], rgb[2],
                         1.0f, 1.0f, 0, HUMANPLAYER_HUD_LAYER);
    // The log stores the end point as a delta, so the horizontal and vertical outlines have a zero
    // height or a zero width.
    Note(HUMANPLAYER_HUD_LINE, nullptr, x0, y0, x1 - x0, y1 - y0, rgb, 1.0f, 0, HUMANPLAYER_HUD_LAYER);
}

struct TextSize {
    float fWidth, fHeight;
};

// Sets the string and measures it; a missing text object measures nothing.
TextSize SetText(Text* text, const char* string) {
    // With no text object, callers still get a 0 × 0 size and place nothing but the log entry.
    if (!text) return TextSize{0.0f, 0.0f};
    Text_SetString(text, string);
    return TextSize{float(Text_GetWidth(text)), float(Text_GetHeight(text))};
}

// Queues the text as last set at whole pixels; string is what the log notes.
void PlaceText(Text* text, const char* string, float x, float y, const float* rgb, int32_t layer) {
    x = std::floor(x + 0.5f);
    y = std::floor(y + 0.5f);
    if (text) {
        StaticTilemap_SetPos(text, x, y);
        StaticTilemap_SetRGB(text, rgb[0], rgb[1], rgb[2]);
        StaticTilemap_SetPri(text, layer);
        Text_Register(text);
    }
    if (HumanPlayerHudDraw* d = Note(HUMANPLAYER_HUD_TEXT, text, x, y, 0.0f, 0.0f, rgb, 1.0f, 0, layer)) {
        std::snprintf(d->zText, sizeof d->zText, "%s", string ? string : "");
        if (text) {
            d->fWidth = float(Text_GetWidth(text));
            d->fHeight = float(Text_GetHeight(text));
        }
    }
}

struct Screen {
    float fWidth, fHeight;
};

// With no active display mode both sizes are 0, and every position derived from the screen falls
// back toward the origin.
Screen ActiveScreen() {
    const DisplayMode* mode = Display_GetActiveMode();
    return mode ? Screen{float(mode->nWidth), float(mode->nHeight)} : Screen{0.0f, 0.0f};
}

bool IsNetworkGame() { return GameState_GetGameMode() == GAME_GAMEMODE_MULTIPLAYER; }

// Single player always; in a network game play and radio, and the shop while alive.
bool IsPanelShown(const Human* h) {
    if (!IsNetworkGame()) return true;
    const int32_t mode = NetGame_GetMode();
    if (mode == NETMANAGER_MODE_PLAY || mode == NETMANAGER_MODE_RADIO) return true;
    // Any other network mode hides the panel and the strip.
    return mode == NETMANAGER_MODE_SHOP && !h->isDead;
}

// The handler a type has for the event, run on the task.
void RunTypeHandler(QTaskType type, QTask* task, void* context) {
    const QTaskEvent event = StatusScreen_GetStatusDisplayQTaskEvent();
    if (event == QTASK_EVENT_NULL || type == QTASK_TYPE_UNDEFINED) return;
    const QTaskHandler handler = QTask_GetHandler(event, type);
    if (handler.pfContext) handler.pfContext(task, context);
}

// Passes the same status-display context on to another task, here the weapon or the attached
// object; a null task is skipped.
void SendStatusDisplay(QTask* task, void* context) {
    const QTaskEvent event = StatusScreen_GetStatusDisplayQTaskEvent();
    if (task && event != QTASK_EVENT_NULL) QTask_TriggerQTaskEvent(task, event, context);
}

// The share of health left: a damage of 30 out of 120 gives 0.75. A maximum of zero, a negative
// maximum or NaN gives 0, and so does overkill after clamping.
float HealthShare(const HumanDamage& damage) {
    if (!(damage.vMaxDamage > 0.0f)) return 0.0f;
    return Clamp01(1.0f - damage.vDamage / damage.vMaxDamage);
}

// Anchored to the bottom left of the screen: the power-bar background is centred at (40, H − 50),
// and the meter and stance icon follow to its right.
void DrawPanel(const HumanPlayer* p, StatusScreen* screen, const Screen& s) {
    const Human* h = &p->tHuman;
    // Health: red when empty, blue when full.
    const QSprite* background = &screen->tQSpritePowerBarBackground;
    const float bgW = float(QSprite_GetWidth(background)), bgH = float(QSprite_GetHeight(background));
    const float bgX = 40.0f - bgW * 0.5f, bgTop = s.fHeight - 50.0f - bgH * 0.5f;
    Sprite(background, bgX, bgTop, kLightBlue, HUMANPLAYER_HUD_LAYER);
    const float health = HealthShare(h->Damage);
    if (health != 0.0f) {
        const QSprite* bar = &screen->tQSpritePowerBar;
        // The colour goes from (0.8, 0.2, 0.2) toward (0.28, 0.42, 0.9) of full: at health 1 it is
        // (35.84, 53.76, 115.2), and at 0.5 it is (69.12, 39.68, 70.4). An empty bar is not drawn
        // at all.
        const float rgb[3] = {(0.8f - 0.52f * health) * kFull, (0.2f + 0.22f * health) * kFull,
                              (0.2f + 0.7f * health) * kFull};
        // The bar is centred 2 px left of and 2 px above the background's centre.
        CutSprite(bar, 38.0f - float(QSprite_GetWidth(bar)) * 0.5f,
                  s.fHeight - 52.0f - float(QSprite_GetHeight(bar)) * 0.5f, health, rgb);
    }

    // Visibility.
    const float seen = Clamp01((h->vVisibilityFactor - 0.5f) * 2.0f);
    float meterRGB[3];
    // The colour uses a stretched factor: 0.5 or less stays kHidden, 0.75 is halfway, and 1 is
    // kSeen. The bar's length uses the raw factor, so 0.75 fills three quarters.
    for (int32_t i = 0; i < 3; ++i) meterRGB[i] = (kHidden[i] + seen * (kSeen[i] - kHidden[i])) * kFull;
    const float x = bgX + bgW + 5.0f;
    // The alert icon turns kAlert once the mission stats count any spotting.
    Sprite(&screen->tQSpriteVisibilityAlert, x + 10.0f, bgTop, h->tMissionStats.nSpotted ? kAlert : kLightBlue,
           HUMANPLAYER_HUD_LAYER);
    const float meterY = bgTop + 10.0f;
    Sprite(&screen->tQSpriteVisibilityMeter, x, meterY, kLightBlue, HUMANPLAYER_HUD_LAYER);
    const QSprite* visibilityBar = &screen->tQSpriteVisibilityBar;
    const float barX = x + 7.0f;
    CutSprite(visibilityBar, barX, meterY, Clamp01(h->vVisibilityFactor), meterRGB);
    const float barBottom = meterY + float(QSprite_GetHeight(visibilityBar));
    // The labels keep the texts the status screen gave them.
    const struct {
        Text* ptText;
        float fCentreY;
    } labels[2] = {{screen->ptVisibilityTopText, meterY}, {screen->ptVisibilityBottomText, barBottom}};
    for (const auto& label : labels) {
        const TextSize size =
            label.ptText ? TextSize{float(Text_GetWidth(label.ptText)), float(Text_GetHeight(label.ptText))}
                         : TextSize{0.0f, 0.0f};
        // x works out to the meter's left edge minus the label's width, so both labels end flush
        // against the meter. They are centred on the meter's top and the bar's bottom. The null
        // string makes their log entries carry no text.
        PlaceText(label.ptText, nullptr, barX - 7.0f - size.fWidth, label.fCentreY - size.fHeight * 0.5f,
                  kLightBlue, HUMANPLAYER_HUD_LAYER);
    }

    // Stance.
    const QSprite* stance = &screen->tQSpriteStanceStanding;
    // The fly state wins over pose; pose 1 is crouching and pose 2 is lying; running is shown only
    // when neither applies. The icon's bottom edge sits at H − 21.
    if (h->tState.nStateState == kStateFly)
        stance = &screen->tQSpriteStanceFlying;
    else if (h->ePose == 1)
        stance = &screen->tQSpriteStanceCrouching;
    else if (h->ePose == 2)
        stance = &screen->tQSpriteStanceLying;
    else if (h->isRunning)
        stance = &screen->tQSpriteStanceRunning;
    Sprite(stance, barX + 4.0f, s.fHeight - 50.0f + 29.0f - float(QSprite_GetHeight(stance)), kLightBlue,
           HUMANPLAYER_HUD_LAYER);

    // The action menu is drawn only in the first-person camera.
    if (h->eHumanCameraMode == kCameraFirstPerson) ActionMenuScreen_Draw(ActionMenuScreen_GetQTask());
}

// The strip's order: the table's, with the grenade group turned until the
// current member leads it.
void StripOrder(int32_t shownCategory, int32_t order[HUMANPLAYER_HUD_STRIP_ENTRIES]) {
    for (int32_t i = 0; i < HUMANPLAYER_HUD_STRIP_ENTRIES; ++i) order[i] = i;
    const bool isGroupShown = shownCategory == WEAPONCATEGORY_GRENADE || shownCategory == WEAPONCATEGORY_FLASHBANG ||
                              shownCategory == WEAPONCATEGORY_SMOKEGRENADE;
    const int32_t current = isGroupShown ? shownCategory : WEAPONCATEGORY_GRENADE;
    for (int32_t turn = 0; turn < kGroupSize; ++turn) {
        if (HumanPlayer_atStripEntry[order[kGroupFirst]].eCategory == current) return;
        const int32_t first = order[kGroupFirst];
        for (int32_t i = kGroupFirst; i < kGroupFirst + kGroupSize - 1; ++i) order[i] = order[i + 1];
        order[kGroupFirst + kGroupSize - 1] = first;
    }
}

// Asks for the ammo of every fire slot. The one weapon ID tested shows slot 0's clip plus pool,
// then slot 1's pool: clip 20, pool 60 and 3 spare gives "80/3". Others show the pool plus the
// clip unless isSpareOnly is set. The output is cut to size.
void AmmoString(WeaponHandler* handler, const WeaponItem* item, const HumanPlayerStripEntry& e, char* out,
                size_t size) {
    FireTypeAmmoInfo slot[WEAPON_SLOTS]{};
    for (int32_t s = 0; s < WEAPON_SLOTS; ++s) Weapon_GetFireTypeAmmoInfoFromWeaponTypeItem(handler, item, s, &slot[s]);
    const WeaponType* type = item->ptWeaponType;
    if (type && std::strcmp(type->zWeaponID, "WEAPON_ID_M16A2") == 0)
        std::snprintf(out, size, "%d/%d", slot[0].nClip + slot[0].nPool, slot[1].nPool);
    else
        std::snprintf(out, size, "%d", slot[0].nPool + (e.isSpareOnly ? 0 : slot[0].nClip));
}

// Tries the short localized name, then the full one, then the type's raw name. The key buffer
// holds 332 bytes, so a longer name is cut before lookup.
const char* WeaponName(const WeaponType* type) {
    char key[HUMANPLAYER_HUD_TEXT_SIZE + 300];
    std::snprintf(key, sizeof key, "weapons/strings/short/%s", type->zName);
    if (const char* text = Config_GetLocalizedStringIfExists(key)) return text;
    std::snprintf(key, sizeof key, "weapons/strings/%s", type->zName);
    if (const char* text = Config_GetLocalizedStringIfExists(key)) return text;
    return type->zName;
}

// fX is the current column's left edge, fY0 the top of every column, and fY the next free row in
// the current column.
struct StripCursor {
    float fX, fY0, fY;
    int32_t nPreviousWidth;  // of the last drawn entry; 0 before the first
    bool isFirst;
};

void OpenColumn(WeaponHandler* handler, StatusScreen* screen, const WeaponItem* item, const HumanPlayerStripEntry& e,
                StripCursor& c) {
    // Columns sit side by side with a 1 px gap. Primary at x = 5 puts the sidearm at 5 + 121 = 126
    // and the knife at 126 + 73 = 199.
    if (!c.isFirst) c.fX += float(c.nPreviousWidth + 1);
    c.fY = c.fY0;
    const float width = float(e.nWidth);
    Text* ammo = screen->ptAmmoText;
    if (e.isShowAmmo) {
        char text[HUMANPLAYER_HUD_TEXT_SIZE];
        AmmoString(handler, item, e, text, sizeof text);
        const TextSize size = SetText(ammo, text);
        PlaceText(ammo, text, c.fX + width - 1.0f - size.fWidth, c.fY0 + float(kAmmoBottom) - size.fHeight, kWhite,
                  HUMANPLAYER_HUD_LAYER);
    }
    const WeaponType* type = item->ptWeaponType;
    if (type && type->isWeaponSpriteLoaded) {
        const QSprite* icon = &type->tWeaponSprite;
        // The icon sits under the ammo text's height even when this entry shows no ammo, using
        // whatever string that text object last held.
        const float ammoHeight = ammo ? float(Text_GetHeight(ammo)) : 0.0f;
        Sprite(icon, c.fX + (width - float(QSprite_GetWidth(icon))) * 0.5f, c.fY0 + ammoHeight, kWhite,
               HUMANPLAYER_HUD_LAYER);
    }
    Text* label = screen->ptWeaponNameText;
    // The key label goes at the column's top left, over the same head block as the icon.
    SetText(label, e.zKey);
    PlaceText(label, e.zKey, c.fX + 1.0f, c.fY + 1.0f, kLightBlue, HUMANPLAYER_HUD_LAYER);
    c.fY += float(kColumnHead);
    // The dark backing covers the whole head block on its own backing layer; the cursor then moves
    // 1 px below it.
    Box(c.fX, c.fY0, width, c.fY - c.fY0, kBlack, 0.5f, HUMANPLAYER_HUD_BLENDED, HUMANPLAYER_HUD_BACKING_LAYER);
    c.fY += 1.0f;
}

// Adds one name row to the current column and moves the cursor down by the text height plus 1 px.
// The weapon now on display is named in kShownName. With no type, nothing is drawn and the cursor
// stays put.
void DrawName(StatusScreen* screen, const WeaponType* type, bool isShown, const HumanPlayerStripEntry& e,
              StripCursor& c) {
    if (!type) return;
    const char* name = WeaponName(type);
    Text* text = screen->ptWeaponNameText;
    const TextSize size = SetText(text, name);
    PlaceText(text, name, c.fX + 1.0f, c.fY + 1.0f, isShown ? kShownName : kLightBlue, HUMANPLAYER_HUD_LAYER);
    Box(c.fX, c.fY, float(e.nWidth), size.fHeight, kBlack, 0.5f, HUMANPLAYER_HUD_BLENDED,
        HUMANPLAYER_HUD_BACKING_LAYER);
    c.fY += size.fHeight + 1.0f;
}

// Entries whose category has no item are skipped entirely, leaving no column and no cursor change.
// With every entry present, the knife and entry 3 each open a column, entries 4 and 5 stack under
// entry 3, and every later entry opens its own. isLatched is never reset within one call.
void DrawStrip(WeaponHandler* handler, StatusScreen* screen) {
    const WeaponType* shown = Weapon_GetStatusDisplayWeaponType(handler);
    int32_t order[HUMANPLAYER_HUD_STRIP_ENTRIES];
    StripOrder(shown ? shown->eWeaponCategory : WEAPONCATEGORY_NONE, order);
    StripCursor c{5.0f, 5.0f, 5.0f, 0, true};
    bool isOpen = true, isLatched = false;
    for (int32_t i = 0; i < HUMANPLAYER_HUD_STRIP_ENTRIES; ++i) {
        const HumanPlayerStripEntry& e = HumanPlayer_atStripEntry[order[i]];
        const bool isGroup = i >= kGroupFirst && i < kGroupFirst + kGroupSize;
        if (!isGroup) isOpen = true;
        const WeaponItem* item = Weapon_GetWeaponTypeItemFromCategory(handler, e.eCategory);
        if (!item) continue;
        if (isOpen) OpenColumn(handler, screen, item, e, c);
        DrawName(screen, item->ptWeaponType, item->ptWeaponType == shown, e, c);
        // The knife and the first two group members: one of them opens the
        // group's column, the next ones stack under it.
        if (i == kKnifeEntry || i == kGroupFirst || i == kGroupFirst + 1) {
            if (isLatched) isOpen = false;
            isLatched = true;
        } else {
            isOpen = true;
        }
        // Stacked entries also set the width, so the next column's offset comes from the last
        // drawn entry.
        c.nPreviousWidth = e.nWidth;
        c.isFirst = false;
    }
}

// Sized in screen fractions: at 640 × 480 the frame is 240 × 9 at (200, 400), and the fill starts
// at (202, 402), 5 px tall and up to 236 px wide. A timer of 30 against a time of 60 fills 118 px,
// and a time of zero fills nothing.
void DrawProgressBar(const HumanPlayer* p, const Screen& s) {
    const float W = s.fWidth, H = s.fHeight;
    const float share =
        p->nHumanPlayerActivateTime > 0 ? Clamp01(float(p->nHumanPlayerActivateTimer) / float(p->nHumanPlayerActivateTime))
                                        : 0.0f;
    // The fill is queued before the translucent backing and its outline.
    Box(W * 0.3125f + W * 0.003125f, H * 0.8333333f + H * 0.004166667f, W * 0.36875f * share, H * 0.010416667f,
        kWhite, 1.0f, 0, HUMANPLAYER_HUD_LAYER);
    const float x = W * 0.3125f, y = H * 0.8333333f, w = W * 0.375f, h = H * 0.01875f;
    Box(x, y, w, h, kBacking, 0.5f, HUMANPLAYER_HUD_BLENDED, HUMANPLAYER_HUD_LAYER);
    Line(x, y, x + w, y);
    Line(x, y + h, x + w, y + h);
    Line(x, y, x, y + h);
    // The right edge runs 1 px further down than the others.
    Line(x + w, y, x + w, y + h + 1.0f);
}

}  // namespace

const HumanPlayerHudLog* HumanPlayerHud_GetDrawLog() { return &HumanPlayerHud_tLog; }

void HumanPlayerHud_ClearDrawLog() {
    // Only the counters are reset; old entries stay in the array past nCount.
    HumanPlayerHud_tLog.nCount = 0;
    HumanPlayerHud_tLog.nLost = 0;
}

// Nothing is drawn unless the camera is first person and at least one of the four flash values is
// nonzero. The values become the rectangle's corner alphas in the order 0, 3, 1, 2, and the log
// copies that same order over the alpha Note wrote.
void HumanPlayer_DrawDamageFlash(QTask* player) {
    const HumanPlayer* p = HumanPlayer_Get(player);
    if (p->tHuman.eHumanCameraMode != kCameraFirstPerson) return;
    if (p->avDamageFlash0 == 0.0f && p->avDamageFlash1 == 0.0f && p->avDamageFlash2 == 0.0f &&
        p->avDamageFlash3 == 0.0f)
        return;
    const Screen s = ActiveScreen();
    constexpr float kRed[3] = {255.0f, 0.0f, 0.0f};
    const QSpriteRGB colours[4] = {{255.0f, 0.0f, 0.0f}, {255.0f, 0.0f, 0.0f}, {255.0f, 0.0f, 0.0f},
                                   {255.0f, 0.0f, 0.0f}};
    const float alphas[4] = {p->avDamageFlash0, p->avDamageFlash3, p->avDamageFlash1, p->avDamageFlash2};
    QSprite_RegisterBlank4RGBAZ(0.0f, 0.0f, s.fWidth, s.fHeight, colours, alphas, kDepth, HUMANPLAYER_HUD_BLENDED,
                                HUMANPLAYER_HUD_LAYER);
    if (HumanPlayerHudDraw* d = Note(HUMANPLAYER_HUD_FLASH, nullptr, 0.0f, 0.0f, s.fWidth, s.fHeight, kRed, 0.0f,
                                     HUMANPLAYER_HUD_BLENDED, HUMANPLAYER_HUD_LAYER))
        std::memcpy(d->afAlpha, alphas, sizeof alphas);
}

// The alpha is held to 0 through 0.99, and NaN becomes 0. The layer parameter lets the scope path
// draw the flash on the scope layer.
void HumanPlayer_DrawFlashbangEffect(QTask* player, int32_t layer) {
    const HumanPlayer* p = HumanPlayer_Get(player);
    if (p->tHuman.eHumanCameraMode != kCameraFirstPerson || p->vFlashBangFlash == 0.0f) return;
    const Screen s = ActiveScreen();
    float alpha = p->vFlashBangFlash;
    if (!(alpha > 0.0f)) alpha = 0.0f;
    if (alpha > HUMANPLAYER_HUD_MAX_FLASH_ALPHA) alpha = HUMANPLAYER_HUD_MAX_FLASH_ALPHA;
    constexpr float kWhiteFull[3] = {255.0f, 255.0f, 255.0f};
    QSprite_RegisterBlankA(0.0f, 0.0f, s.fWidth, s.fHeight, 255.0f, 255.0f, 255.0f, alpha, HUMANPLAYER_HUD_BLENDED,
                           layer);
    Note(HUMANPLAYER_HUD_FLASH, nullptr, 0.0f, 0.0f, s.fWidth, s.fHeight, kWhiteFull, alpha, HUMANPLAYER_HUD_BLENDED,
         layer);
}

// The context's first word is read as the status screen. With a null context there is no panel and
// no strip, but the laser dot, the forwarding and the flashes still run.
void* HumanPlayer_StatusDisplayHandler(QTask* player, void* context) {
    HumanPlayerHud_ClearDrawLog();
    HumanPlayer* p = HumanPlayer_Get(player);
    Human* h = &p->tHuman;
    WeaponHandler* handler = h->ptWeapon;
    auto* screen = context ? reinterpret_cast<StatusScreen*>(*static_cast<QTask**>(context)) : nullptr;

    // The strip already shows the weapon being changed to.
    if (handler && p->nChangeWeaponID != -1)
        if (const WeaponType* next = WeaponType_GetWeaponTypeFromID(p->nChangeWeaponID))
            Weapon_SetStatusDisplayWeaponType(handler, next->zWeaponID);
    RunTypeHandler(Human_GetQTaskType(), player, context);

    if (handler)
        if (QTask* dot = QReference_GetQTask(handler->ptLaserDot)) {
            const int32_t state = h->tState.nStateState;
            const bool isSwimming = state >= kFirstSwimState && state <= kLastSwimState;
            // The dot is drawn only in first person, outside action state 5 and outside the swim
            // states.
            LaserDot_OverrideDraw(dot, h->eHumanCameraMode == kCameraFirstPerson &&
                                               p->Action.nStateState != kActionNoLaserDot && !isSwimming
                                           ? 1
                                           : 0);
        }

    // A full scope seen on foot in a first-person camera draws the flash under the scope and
    // returns. Any other camera still gets the panel and the attached forward before returning.
    const int32_t scope = handler ? Weapon_GetOverlayStatus(handler) : 0;
    if (handler && h->isOnFoot &&
        (h->eHumanCameraMode == kCameraFirstPerson || h->eHumanCameraMode == kCameraFirstPersonFollow)) {
        if (scope == kScopeFull) HumanPlayer_DrawFlashbangEffect(player, HUMANPLAYER_HUD_SCOPE_LAYER);
        SendStatusDisplay(&handler->tQTask, context);
        // Nothing is drawn over a full scope.
        if (scope == kScopeFull) return nullptr;
    }

    const Screen s = ActiveScreen();
    const bool isPanel = IsPanelShown(h);
    if (isPanel && screen) DrawPanel(p, screen, s);
    if (h->eHumanCameraMode == kCameraAttached) SendStatusDisplay(QReference_GetQTask(h->ptAttachQTaskRef), context);

    if (scope == kScopeFull) {
        HumanPlayer_DrawFlashbangEffect(player, HUMANPLAYER_HUD_SCOPE_LAYER);
        return nullptr;
    }
    // The strip also needs a weapon type on display and the inventory not being hidden by config.
    if (isPanel && screen && handler && !Config_IsInventoryHidden() && Weapon_GetStatusDisplayWeaponType(handler))
        DrawStrip(handler, screen);
    if (p->isProgressBar) DrawProgressBar(p, s);
    // The damage flash goes before the flashbang flash, both on the HUD layer.
    HumanPlayer_DrawDamageFlash(player);
    HumanPlayer_DrawFlashbangEffect(player, HUMANPLAYER_HUD_LAYER);
    return nullptr;
}

// Fills the request with the player's position and orientation pointers and body radius, sets
// marker 1 with colour 2 as given, then draws it. A null context draws nothing.
void* HumanPlayer_DrawComputerObjectHandler(QTask* player, void* context) {
    auto* marker = static_cast<ComputerObjectInfo*>(context);
    if (!marker) return nullptr;
    marker->ptPos = Human_GetPos(player);
    marker->ptOrientation = Human_GetOrientation(player);
    marker->vSize = BoneDynCubeObj_GetRadius(player);
    marker->eMarker = 1;
    marker->eMarkerColor = 2;
    ComputerObject_DrawMarker(marker);
    return nullptr;
}
