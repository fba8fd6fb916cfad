// AI tuning: per soldier type and per difficulty, read at start-up from
// "LOCAL:common/ai/settings.qsc" (items the file lacks are built in), and
// applied to an agent as type value x difficulty scale in the agent's units.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

struct HumanDamage;

constexpr int32_t HUMANAICONFIG_TYPES = 6;  // HUMANAI_TYPE_C1_NORMAL_SOLDIER .. C3_TOUGH_SOLDIER
constexpr int32_t HUMANAICONFIG_SCALES = 3;  // one per difficulty
constexpr int32_t HUMANAICONFIG_DAMAGE_PARTS = 17;
constexpr int32_t HUMANAICONFIG_TEXT_SIZE = 256;
constexpr int32_t HUMANAICONFIG_SCALE_NAME_SIZE = 80;
constexpr char HUMANAICONFIG_SETTINGS_PATH[] = "LOCAL:common/ai/settings.qsc";

struct HumanAIConfigItem {
    QTask tQTask;
    int32_t nIndex;  // AI type 0..5, or difficulty 0..2 for a scale
    uint8_t isBaseData;  // 1: an AI type's values; 0: a difficulty's scales
    char zAIType[HUMANAICONFIG_TEXT_SIZE];
    char zAccuracyValues[HUMANAICONFIG_TEXT_SIZE];  // the accuracy at 0, 20, .. 100 m, for show
    float fDangerTimeout;
    float fInquireTimeout;
    float fDetectionTimeDistanceFactor;
    float fPercentFirecPerBurst;
    float fEvasiveActionProb;
    float fMinRangeAccuracy;
    float fMedRangeAccuracy;
    float fMaxRangeAccuracy;
    float fAccuracyMedRange;
    float fAccuracyMaxRange;
    uint32_t anReserved[2];
    float fMinFireInterval;
    float fMaxTrackingTime;
    float fMaxTrackingDist;
    float fGrenadeThrowProb;
    float fGrenadeTimer;
    float fGrenadeReactionProb;
    float fCloseCombatDamage;
    float fHitPoints;
    float fHitAnimThreshold;
    float fCombatView1Alpha;
    float fCombatView1Length;
    float fCombatView2Alpha;
    float fCombatView2Length;
    float fIdleView1Alpha;
    float fIdleView1Length;
    float fIdleView2Alpha;
    float fIdleView2Length;
    float fIdleAnimFreq;
    float fInvView1Alpha;
    float fInvView1Length;
    float fInvView2Alpha;
    float fInvView2Length;
    float fInvShoutFreq;
    float fAnimSpeed;
    float fDetectionToAttackTime;
    // Right foot, lower leg, upper leg, hand, lower arm, upper arm; the same
    // on the left; upper body, chest, back, groin, head.
    float afDamageMultiplier[HUMANAICONFIG_DAMAGE_PARTS];
};

struct HumanAIConfig {
    QTask tQTask;
    int32_t nSaveAllSettings;  // a push button without behaviour
    HumanAIConfigItem* aptType[HUMANAICONFIG_TYPES];
    HumanAIConfigItem* aptScale[HUMANAICONFIG_SCALES];
};

// The create context of an item.
struct HumanAIConfigItemContext {
    const char* zName;
    uint8_t isBaseData;
};

// An agent's tuning copy, in the agent's units (seconds, ticks, world units,
// radians, fractions).
struct HumanAISettings {
    float fDangerTimeout;
    float fInquireTimeout;
    float fDetectionTimeDistanceFactor;
    float fPercentFiredPerBurst;
    float fEvasiveActionProb;
    float fMinRangeAccuracy;
    float fMedRangeAccuracy;
    float fMaxRangeAccuracy;
    float fAccuracyMedRange;
    float fAccuracyMaxRange;
    float fAccuracyFactor1;
    float fAccuracyFactor2;
    float fMinFireInterval;
    float fMaxTrackingTime;
    float fMaxTrackingDist;
    float fGrenadeThrowProb;
    float fGrenadeTimer;
    float fGrenadeReactionProb;
    float fCloseCombatDamage;
    float fHitPoints;
    float fHitAnimThreshold;
    float fCombatView1Alpha;
    float fCombatView1Length;
    float fCombatView2Alpha;
    float fCombatView2Length;
    float fIdleView1Alpha;
    float fIdleView1Length;
    float fIdleView2Alpha;
    float fIdleView2Length;
    float fIdleAnimFreq;
    float fInvView1Alpha;
    float fInvView1Length;
    float fInvView2Alpha;
    float fInvView2Length;
    float fInvShoutFreq;
    float fAnimSpeed;
    float fDetectionToAttackTime;
};

void HumanAIConfig_Open();
void HumanAIConfig_Close();
QTaskType HumanAIConfig_GetQTaskType();
QTaskType HumanAIConfigItem_GetQTaskType();

void HumanAIConfig_LoadSettings(QTask* parent);
// The loaded config; null before loading.
HumanAIConfig* HumanAIConfig_GetHumanAIConfigQTask();
// Fills an agent's tuning copy from the item of its AI type scaled by the
// level's difficulty, and sets the body's maximum damage (when given) to its
// hit points. Without a config, a player profile, a level flow or either
// item, nothing changes.
void HumanAIConfig_SetAISettingsFromConfig(HumanAISettings* settings, int32_t aiType, HumanDamage* damage);

// (b / a) ^ (1 / (r1 - r0)); 1.0 (a flat curve) when r1 <= r0, a <= 0 or the
// power is not finite.
float HumanAIConfig_CalculateAccuracyFactor(float a, float b, float r0, float r1);
// The accuracy at distance d: min x f1^d below medRange, else
// med x f2^(d - medRange) with d at most maxRange.
float HumanAIConfig_CalculateAccuracy(float min, float med, float medRange, float maxRange, float f1, float f2,
                                      float d);
