// Computer save menu and save slots.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "ui/computer/computertextitem.h"

struct MenuItem;
struct MenuItemActivation;
struct Text;

constexpr int32_t COMPUTERSAVEMENU_SLOTS = 5;
constexpr int32_t COMPUTERSAVEMENU_FILENAME_SIZE = 260;
// Ticks between a finished upload and the save.
constexpr int32_t COMPUTERSAVEMENU_COMPLETE_TICKS = 30;

// The page's states.
enum : int32_t {
    COMPUTERSAVEMENU_STATE_NEW = 0,
    COMPUTERSAVEMENU_STATE_MAIN = 1,
    COMPUTERSAVEMENU_STATE_UPLOAD_SLOT = 2,
    COMPUTERSAVEMENU_STATE_DOWNLOAD_SLOT = 3,
    COMPUTERSAVEMENU_STATE_OVERWRITE = 4,
    COMPUTERSAVEMENU_STATE_UPLOADING = 5,
    COMPUTERSAVEMENU_STATE_COMPLETE = 6,
};

// Item ids of the page; the slots are slot + 10.
enum : int32_t {
    COMPUTERSAVEMENU_ID_UPLOAD = 5,
    COMPUTERSAVEMENU_ID_DOWNLOAD = 6,
    COMPUTERSAVEMENU_ID_CANCEL = 7,
    COMPUTERSAVEMENU_ID_YES = 8,
    COMPUTERSAVEMENU_ID_NO = 9,
    COMPUTERSAVEMENU_ID_SLOT0 = 10,
};

// Page 4 of the map computer: uploading (saving) and downloading (loading)
// the mission to and from five slots.
struct ComputerSaveMenu {
    QTask tQTask;
    QTask* ptMenuItemQTask;
    Text* ptPercentText;
    Text* ptProgressText;
    Text* ptBatteryText;
    Text* ptOverwriteText;
    Text* ptSlashText;
    Text* ptHeadingText;
    Text* ptTitleText;
    int32_t eState;
    int32_t eRequestedState;  // entered at the next tick, 0 none
    MenuItem* ptLastLink;  // the top page link
    MenuItem* ptFirstLink;  // the bottom page link
    int32_t nSlot;
    float vBattery;  // 0 to 1
    float vProgress;  // 0 to 1
    int32_t nCountdown;
};

// One save slot's line.
struct SaveSlot {
    ComputerTextItem tItem;
    int32_t nSlot;
    char zFileName[COMPUTERSAVEMENU_FILENAME_SIZE];
    int32_t isEmpty;  // holds no readable save
    Text* ptDateText;  // owned
};

void ComputerSaveMenu_Open();
void ComputerSaveMenu_Close();

QTaskType ComputerSaveMenu_GetQTaskType();
QTaskType ComputerSaveMenu_GetSaveSlotQTaskType();
QTask* ComputerSaveMenu_New(QTask* menu);
// The page while it exists, else null.
ComputerSaveMenu* ComputerSaveMenu_GetQTask();
int32_t ComputerSaveMenu_GetMenuItemIDForSlot(int32_t slot);
void ComputerSaveMenu_CalcSlotCoordinates(float* x, float* y, int32_t row);
SaveSlot* ComputerSaveMenu_NewSaveSlot(QTask* page, int32_t slot, int32_t isEnabled);

void ComputerSaveMenu_UploadItemActivateCB(MenuItem* item, const MenuItemActivation* r);
void ComputerSaveMenu_DownloadItemActivateCB(MenuItem* item, const MenuItemActivation* r);
void ComputerSaveMenu_CancelItemActivateCB(MenuItem* item, const MenuItemActivation* r);
void ComputerSaveMenu_YesItemActivateCB(MenuItem* item, const MenuItemActivation* r);
void ComputerSaveMenu_NoItemActivateCB(MenuItem* item, const MenuItemActivation* r);
void ComputerSaveMenu_SlotItemActivateCB(MenuItem* item, const MenuItemActivation* r);
