// Slide bar: a value 0..1 on a track between two arrows, optionally snapped
// to n options read as an integer 0..n - 1. Lists use one as their scroll bar.
#pragma once
#include <cstdint>

#include "level/levelexpression.h"
#include "presentation/qsprite.h"
#include "ui/menu/menuwindow.h"

constexpr int32_t SLIDEBAR_NAME_SIZE = 64;
constexpr float SLIDEBAR_DEFAULT_SPEED = 0.05f;
// Ticks from an arrow's press to its first repeat, and between repeats.
constexpr int32_t SLIDEBAR_REPEAT_FIRST = 30;
constexpr int32_t SLIDEBAR_REPEAT_NEXT = 4;

struct SlideBar {
    MenuWindow tWindow;
    char zSprite[SLIDEBAR_NAME_SIZE];
    QSprite* ptCaret;  // the manager's; null: no dragging
    QTask* ptFirstButton;  // decreasing arrow, owned
    QTask* ptSecondButton;  // increasing arrow, owned
    double vValue;  // "<name>.vValue"
    float fCaretSpeed;
    int32_t nSize;  // track length, pixels
    int32_t nValue;  // "<name>.nValue"
    uint8_t isHorizontal;
    uint8_t isSymbolsRegistered;
    uint8_t isEnabled;
    LevelExpression tEnabledExpression;
    LevelExpression tGetScript;
    LevelExpression tSetScript;
    LevelExpression tModifyScript;
    LevelExpression tSpeedExpression;
    LevelExpression tOptionsExpression;
    int32_t nOptions;  // 0: continuous
    int32_t isArrowHeld;
    int32_t nRepeatCountdown;
};

void SlideBar_Open();
void SlideBar_Close();
QTaskType SlideBar_GetQTaskType();

// A vertical bar of 3 options under parent (may be null) for an owner widget.
QTask* SlideBar_New(QTask* parent, QTask* manager);
void SlideBar_Delete(QTask* bar);
// Places the bar and makes its track fill height between the arrows; the
// fourth argument is unused.
void SlideBar_SetProperties(QTask* bar, int32_t x, int32_t y, int32_t unused, int32_t height, int32_t options);
int32_t SlideBar_GetIntValue(QTask* bar);
void SlideBar_SetIntValue(QTask* bar, int32_t value);
