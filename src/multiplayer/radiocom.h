// Radio messages.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

constexpr int32_t RADIOCOM_NUM_CATEGORIES = 4;
constexpr int32_t RADIOCOM_NUM_ITEMS = 9;

// The radio menu: per category its name and the message ids in slots 1 to 9.
struct RadioComMenu {
    char azCategory[RADIOCOM_NUM_CATEGORIES][32];
    int32_t anSlot[RADIOCOM_NUM_CATEGORIES][RADIOCOM_NUM_ITEMS];
    int32_t isShown;
    int32_t isActive;
};

struct RadioCom {
    QTask tQTask;
    RadioComMenu* ptSlotSelector;
};

void RadioCom_Open();
void RadioCom_Close();
QTaskType RadioCom_GetQTaskType();
RadioCom* RadioCom_New(QTask* parent, void* context);
RadioCom* RadioCom_GetRadio();
void RadioCom_SetActiveSlotSelector();

int32_t RadioCom_IsMessageCritical(int32_t id);
void RadioCom_PlayerLocate(int32_t networkID);
// Server: the automatic messages of event 0, 1 (objective) or 2 (round won) for team.
void RadioCom_AutoTransmit(int32_t team, int32_t event, int32_t speaker, int32_t credited);

// Menu callbacks.
void RadioCom_ItemPicked(int32_t category, int32_t slot, int32_t id);
int32_t RadioCom_isItemEnabled(int32_t id);
void RadioCom_ItemText(int32_t id, char* out, int32_t size);
