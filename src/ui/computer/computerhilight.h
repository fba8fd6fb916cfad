// Computer level objects: highlight markers. A marker names level tasks by
// their ids and gives them a look on the satellite map (sprite, marker shape
// and colour, two labels) while its visibility expression holds; with no
// tasks named it shows its sprite at its own position. A marker may carry an
// objective number, by which the heads-up display and the spawn code find the
// positions of an objective's markers.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "level/levelexpression.h"
// The marker calls the world makes.
#include "presentation/uilink.h"

struct QTaskList;

constexpr uint32_t COMPUTERHILIGHT_MAX_MARKERS = 32;
constexpr int32_t COMPUTERHILIGHT_MAX_IDS = 64;
constexpr int32_t COMPUTERHILIGHT_TEXT_SIZE = 256;
constexpr int32_t COMPUTERHILIGHT_EXPRESSION_SIZE = 32;
// An objective's marker hangs 2 m above the position it is given.
constexpr double COMPUTERHILIGHT_OBJECTIVE_RAISE = 8192.0;

struct ComputerHilight {
    QTask tQTask;
    Real64x3 tPos;
    LevelExpression tHilightExpression;  // defined: decides isVisible every tick
    char* pzSprite;                      // owned heap copy, or null
    char zTaskID[COMPUTERHILIGHT_TEXT_SIZE];
    int32_t nTaskID;
    int32_t anTaskID[COMPUTERHILIGHT_MAX_IDS];
    const QSprite* ptSprite;  // the highlight sprite named by pzSprite, or null
    char zMarker[COMPUTERHILIGHT_EXPRESSION_SIZE];
    int32_t eMarker;
    char zMarkerColor[COMPUTERHILIGHT_EXPRESSION_SIZE];
    int32_t eMarkerColor;
    char zTitle[COMPUTERHILIGHT_TEXT_SIZE];
    char zInfo[COMPUTERHILIGHT_TEXT_SIZE];
    int32_t nObjective;  // -1 none
    int32_t isVisible;
    int32_t isDrawing;  // the marker is handing a draw record on
};

inline ComputerHilight* ComputerHilight_Get(QTask* task) { return reinterpret_cast<ComputerHilight*>(task); }

// Installs the module's entries of the link; closing restores the neutral ones.
void ComputerHilight_Open();
void ComputerHilight_Close();

// Every listed marker, in registration order (null while closed).
QTaskList* ComputerHilight_GetQTaskList();
// zTaskID into anTaskID: numbers separated by blanks, "a-b" for the ids a to
// b; at most 64 ids.
void ComputerHilight_ExtractTaskID(QTask* marker);
const Real64x3* ComputerHilight_GetObjectivePos(QTask* marker);
