/*
 * Runs the network shop, a task that lives as a child of the net manager and holds a table of
 * buyable weapons and ammunition. Netshop_Open registers the task type and the script symbols, and
 * Netshop_Close removes them. Netshop_FillShop builds the item table from the weapon and
 * ammunition types, then fills a category-by-slot menu and rebuilds the slot selector from it. A
 * pick in the selector becomes an item id and goes through Netshop_ItemClicked: a client sends a
 * buy request, while the server charges the account and hands out the equipment itself. Money
 * changes go through Client_ChangeMoney, and the new account is then announced with
 * Client_UpdateMoneyRemote.
 */
#include "multiplayer/netshop.h"

#include <cstdio>
#include <cstring>

#include "foundation/debugconsole.h"
#include "foundation/ldebug.h"
#include "level/configtext.h"
#include "humans/human.h"
#include "humans/player/humanplayer.h"
#include "multiplayer/client.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/networkcommand.h"
#include "multiplayer/networkconfig.h"
#include "script/symbol.h"
#include "multiplayer/menulink.h"
#include "weapons/ammotype.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"

namespace {

// Process-wide state: the registered task type and the one menu that every shop task points at.
struct NetshopState {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    NetshopMenu tMenu{};  // the slot selector's menu, one per process like the shop
};

// eType stays QTASK_TYPE_UNDEFINED before Netshop_Open and after Netshop_Close; every entry point
// that needs the type checks it and returns nothing while it is undefined.
NetshopState Netshop_t;

// Indexed by category number minus one; Netshop_FillShop writes the ammunition name separately,
// after the weapon categories.
constexpr const char* kCategoryName[NETSHOP_NUM_CATEGORIES] = {
    "SIDEARMS", "SMGs", "ASSAULT RIFLES", "SNIPER RIFLES", "SHOTGUNS", "HEAVY WEAPONS", "GRENADES", "OTHER", "AMMO"};

// Copies at most size - 1 bytes and always terminates, so size must be at least 1; for example,
// size 32 and a 40-character name keep 31 characters.
void CopyText(char* field, size_t size, const char* text) {
    const size_t n = strnlen(text ? text : "", size - 1);
    std::memcpy(field, text, n);
    field[n] = 0;
}

// The server is the peer whose local network id is 0.
bool IsServer() { return NetManager_GetLocalNetworkID() == 0; }

// Can be null when no client record matches the local id, and callers check for that.
NetworkClient* LocalClient() { return NetManager_GetClientFromNetworkID(NetManager_GetLocalNetworkID()); }

// The local player's weapon inventory; none on a dedicated server.
WeaponHandler* LocalInventory() {
    QTask* player = HumanPlayer_GetQTask();
    return player ? Human_Get(player)->ptWeapon : nullptr;
}

// Slots set to -1 count as empty, and BuildSelector skips them.
void ClearMenu(NetshopMenu* menu) {
    for (auto& name : menu->azCategory) name[0] = 0;
    for (auto& row : menu->anSlot)
        for (int32_t& s : row) s = -1;
    menu->nActiveCategory = 0;
}

// The selector's callbacks: the weapon categories offer shop items, the
// ammunition category the four ammunition slots.
void PickItem(QTask*, QTask*, int32_t* item, int32_t slot) {
    // The category is read from the selector at click time; a null item pointer does nothing.
    if (item) Netshop_ItemPicked(SlotSelector_GetActiveCategoryIfAny(), slot, *item);
}
void ItemName(int32_t item, char* text) { Netshop_ItemText(item, text, SLOTSELECTOR_TEXT_SIZE); }
// In the ammunition category the menu cells hold ammunition slot numbers, so *item here is a slot
// and not a shop item id.
void PickAmmo(QTask*, QTask*, int32_t* item, int32_t) {
    if (item) Netshop_AmmoPicked(*item);
}
void AmmoName(int32_t item, char* text) { Netshop_AmmoText(item, text, SLOTSELECTOR_TEXT_SIZE); }

// Null when the selector type is not registered or the shop has no selector child.
QTask* SelectorOf(const Netshop* shop) {
    const QTaskType type = SlotSelector_GetQTaskType();
    return type == QTASK_TYPE_UNDEFINED ? nullptr : QTask_GetFirstChildOfType(&shop->tQTask, type);
}

// The menus' selector is made afresh from the menu, its page closed.
void BuildSelector(Netshop* shop) {
    // Deleting the old selector first keeps one selector per shop when the shop is filled again.
    if (QTask* old = SelectorOf(shop)) QTask_Delete(old);
    // If creation fails, the shop keeps no selector, and Netshop_SetActiveSlotSelector then finds
    // nothing to activate.
    if (!SlotSelector_New(&shop->tQTask, PickItem, Netshop_isItemEnabled, ItemName)) return;
    const NetshopMenu* menu = shop->ptSlotSelector;
    for (int32_t c = 1; c <= NETSHOP_NUM_CATEGORIES; ++c) {
        // The ammunition callbacks are set just before the ammunition category is created; the
        // other categories use the item callbacks given to SlotSelector_New.
        if (c == NETSHOP_CATEGORY_AMMO) SlotSelector_SetCallbacks(PickAmmo, Netshop_isAmmoEnabled, AmmoName);
        SlotSelector_CreateCategory(menu->azCategory[c - 1], c);
        // The address of the menu cell itself is handed over, and PickItem dereferences it, so the
        // entries read the shared menu rather than a copy.
        for (int32_t slot = 1; slot <= NETSHOP_NUM_SLOTS; ++slot)
            if (menu->anSlot[c - 1][slot - 1] >= 0) SlotSelector_AddToActive(&menu->anSlot[c - 1][slot - 1], slot);
    }
    // The selector is built with no category open.
    SlotSelector_DeactiveateCategory();
}

// Each new shop clears the shared menu and points at it, so a second shop would reset the first
// one's menu. Medipacks are on sale until Netshop_FillShop says otherwise.
void* Netshop_CreateHandler(QTask* task, void*) {
    auto* shop = reinterpret_cast<Netshop*>(task);
    shop->nItems = 0;
    ClearMenu(&Netshop_t.tMenu);
    shop->ptSlotSelector = &Netshop_t.tMenu;
    shop->ptSlotSelector->isActive = 1;
    shop->isMedipackSale = 1;
    return nullptr;
}

// Gives each entry an id equal to its index, which is what lets Netshop_GetItem look items up
// directly by id.
NetshopItem* AddItem(Netshop* shop) {
    if (shop->nItems >= NETSHOP_MAX_ITEMS) LDebug_Error("Shop is full");
    NetshopItem* item = &shop->atItem[shop->nItems];
    *item = NetshopItem{};
    item->nID = shop->nItems++;
    return item;
}

// Weapon entries have kind 0. When medipack sales are off, medipacks are still listed, but both
// team flags are 0, so nobody can buy them.
void AddWeaponCB(WeaponType* type, void* user) {
    auto* shop = static_cast<Netshop*>(user);
    NetshopItem* item = AddItem(shop);
    CopyText(item->zName, sizeof item->zName, type->zName);
    item->nPrice = type->nNetshopPrice;
    item->eKind = 0;
    item->nDefinitionID = type->iWeaponID;
    const bool noSale = !shop->isMedipackSale && type->eWeaponCategory == WEAPONCATEGORY_MEDIPACK;
    item->isTeam0 = noSale ? 0 : type->isGoodGuysCanBuy;
    item->isTeam1 = noSale ? 0 : type->isBadGuysCanBuy;
}

// Ammunition entries have kind 1 and are open to both teams; nAmount is the quantity one purchase
// gives.
void AddAmmoCB(AmmoType* type, void* user) {
    auto* shop = static_cast<Netshop*>(user);
    NetshopItem* item = AddItem(shop);
    CopyText(item->zName, sizeof item->zName, type->zAmmoID);
    item->nPrice = type->nShopPrice;
    item->eKind = 1;
    item->nDefinitionID = type->iAmmoID;
    item->nAmount = type->nShopAmount;
    item->isTeam0 = 1;
    item->isTeam1 = 1;
}

// The weapon and fire slot behind an ammunition slot of the menu.
WeaponType* AmmoSlotWeapon(int32_t slot, int32_t* fire) {
    int32_t category = 0;
    *fire = 0;
    switch (slot) {
        case Netshop_AMMOSLOT_PRIMARY_I: category = WEAPONCATEGORY_PRIMARY; break;
        case Netshop_AMMOSLOT_SIDEARM: category = WEAPONCATEGORY_SIDEARM; break;
        case Netshop_AMMOSLOT_PRIMARY_II: category = WEAPONCATEGORY_PRIMARY; *fire = 1; break;
        case Netshop_AMMOSLOT_MEDIPACK: category = WEAPONCATEGORY_MEDIPACK; break;
        default: return nullptr;
    }
    return Weapon_GetNextEnabledWeaponTypeFromCategory(LocalInventory(), category, nullptr);
}

// A linear search that returns the first ammunition entry for that ammo id, or null when there is
// no shop or no match.
const NetshopItem* FirstAmmoItem(int32_t ammoID) {
    const Netshop* shop = Netshop_GetShop();
    if (!shop) return nullptr;
    for (int32_t i = 0; i < shop->nItems; ++i)
        if (shop->atItem[i].eKind == 1 && shop->atItem[i].nDefinitionID == ammoID) return &shop->atItem[i];
    return nullptr;
}

// Unknown clients are ignored; the result of Client_ChangeMoney decides which text goes with the
// account update.
void ChangeMoney(int32_t networkID, int32_t amount, const char* changed, const char* unchanged) {
    NetworkClient* client = NetManager_GetClientFromNetworkID(networkID);
    if (!client) return;
    Client_UpdateMoneyRemote(client, Client_ChangeMoney(client, amount) ? changed : unchanged);
}

// The menu text being filled shows the local player's weapon of a category;
// without a player or an inventory nothing is set.
ScriptValue SetInventoryText(ScriptContext, ScriptArgs* args) {
    // Needs at least two arguments, and only argument index 1, the category, is read.
    if (Script_GetNumArguments(args) < 2) return ScriptValue_None();
    const int32_t category = Script_EvalArgInt(args, 1);
    if (!HumanPlayer_GetQTask() || !LocalInventory()) return ScriptValue_None();
    char text[64];
    // A category outside 0 to CLIENT_WEAPON_CATEGORIES - 1 shows a marker instead of a
    // description.
    if (category < 0 || category >= CLIENT_WEAPON_CATEGORIES)
        std::snprintf(text, sizeof text, "?OUT OF RANGE");
    else
        Weapon_CategoryDescription(LocalInventory(), category, text, sizeof text);
    MenuText_SetText(-1, text);
    return ScriptValue_None();
}

ScriptValue Activate(ScriptContext, ScriptArgs*) {
    DebugConsole_PrintCString("Netshop_ActivateCB\n");
    Netshop_SetActiveSlotSelector();
    return ScriptValue_None();
}

// The integer and the real field carry the same answer, 1 or 0, so a script gets the same result
// whichever one it reads.
ScriptValue IsOpen(ScriptContext, ScriptArgs*) {
    const int32_t open = Netshop_isOpenToLocal();
    ScriptValue v = ScriptValue_Int(open);
    v.fReal = open ? 1.0 : 0.0;
    return v;
}

// Local evaluation is always allowed; a remote evaluation is allowed only with super rights.
bool IsAllowed() { return !NetworkCommand_isRemoteEval() || NetworkCommand_isRemoteEvalSuper(); }

// Reachable as both Netshop_AddMoneyAll and addmoney. It takes exactly one amount, and a negative
// amount passes through to every account unchanged.
ScriptValue AddMoneyAll(ScriptContext, ScriptArgs* args) {
    if (!IsAllowed()) {
        NetworkCommand_SetEvalResponse("Not authorized");
        return ScriptValue_None();
    }
    if (Script_GetNumArguments(args) != 1) {
        NetworkCommand_SetEvalResponse("Bad input, nothing added");
        return ScriptValue_None();
    }
    const int32_t amount = Script_EvalArgInt(args, 0);
    Netshop_AddMoneyAll(amount);
    char text[40];
    std::snprintf(text, sizeof text, "$ %d added to all accounts", amount);
    NetworkCommand_SetEvalResponse(text);
    return ScriptValue_None();
}

// Works only on the server and only for a remote evaluation with super rights; the listing goes to
// the peer that asked for it.
ScriptValue Accounts(ScriptContext, ScriptArgs*) {
    if (!IsServer() || !NetworkCommand_isRemoteEval()) {
        NetworkCommand_SetEvalResponse("Not on server or not remote eval");
        return ScriptValue_None();
    }
    if (!NetworkCommand_isRemoteEvalSuper()) {
        NetworkCommand_SetEvalResponse("Not authorized");
        return ScriptValue_None();
    }
    NetworkClient* client = NetManager_GetNextClient(nullptr);
    if (!client) {
        NetworkCommand_SetEvalResponse("No players found");
        return ScriptValue_None();
    }
    NetworkCommand_SetEvalResponse("Listing accounts");
    NetworkCommandList list;  // one LIST of every account
    NetworkCommand_TextlistBegin(&list);
    for (; client; client = NetManager_GetNextClient(client)) {
        char text[NETWORKCOMMAND_REPLY_SIZE];
        // The name is cut to 31 characters so that each line fits the reply buffer.
        std::snprintf(text, sizeof text, "%.31s: $%d", client->zName, client->nMoney);
        NetworkCommand_TextlistAdd(&list, client->nNetworkID, text);
    }
    NetworkCommand_Textlist(NetworkCommand_GetRemoteEvalNetworkID(), &list);
    return ScriptValue_None();
}

// Each entry gives a script name, its handler and its argument count, which Netshop_Open passes to
// Script_RegisterFunction.
constexpr ScriptExport kFunctions[] = {
    {"Netshop_SetInventoryText", SetInventoryText, 2},
    {"Netshop_Activate", Activate, 1},
    {"Netshop_isOpen", IsOpen, 1},
    {"Netshop_AddMoneyAll", AddMoneyAll, 1},
    {"addmoney", AddMoneyAll, 1},
    {"accounts", Accounts, 0},
};

// Lets scripts name the four ammunition slots that AmmoSlotWeapon understands.
constexpr struct {
    const char* zName;
    int32_t nValue;
} kConstants[] = {
    {"Netshop_AMMOSLOT_PRIMARY_I", Netshop_AMMOSLOT_PRIMARY_I},
    {"Netshop_AMMOSLOT_SIDEARM", Netshop_AMMOSLOT_SIDEARM},
    {"Netshop_AMMOSLOT_PRIMARY_II", Netshop_AMMOSLOT_PRIMARY_II},
    {"Netshop_AMMOSLOT_MEDIPACK", Netshop_AMMOSLOT_MEDIPACK},
};

}  // namespace

// Must run before Netshop_New or Netshop_GetShop can find the type. The run event is linked to the
// null handler.
void Netshop_Open() {
    Netshop_t.eType = QTask_NewQTaskType("Netshop", sizeof(Netshop), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(Netshop_t.eType, QTASK_EVENT_CREATE, Netshop_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(Netshop_t.eType, QTASK_EVENT_RUN, QTask_NullHandlerNoContext);
    for (const ScriptExport& f : kFunctions) Script_RegisterFunction(f.zName, f.pf, 0, f.nArgs);
    for (const auto& c : kConstants) Script_RegisterConst(c.zName, c.nValue);
}

// Removes the symbols and the type, then resets eType, so that later lookups return null.
void Netshop_Close() {
    for (const auto& c : kConstants) Script_RemoveSymbol(c.zName);
    for (const ScriptExport& f : kFunctions) Script_RemoveSymbol(f.zName);
    if (Netshop_t.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(Netshop_t.eType);
    Netshop_t.eType = QTASK_TYPE_UNDEFINED;
}

QTaskType Netshop_GetQTaskType() { return Netshop_t.eType; }

// Returns null before Netshop_Open.
Netshop* Netshop_New(QTask* parent, void* context) {
    if (Netshop_t.eType == QTASK_TYPE_UNDEFINED) return nullptr;
    return reinterpret_cast<Netshop*>(QTask_NewFn(parent, Netshop_t.eType, context));
}

// The shop is the first Netshop child of the net manager task; there is none without a manager.
Netshop* Netshop_GetShop() {
    QTask* manager = NetManager_GetQTask();
    if (!manager || Netshop_t.eType == QTASK_TYPE_UNDEFINED) return nullptr;
    return reinterpret_cast<Netshop*>(QTask_GetFirstChildOfType(manager, Netshop_t.eType));
}

// A nonzero isNoMedipack stops medipack sales. The flag has to be set before the enumeration,
// because AddWeaponCB reads it.
void Netshop_FillShop(int32_t isNoMedipack) {
    Netshop* shop = Netshop_GetShop();
    if (!shop) return;
    // A second fill (a second INIT) must not stack a second copy of the table.
    shop->nItems = 0;
    shop->isMedipackSale = isNoMedipack == 0 ? 1 : 0;
    WeaponType_EnumerateWeaponTypes(AddWeaponCB, shop);
    AmmoType_EnumerateAmmoTypes(AddAmmoCB, shop);

    // The menu is rebuilt from empty: the names of the weapon categories first, then the cells of
    // each weapon.
    NetshopMenu* menu = shop->ptSlotSelector;
    menu->isActive = 1;
    ClearMenu(menu);
    for (int32_t c = 0; c < NETSHOP_NUM_CATEGORIES - 1; ++c) CopyText(menu->azCategory[c], 32, kCategoryName[c]);
    // A weapon is placed only when its category and slot are both within range; others stay
    // buyable by id but never appear in the menu. When two weapons claim the same cell, the later
    // one wins.
    for (int32_t i = 0; i < shop->nItems; ++i) {
        const NetshopItem& item = shop->atItem[i];
        if (item.eKind != 0) continue;
        const WeaponType* type = WeaponType_GetWeaponTypeFromID(item.nDefinitionID);
        if (!type) LDebug_Error("Weapon not recognized");
        const int32_t cat = type->nNetshopCategory;
        const int32_t slot = type->nNetshopSlotPosition;
        if (cat >= 1 && cat <= NETSHOP_NUM_CATEGORIES && slot >= 1 && slot <= NETSHOP_NUM_SLOTS) {
            menu->nActiveCategory = cat;
            menu->anSlot[cat - 1][slot - 1] = item.nID;
        }
    }
    CopyText(menu->azCategory[NETSHOP_CATEGORY_AMMO - 1], 32, kCategoryName[NETSHOP_CATEGORY_AMMO - 1]);
    // The ammunition cells hold the slot numbers 1 to 4, which PickAmmo passes to
    // Netshop_AmmoPicked.
    for (int32_t s = 1; s <= 4; ++s) menu->anSlot[NETSHOP_CATEGORY_AMMO - 1][s - 1] = s;
    menu->nActiveCategory = 0;
    BuildSelector(shop);
}

// Empties only the item table; the menu and the selector keep their cells.
void Netshop_Clear() {
    if (Netshop* shop = Netshop_GetShop()) shop->nItems = 0;
}

// Item ids are indexes, so a negative id or one at or past nItems gives null.
const NetshopItem* Netshop_GetItem(int32_t itemID) {
    const Netshop* shop = Netshop_GetShop();
    if (!shop || itemID < 0 || itemID >= shop->nItems) return nullptr;
    return &shop->atItem[itemID];
}

int32_t Netshop_IsAvailable(int32_t itemID) { return Netshop_GetItem(itemID) != nullptr; }

int32_t Netshop_NumberOfItems() {
    const Netshop* shop = Netshop_GetShop();
    return shop ? shop->nItems : 0;
}

// The server reads its own configuration, and a client reads the active settings. Only weapon
// entries in the sniper category are excluded, and only while sniper rifles are not allowed.
int32_t Netshop_IsWeaponExcluded(int32_t itemID) {
    const int32_t allowed =
        IsServer() ? ServerConfig_tServerConfig.nAllowSniperRifles : NetManager_GetActiveSettngs()->isSniperRifles;
    if (allowed) return 0;
    const NetshopItem* item = Netshop_GetItem(itemID);
    if (!item || item->eKind != 0) return 0;
    const WeaponType* type = WeaponType_GetWeaponTypeFromID(item->nID);
    return type && type->nNetshopCategory == NETSHOP_CATEGORY_SNIPER;
}

// Only teams 0 and 1 have flags; any other team can buy nothing.
int32_t Netshop_IsTeamAllowedToBuy(int32_t team, const NetshopItem* item) {
    if (!item) return 0;
    if (team == 0) return item->isTeam0;
    if (team == 1) return item->isTeam1;
    return 0;
}

// Deducts the price from the account passed in only if every check passes; for example, 1000 with
// a price of 650 leaves 350 and returns 1, while a price of 1200 returns 0 and leaves the account
// unchanged.
int32_t Netshop_Buy(int32_t itemID, int32_t* account, int32_t team) {
    const NetshopItem* item = Netshop_GetItem(itemID);
    if (!item || !account) return 0;
    if (!Netshop_IsTeamAllowedToBuy(team, item) || Netshop_IsWeaponExcluded(itemID) || *account < item->nPrice)
        return 0;
    *account -= item->nPrice;
    return 1;
}

// Ammunition entries and unknown ids always count as not full.
int32_t Netshop_IsAmmoFull(int32_t itemID, int32_t checkAmmo, int32_t slot) {
    const NetshopItem* item = Netshop_GetItem(itemID);
    if (!item || item->eKind != 0) return 0;
    return Weapon_IsInInventoryAndFull(LocalInventory(), WeaponType_GetWeaponTypeFromID(item->nID), checkAmmo, slot);
}

// Both peers first try the purchase against the local account. A client then sends the request
// whatever the local result, and the server decides. On the server, a successful purchase equips
// network id 0.
void Netshop_ItemClicked(int32_t itemID) {
    if (itemID < 0) {
        NetManager_LogMessage("Netshop: Bad item ID. Purchase canceled\n");
        return;
    }
    NetworkClient* local = LocalClient();
    const int32_t bought = local ? Netshop_Buy(itemID, &local->nMoney, local->nTeam) : 0;
    if (!IsServer()) {
        char line[64];
        std::snprintf(line, sizeof line, "Netshop: Sending buy request, nItemnID=%d\n", itemID);
        NetManager_LogMessage(line);
        NetworkCommand_BuyItem(itemID);
        return;
    }
    if (!local) return;
    const char* text = "Server purchase FAILED";
    if (bought) {
        NetManager_AddEquipment(0, itemID);
        text = "Server purchase OK";
    }
    Client_UpdateMoneyRemote(local, text);
}

void Netshop_ServerBuyRequest(int32_t senderID, int32_t itemID) {
    // Only the sender's own record pays, and the item is only named through the checked lookup.
    NetworkClient* client = NetManager_GetClientFromNetworkID(senderID);
    if (!client) return;
    // The reply names the first check that failed: an unknown id, then the price, team or
    // exclusion, otherwise success.
    const char* text = "ITEM NOT FOUND";
    if (Netshop_IsAvailable(itemID)) {
        text = "TOO EXPENSIVE OR INCOMPATIBLE";
        if (Netshop_Buy(itemID, &client->nMoney, client->nTeam)) {
            NetManager_AddEquipment(senderID, itemID);
            text = "BOUGHT";
        }
    }
    Client_UpdateMoneyRemote(client, text);
}

// Marks the menu active and hands the shop's selector, if it has one, to the slot-selector module.
void Netshop_SetActiveSlotSelector() {
    Netshop* shop = Netshop_GetShop();
    if (!shop) return;
    shop->ptSlotSelector->isActive = 1;
    if (QTask* selector = SelectorOf(shop)) SlotSelector_SetActiveSlotSelector(selector);
}

// The shop is closed only while the local player is in play outside the spawn area.
int32_t Netshop_isOpenToLocal() { return HumanPlayer_isInPlayOutsideSpawnArea() ? 0 : 1; }

// Buys for ammunition slot 1 only when Netshop_isAmmoEnabled allows that slot.
void Netshop_BuyPrimaryAmmo() {
    if (Netshop_isAmmoEnabled(1)) Netshop_AmmoPicked(1);
}

// Buys for ammunition slot 2 only when Netshop_isAmmoEnabled allows that slot.
void Netshop_BuySecondaryAmmo() {
    if (Netshop_isAmmoEnabled(2)) Netshop_AmmoPicked(2);
}

// The category and the slot only go to the log; the item id alone decides the purchase.
void Netshop_ItemPicked(int32_t category, int32_t slot, int32_t itemID) {
    char line[96];
    std::snprintf(line, sizeof line, "Netshop_ItemPicked(): cat=%d,slot=%d,id=%d\n", category, slot, itemID);
    NetManager_LogMessage(line);
    Netshop_ItemClicked(itemID);
}

// Greys the item out when there is no local client, no player or no such item.
int32_t Netshop_isItemEnabled(int32_t itemID) {
    const NetworkClient* local = LocalClient();
    const NetshopItem* item = Netshop_GetItem(itemID);
    QTask* player = HumanPlayer_GetQTask();
    if (!local || !player || !item) return 0;
    const bool isBuyable = !Netshop_IsWeaponExcluded(itemID) && local->nMoney >= item->nPrice &&
                           Netshop_IsTeamAllowedToBuy(local->nTeam, item);
    // A dead player buys for his next life: what he holds full is not offered.
    if (Human_IsDead(player)) return isBuyable && !Netshop_IsAmmoFull(itemID, 0, -1);
    return isBuyable;
}

// Writes at most 61 bytes even into a larger buffer. The localized string under
// weapons/strings/<name> is used when one exists, otherwise the stored name.
void Netshop_ItemText(int32_t itemID, char* out, int32_t size) {
    if (!out || size <= 0) return;
    const int32_t n = size < 61 ? size : 61;
    const NetshopItem* item = Netshop_GetItem(itemID);
    if (!item) {
        std::snprintf(out, size_t(n), "(Netshop: No item)");
        return;
    }
    char key[64];
    std::snprintf(key, sizeof key, "weapons/strings/%s", item->zName);
    const char* text = Config_GetLocalizedStringIfExists(key);
    std::snprintf(out, size_t(n), "$%d: %s", item->nPrice, text ? text : item->zName);
}

// True only when the slot maps to a weapon whose fire has an ammo type, the shop sells it, the
// player can afford it, and the weapon is not already full.
int32_t Netshop_isAmmoEnabled(int32_t slot) {
    int32_t fire = 0;
    WeaponType* weapon = AmmoSlotWeapon(slot, &fire);
    AmmoType* ammo = weapon ? WeaponType_GetAmmoTypeForWeaponFire(weapon, fire) : nullptr;
    const NetshopItem* item = ammo ? FirstAmmoItem(ammo->iAmmoID) : nullptr;
    const NetworkClient* local = LocalClient();
    if (!item || !local) return 0;
    return local->nMoney >= item->nPrice && !Weapon_IsInInventoryAndFull(LocalInventory(), weapon, 1, fire);
}

void Netshop_AmmoText(int32_t slot, char* out, int32_t size) {
    if (!out || size <= 0) return;
    const size_t n = size_t(size < 61 ? size : 61);
    int32_t fire = 0;
    WeaponType* weapon = AmmoSlotWeapon(slot, &fire);
    AmmoType* ammo = weapon ? WeaponType_GetAmmoTypeForWeaponFire(weapon, fire) : nullptr;
    const NetshopItem* item = ammo ? FirstAmmoItem(ammo->iAmmoID) : nullptr;
    if (!item) {
        std::snprintf(out, n, " - ");
        return;
    }
    // A shop line shows at most 31 characters of the name.
    char name[32];
    // Uses the localized shop name when the ammo id is not empty, otherwise the weapon's name. %4d
    // pads the price, so 50 shows as "$  50".
    std::snprintf(name, sizeof name, "%.31s",
                  ammo->zAmmoID[0] ? Config_GetLocalizedString(ammo->zShopNameResource) : weapon->zName);
    if (item->nAmount >= 1)
        std::snprintf(out, n, "$%4d: %s (%d)", item->nPrice, name, item->nAmount);
    else
        std::snprintf(out, n, "$%4d: %s", item->nPrice, name);
}

// Each missing step is logged and ends the pick; a found item goes through Netshop_ItemClicked,
// the same path a weapon purchase takes.
void Netshop_AmmoPicked(int32_t slot) {
    char line[80];
    int32_t fire = 0;
    WeaponType* weapon = AmmoSlotWeapon(slot, &fire);
    if (!weapon) {
        std::snprintf(line, sizeof line, "Netshop: No weapon or ammo found. AmmoPicked nSlot=%d\n", slot);
        NetManager_LogMessage(line);
        return;
    }
    AmmoType* ammo = WeaponType_GetAmmoTypeForWeaponFire(weapon, fire);
    if (!ammo) {
        NetManager_LogMessage("Netshop: No ammo found for weapon fire\n");
        return;
    }
    const NetshopItem* item = FirstAmmoItem(ammo->iAmmoID);
    if (!item) {
        NetManager_LogMessage("Netshop: No item found for ammo\n");
        return;
    }
    Netshop_ItemClicked(item->nID);
}

void Netshop_AddMoneyToClient(int32_t networkID, int32_t amount) {
    ChangeMoney(networkID, amount, "ADD: ACCOUNT CHANGED", "ADD: ACCOUNT UNCHANGED");
}

// Turns the target into a difference computed in 64 bits; for example, an account of 800 set to
// 1000 adds 200.
void Netshop_SetMoneyAtClient(int32_t networkID, int32_t amount) {
    const NetworkClient* client = NetManager_GetClientFromNetworkID(networkID);
    if (!client) return;
    ChangeMoney(networkID, int32_t(int64_t(amount) - client->nMoney), "SET: ACCOUNT CHANGED", "SET: ACCOUNT UNCHANGED");
}

// Only raises an account to the starting money and never lowers it; with a start of 800, an
// account holding 1200 is left alone.
void Netshop_ResetMoneyAtClient(int32_t networkID) {
    const NetworkClient* client = NetManager_GetClientFromNetworkID(networkID);
    if (client && client->nMoney < ServerConfig_tServerConfig.nMoneyStart)
        Netshop_SetMoneyAtClient(networkID, ServerConfig_tServerConfig.nMoneyStart);
}

// Only clients whose team matches are credited.
void Netshop_AddMoneyToTeam(int32_t amount, int32_t team) {
    for (NetworkClient* c = NetManager_GetNextClient(nullptr); c; c = NetManager_GetNextClient(c))
        if (c->nTeam == team) Netshop_AddMoneyToClient(c->nNetworkID, amount);
}

void Netshop_AddMoneyAll(int32_t amount) {
    for (NetworkClient* c = NetManager_GetNextClient(nullptr); c; c = NetManager_GetNextClient(c))
        Netshop_AddMoneyToClient(c->nNetworkID, amount);
}

// Lists the local account and every item; weapon entries add their type's name, category and team
// flags.
void Netshop_DebugList() {
    char line[160];
    DebugConsole_PrintCString("------- Contents of local shop ------------\n");
    const NetworkClient* local = LocalClient();
    std::snprintf(line, sizeof line, "Local client account, \xA3%d\n", local ? local->nMoney : 0);
    DebugConsole_PrintCString(line);
    const Netshop* shop = Netshop_GetShop();
    if (!shop || shop->nItems == 0) {
        DebugConsole_PrintCString("No items in shop\n");
        return;
    }
    for (int32_t i = 0; i < shop->nItems; ++i) {
        const NetshopItem& it = shop->atItem[i];
        if (it.eKind == 1) {
            std::snprintf(line, sizeof line, "id=%d \xA3%d:  %s[AM(%d)] pID=%d\n", it.nID, it.nPrice, it.zName,
                          it.nAmount, it.nDefinitionID);
            DebugConsole_PrintCString(line);
            continue;
        }
        const WeaponType* type = WeaponType_GetWeaponTypeFromID(it.nID);
        std::snprintf(line, sizeof line, "id=%d \xA3%d %s[WE] pID=%d name:%.31s\n", it.nID, it.nPrice, it.zName,
                      it.nDefinitionID, type ? type->zName : "");
        DebugConsole_PrintCString(line);
        if (type) {
            std::snprintf(line, sizeof line, "---------Cat=%d\n", type->eWeaponCategory);
            DebugConsole_PrintCString(line);
        }
        std::snprintf(line, sizeof line, "-----------Good:%d, Bad:%d\n", it.isTeam0, it.isTeam1);
        DebugConsole_PrintCString(line);
    }
}
