// Weapon shop and money accounts.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

constexpr int32_t NETSHOP_MAX_ITEMS = 120;
constexpr int32_t NETSHOP_NUM_CATEGORIES = 9;
constexpr int32_t NETSHOP_NUM_SLOTS = 9;
constexpr int32_t NETSHOP_CATEGORY_SNIPER = 4;
constexpr int32_t NETSHOP_CATEGORY_AMMO = 9;

constexpr int32_t Netshop_AMMOSLOT_PRIMARY_I = 1;
constexpr int32_t Netshop_AMMOSLOT_SIDEARM = 2;
constexpr int32_t Netshop_AMMOSLOT_PRIMARY_II = 3;
constexpr int32_t Netshop_AMMOSLOT_MEDIPACK = 4;

struct NetshopItem {
    int32_t nID;  // index in the table
    char zName[32];
    int32_t nPrice;
    uint8_t eKind;  // 0 weapon, 1 ammunition
    int32_t nDefinitionID;
    int32_t nAmount;  // rounds per purchase; 0 for weapons
    uint8_t isTeam0;
    uint8_t isTeam1;
};

// The shop's slot menu: per category (1 to 9) its name and the keys in slots 1 to 9 (-1 empty).
struct NetshopMenu {
    char azCategory[NETSHOP_NUM_CATEGORIES][32];
    int32_t anSlot[NETSHOP_NUM_CATEGORIES][NETSHOP_NUM_SLOTS];
    int32_t nActiveCategory;  // 0 none
    int32_t isActive;
};

struct Netshop {
    QTask tQTask;
    int32_t nItems;
    NetshopItem atItem[NETSHOP_MAX_ITEMS];
    NetshopMenu* ptSlotSelector;
    int32_t isMedipackSale;
};

void Netshop_Open();
void Netshop_Close();
QTaskType Netshop_GetQTaskType();
Netshop* Netshop_New(QTask* parent, void* context);
Netshop* Netshop_GetShop();

void Netshop_FillShop(int32_t isNoMedipack);
void Netshop_Clear();
const NetshopItem* Netshop_GetItem(int32_t itemID);
int32_t Netshop_IsAvailable(int32_t itemID);
int32_t Netshop_NumberOfItems();
int32_t Netshop_IsWeaponExcluded(int32_t itemID);
int32_t Netshop_IsTeamAllowedToBuy(int32_t team, const NetshopItem* item);
// Takes the price from *account when the team may buy the item and it is affordable.
int32_t Netshop_Buy(int32_t itemID, int32_t* account, int32_t team);
int32_t Netshop_IsAmmoFull(int32_t itemID, int32_t checkAmmo, int32_t slot);
void Netshop_ItemClicked(int32_t itemID);
// The server's answer to a member's buy request: charged to the sender's own record only.
void Netshop_ServerBuyRequest(int32_t senderID, int32_t itemID);
void Netshop_SetActiveSlotSelector();
int32_t Netshop_isOpenToLocal();
void Netshop_BuyPrimaryAmmo();
void Netshop_BuySecondaryAmmo();

// Slot-menu callbacks.
void Netshop_ItemPicked(int32_t category, int32_t slot, int32_t itemID);
int32_t Netshop_isItemEnabled(int32_t itemID);
void Netshop_ItemText(int32_t itemID, char* out, int32_t size);
void Netshop_AmmoPicked(int32_t slot);
int32_t Netshop_isAmmoEnabled(int32_t slot);
void Netshop_AmmoText(int32_t slot, char* out, int32_t size);

// Accounts, on the server.
void Netshop_AddMoneyToClient(int32_t networkID, int32_t amount);
void Netshop_SetMoneyAtClient(int32_t networkID, int32_t amount);
void Netshop_ResetMoneyAtClient(int32_t networkID);
void Netshop_AddMoneyToTeam(int32_t amount, int32_t team);
void Netshop_AddMoneyAll(int32_t amount);
void Netshop_DebugList();
