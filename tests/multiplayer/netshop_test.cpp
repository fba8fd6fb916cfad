// The weapon shop's table, purchase tests and money accounts. Each test opens
// the start-up chain and a network manager (with its shop) under a root task;
// weapon and ammunition definitions are records the test hands in.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/chain_fixture.h"
#include "common/test_support.h"
#include "foundation/pc_appcontext.h"
#include "foundation/qtask.h"
#include "foundation/calltrace.h"
#include "game/game.h"
#include "humans/human.h"
#include "humans/player/humanplayer.h"
#include "multiplayer/client.h"
#include "multiplayer/menulink.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/netshop.h"
#include "multiplayer/networkcommand.h"
#include "multiplayer/network/network.h"
#include "multiplayer/networkconfig.h"
#include "common/weapon_defs.h"
#include "inprocess_peer.h"
#include "script/script.h"
#include "weapons/ammotype.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"

namespace {

std::vector<std::string> g_calls;
void ObserveCall(const char* call) { g_calls.emplace_back(call); }
// The menus fill a text only inside its collect script: the shop's texts are
// read where they enter the menus' link.
void RecordMenuText(int32_t id, const char* text) {
    g_calls.push_back("MenuText_SetText " + std::to_string(id) + " " + (text ? text : ""));
}
constexpr MenuTextTable kRecordingMenuText = {RecordMenuText};

// LIST records as the session would send them: "Account <to> <money> <text>"
// and one "Textlist <to> <number> <text>" per entry.
int32_t RecordList(int32_t destination, const uint8_t* body, int32_t size) {
    NetworkCommandList list;
    if (!NetworkCommand_DecodeList(body, size, &list)) return 0;
    const std::string to = std::to_string(destination) + " ";
    if (list.nType == NETWORKCOMMAND_ACCOUNT && list.nCount == 1)
        g_calls.push_back("Account " + to + std::to_string(list.nParam2) + " " + list.atEntry[0].zText);
    if (list.nType == NETWORKCOMMAND_TEXTLIST)
        for (int32_t i = 0; i < list.nCount; ++i)
            g_calls.push_back("Textlist " + to + std::to_string(list.atEntry[i].nNumber) + " " + list.atEntry[i].zText);
    return 1;
}

bool Called(const std::string& call) {
    for (const std::string& c : g_calls)
        if (c == call) return true;
    return false;
}

// A weapon both teams may buy, id "W_" + name.
WeaponType* MakeWeapon(vaq2test::WeaponDefs& defs, const char* name, int32_t category, int32_t price,
                       int32_t shopCat, int32_t slot) {
    const std::string id = std::string("W_") + name;
    WeaponType* w = defs.AddWeapon(id.c_str(), name, category, 0);
    QTask* task = &w->tQTask;
    vaq2test::WeaponDefs::SetInt(task, "Netshop price", price);
    vaq2test::WeaponDefs::SetFlag(task, "Good Guys can buy", true);
    vaq2test::WeaponDefs::SetFlag(task, "Bad Guys can buy", true);
    vaq2test::WeaponDefs::SetInt(task, "Netshop category", shopCat);
    vaq2test::WeaponDefs::SetInt(task, "Netshop slot position", slot);
    vaq2test::WeaponDefs::Update(task);
    return w;
}

class NetshopTest : public testing::Test {
protected:
    // The logs and the warning log the chain writes stay in a directory of the test's own.
    vaq2test::TempDir dir_;
    vaq2test::ScopedCwd cwd_{dir_.path()};

    void SetUp() override {
        AppContext_SetUseQVMOnly(0);
        g_calls.clear();
        vaq2test::OpenChain();
        CallTrace_SetReader(ObserveCall);
        MenuText_SetTable(&kRecordingMenuText);
        NetworkCommand_SetCallObserver(ObserveCall);
        NetworkCommand_SetSendFn(RecordList);
        GameState_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
        *NetManager_GetActiveSettngs() = ServerSettings{};
        ServerConfig_tServerConfig.nAllowSniperRifles = 1;
        ServerConfig_tServerConfig.nMoneyCap = 15000;
        defs_ = std::make_unique<vaq2test::WeaponDefs>();
        weapons_ = {MakeWeapon(*defs_, "Pistol", WEAPONCATEGORY_SIDEARM, 300, 1, 1),
                    MakeWeapon(*defs_, "Sniper", WEAPONCATEGORY_PRIMARY, 2000, NETSHOP_CATEGORY_SNIPER, 1),
                    MakeWeapon(*defs_, "Medipack", WEAPONCATEGORY_MEDIPACK, 100, 8, 1),
                    MakeWeapon(*defs_, "Special", WEAPONCATEGORY_PRIMARY, 500, 0, 0)};
        ammo_ = {defs_->AddAmmo("AMMO_9MM", 50, 30, "ammo/9mm"), defs_->AddAmmo("AMMO_762", 80, 10, "ammo/762")};
        ptRoot_ = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
        ptManager_ = NetManager_New(ptRoot_);
        NetManager_SetLocalNetworkID(0);  // the server
    }
    void TearDown() override {
        QTask_Delete(ptRoot_);
        CallTrace_SetReader(nullptr);
        MenuText_SetTable(nullptr);
        NetworkCommand_SetCallObserver(nullptr);
        NetworkCommand_SetSendFn(nullptr);
        GameState_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
        NetworkConfig_DefaultOptions();
        defs_.reset();
        vaq2test::CloseChain();
    }
    NetworkClient* AddClient(int32_t id, int32_t team, const char* name = "P") {
        NetworkClientParams params{};
        params.nNetworkID = id;
        params.nTeam = team;
        params.zName = name;
        NetworkClient* c = Client_New(ptManager_, &params);
        c->nMoney = 0;
        return c;
    }

    std::unique_ptr<vaq2test::WeaponDefs> defs_;
    std::vector<WeaponType*> weapons_;
    std::vector<AmmoType*> ammo_;
    QTask* ptRoot_ = nullptr;
    QTask* ptManager_ = nullptr;
};

TEST_F(NetshopTest, TableHoldsWeaponsThenAmmunitionAndASecondFillDoesNotStack) {
    Netshop_FillShop(0);
    Netshop_FillShop(0);  // a second INIT
    ASSERT_EQ(Netshop_NumberOfItems(), 6);
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(Netshop_GetItem(i)->eKind, 0);
        EXPECT_EQ(Netshop_GetItem(i)->nDefinitionID, i);  // weapon item id is its definition id
    }
    const NetshopItem* ammo = Netshop_GetItem(4);
    EXPECT_EQ(ammo->eKind, 1);
    EXPECT_STREQ(ammo->zName, "AMMO_9MM");
    EXPECT_EQ(ammo->nAmount, 30);
    EXPECT_EQ(Netshop_GetItem(6), nullptr);
    EXPECT_EQ(Netshop_GetItem(-1), nullptr);
    // A weapon with shop category 0 has no menu place but is sold.
    const NetshopMenu* menu = Netshop_GetShop()->ptSlotSelector;
    for (int32_t c = 0; c < NETSHOP_CATEGORY_AMMO - 1; ++c)
        for (int32_t s : menu->anSlot[c]) EXPECT_NE(s, 3);
    EXPECT_EQ(menu->anSlot[NETSHOP_CATEGORY_SNIPER - 1][0], 1);
    EXPECT_EQ(menu->anSlot[NETSHOP_CATEGORY_AMMO - 1][3], 4);
    EXPECT_EQ(menu->nActiveCategory, 0);
    int32_t account = 500;
    EXPECT_TRUE(Netshop_Buy(3, &account, 0));
    EXPECT_EQ(account, 0);
    Netshop_Clear();
    EXPECT_EQ(Netshop_NumberOfItems(), 0);
}

TEST_F(NetshopTest, SessionStartAndInitFillTheShopAndQuittingEmptiesIt) {
    // A server fills it when its own part of the session starts.
    NetManager_StartServerClient();
    EXPECT_EQ(Netshop_NumberOfItems(), 6);
    NetManager_Quit();
    EXPECT_EQ(Netshop_NumberOfItems(), 0);

    // A client fills it from the settings in INIT, each time anew; the shop
    // flag decides the medipack sale.
    NetManager_SetLocalNetworkID(3);
    for (const uint8_t shopFlag : {uint8_t(1), uint8_t(1), uint8_t(0)}) {
        ServerSettings settings{};
        settings.isShop = shopFlag;
        std::vector<uint8_t> envelope(8 + 12 + SERVERSETTINGS_SIZE, 0);
        std::memcpy(envelope.data() + 8, "TINI", 4);
        NetManager_WriteServerSettings(&settings, envelope.data() + 20);
        GameMessageArgs args{0, 3, int32_t(envelope.size()), envelope.data()};
        NetManager_InitGameSettingsHandler(ptManager_, &args);
        ASSERT_EQ(Netshop_NumberOfItems(), 6);
        EXPECT_EQ(Netshop_GetItem(2)->isTeam0, shopFlag) << "medipacks on sale with the shop flag only";
    }
    NetManager_Quit();
    EXPECT_EQ(Netshop_NumberOfItems(), 0);
}

TEST_F(NetshopTest, PurchaseTestsForSnipersTeamsPriceAndMedipacks) {
    Netshop_FillShop(1);  // no medipack sale
    ServerConfig_tServerConfig.nAllowSniperRifles = 0;
    struct Case {
        int32_t item, account, team, bought, left;
    } cases[] = {
        {1, 5000, 0, 0, 5000},  // sniper refused to team 0
        {1, 5000, 1, 0, 5000},  // and to team 1
        {5, 80, 0, 1, 0},  // its ammunition sells, exactly the price ends at 0
        {0, 299, 1, 0, 299},  // one less than the price
        {0, 300, 1, 1, 0},
        {4, 5000, 2, 0, 5000},  // team 2 buys nothing, not even ammunition
        {0, 5000, -1, 0, 5000},
        {2, 5000, 0, 0, 5000},  // medipacks offered to neither team
        {2, 5000, 1, 0, 5000},
        {99, 5000, 0, 0, 5000},
    };
    for (const Case& c : cases) {
        int32_t account = c.account;
        EXPECT_EQ(Netshop_Buy(c.item, &account, c.team), c.bought) << c.item << " " << c.team;
        EXPECT_EQ(account, c.left) << c.item << " " << c.team;
    }
    ServerConfig_tServerConfig.nAllowSniperRifles = 1;
    int32_t account = 2000;
    EXPECT_TRUE(Netshop_Buy(1, &account, 1));
    Netshop_FillShop(0);
    EXPECT_EQ(Netshop_GetItem(2)->isTeam0, 1);
}

TEST_F(NetshopTest, ShopIsFullIsFatal) {
    // As many weapon types as there may be, and ammunition for the rest of the table.
    for (int32_t i = int32_t(weapons_.size()); i < WEAPONTYPE_MAX_TYPES; ++i)
        MakeWeapon(*defs_, ("Many" + std::to_string(i)).c_str(), 3, 1, 0, 0);
    for (int32_t i = 0; i < 30; ++i) defs_->AddAmmo(("AMMO_MANY" + std::to_string(i)).c_str(), 1, 1, "");
    EXPECT_EXIT(Netshop_FillShop(0), testing::ExitedWithCode(1), "Shop is full");
}

TEST_F(NetshopTest, AccountsStayInRangeAndSendTheirTexts) {
    NetworkClient* a = AddClient(1, 0, "Ann");
    NetworkClient* b = AddClient(2, 1, "Bob");
    a->nMoney = 100;
    Netshop_AddMoneyToClient(1, -500);
    EXPECT_EQ(a->nMoney, 0);
    EXPECT_TRUE(Called("Account 1 0 ADD: ACCOUNT CHANGED"));
    Netshop_AddMoneyToClient(1, -5);
    EXPECT_TRUE(Called("Account 1 0 ADD: ACCOUNT UNCHANGED"));
    Netshop_SetMoneyAtClient(2, 20000);
    EXPECT_EQ(b->nMoney, 15000);
    EXPECT_TRUE(Called("Account 2 15000 SET: ACCOUNT CHANGED"));
    Netshop_AddMoneyToTeam(10, 0);
    EXPECT_EQ(a->nMoney, 10);
    EXPECT_EQ(b->nMoney, 15000);

    // Server console: not remote, so the caller is the server itself.
    g_calls.clear();
    Script_ParseLineInt32("addmoney()");
    EXPECT_TRUE(Called("NetworkCommand_SetEvalResponse Bad input, nothing added"));
    Script_ParseLineInt32("addmoney(1,2)");
    EXPECT_EQ(a->nMoney, 10);
    Script_ParseLineInt32("addmoney(-100)");
    EXPECT_TRUE(Called("NetworkCommand_SetEvalResponse $ -100 added to all accounts"));
    EXPECT_EQ(a->nMoney, 0);
    Script_ParseLineInt32("Netshop_AddMoneyAll(7)");
    EXPECT_EQ(a->nMoney, 7);
    Script_ParseLineInt32("accounts()");
    EXPECT_TRUE(Called("NetworkCommand_SetEvalResponse Not on server or not remote eval"));
    EXPECT_EQ(Script_ParseLineInt32("Netshop_AMMOSLOT_MEDIPACK"), 4);

    // Asked remotely by player 1: without super-user rights nothing changes.
    NetworkCommand_SetRemoteEvalNetworkID(1);
    g_calls.clear();
    Script_ParseLineInt32("addmoney(50)");
    Script_ParseLineInt32("accounts()");
    EXPECT_EQ(a->nMoney, 7);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"NetworkCommand_SetEvalResponse Not authorized",
                                                 "NetworkCommand_SetEvalResponse Not authorized"}));
    a->isSuperUser = 1;
    Script_ParseLineInt32("accounts()");
    EXPECT_TRUE(Called("NetworkCommand_SetEvalResponse Listing accounts"));
    // One list of every account goes to the requester.
    EXPECT_TRUE(Called("NetworkCommand_Textlist 1 2"));
    EXPECT_TRUE(Called("Textlist 1 1 Ann: $7"));
    EXPECT_TRUE(Called("Textlist 1 2 Bob: $14907"));
    NetworkCommand_SetRemoteEvalNetworkID(-1);
}

TEST_F(NetshopTest, BuyRequestsChargeOnlyTheSender) {
    Netshop_FillShop(0);
    NetworkClient* a = AddClient(1, 0);
    NetworkClient* b = AddClient(2, 0);
    a->nMoney = 300;
    b->nMoney = 5000;
    static std::vector<int32_t> equipped;  // receivers of EQUI naming player 1
    equipped.clear();
    NetManager_SetSendObserver([](int32_t destination, int32_t, int32_t, const uint8_t* m, int32_t size) {
        if (size == NETMANAGER_EQUI_SIZE && std::memcmp(m, "IUQE", 4) == 0 && m[20] == 1) equipped.push_back(destination);
    });
    Netshop_ServerBuyRequest(1, 0);
    NetManager_SetSendObserver(nullptr);
    EXPECT_EQ(a->nMoney, 0);
    EXPECT_EQ(b->nMoney, 5000);
    // Every player hears of the purchase, and the dedicated server itself.
    EXPECT_EQ(equipped, (std::vector<int32_t>{1, 2, 0}));
    EXPECT_TRUE(Called("Account 1 0 BOUGHT"));
    Netshop_ServerBuyRequest(1, 0);
    EXPECT_TRUE(Called("Account 1 0 TOO EXPENSIVE OR INCOMPATIBLE"));
    Netshop_ServerBuyRequest(1, 77);
    EXPECT_TRUE(Called("Account 1 0 ITEM NOT FOUND"));
    Netshop_ServerBuyRequest(9, 0);  // no record: nobody pays
    EXPECT_EQ(b->nMoney, 5000);
}

TEST_F(NetshopTest, MenuOffersWhatTheLocalPlayerMayBuyAliveOrDead) {
    Netshop_FillShop(0);
    ServerConfig_tServerConfig.nAllowSniperRifles = 0;
    EXPECT_EQ(Netshop_isItemEnabled(0), 0) << "no local record";
    NetworkClient* self = AddClient(0, 1, "Host");  // a listen server's own record
    self->nMoney = 300;
    EXPECT_EQ(Netshop_isItemEnabled(0), 0) << "no local player";
    QTask* player = HumanPlayer_New(ptRoot_, nullptr, 0, "", 1, 0);
    ASSERT_NE(player, nullptr);
    struct Case {
        int32_t item, money, enabled;
    } cases[] = {
        {0, 300, 1},   // exactly the price
        {0, 299, 0},
        {1, 5000, 0},  // sniper rifles not allowed
        {5, 80, 1},    // their ammunition is
        {99, 5000, 0},
    };
    for (const uint8_t dead : {uint8_t(0), uint8_t(1)}) {
        Human_Get(player)->isDead = dead;
        for (const Case& c : cases) {
            self->nMoney = c.money;
            EXPECT_EQ(Netshop_isItemEnabled(c.item), c.enabled) << c.item << " dead " << int(dead);
        }
    }
    EXPECT_EQ(Netshop_isOpenToLocal(), 1);
}

TEST_F(NetshopTest, InventoryTextShowsTheLocalPlayersWeaponOfACategory) {
    auto menuTexts = [] {
        std::vector<std::string> out;
        for (const std::string& c : g_calls)
            if (c.rfind("MenuText_SetText", 0) == 0) out.push_back(c);
        g_calls.clear();
        return out;
    };
    g_calls.clear();
    Script_ParseLineInt32("Netshop_SetInventoryText(0, 2)");
    EXPECT_TRUE(menuTexts().empty()) << "no local player";
    QTask* player = HumanPlayer_New(ptRoot_, nullptr, 0, "", 0, 0);
    Human_Get(player)->ptWeapon = nullptr;
    Script_ParseLineInt32("Netshop_SetInventoryText(0, 2)");
    EXPECT_TRUE(menuTexts().empty()) << "no inventory";
    WeaponHandler* inventory = Weapon_New(player);
    ASSERT_NE(inventory, nullptr);
    Human_Get(player)->ptWeapon = inventory;
    Weapon_EnableWeaponType(inventory, "W_Pistol", 1);
    Script_ParseLineInt32("Netshop_SetInventoryText(0, 2)");
    Script_ParseLineInt32("Netshop_SetInventoryText(0, 3)");
    Script_ParseLineInt32("Netshop_SetInventoryText(0, 13)");
    EXPECT_EQ(menuTexts(), (std::vector<std::string>{"MenuText_SetText -1 ?NO AMMO TYPE", "MenuText_SetText -1  - ",
                                                     "MenuText_SetText -1 ?OUT OF RANGE"}));
}

TEST_F(NetshopTest, MenuTexts) {
    Netshop_FillShop(0);
    char text[64];
    Netshop_AmmoText(5, text, sizeof text);
    EXPECT_STREQ(text, " - ");
    Netshop_ItemText(0, text, sizeof text);
    EXPECT_STREQ(text, "$300: Pistol");
    Netshop_ItemText(50, text, sizeof text);
    EXPECT_STREQ(text, "(Netshop: No item)");
}

// A player speaking the wire from its own socket buys from a server whose
// transport runs on loopback in this process.
class NetshopPeerTest : public NetshopTest {
protected:
    void SetUp() override {
        NetshopTest::SetUp();
        NetworkCommand_SetSendFn(nullptr);  // the records go out on the wire
        AppContext_SetBind("127.0.0.1");
        const int32_t port = vaq2test::FreeLoopbackPort();
        ASSERT_GT(port, 0);
        NetManager_SetupNetworkPartForServer(port);
        ASSERT_EQ(NetManager_GetManager()->isConnected, 1);
        Netshop_FillShop(0);
        peer_ = vaq2test::NewInProcessPeer(port);
    }
    void TearDown() override {
        peer_.reset();
        AppContext_SetBind("");
        NetshopTest::TearDown();
    }

    struct Answer {
        std::string zText;
        int32_t nMoney = -1;
        int32_t nEquipped = -1;  // the definition id in an EQUI for the buyer
    };
    // Sends a buy request and reads the account record and equipment that follow.
    Answer Buy(int32_t item) {
        vaq2test::Bytes list(48, 0);
        std::memcpy(list.data(), "TSIL", 4);
        Network_WriteU32LE(&list[8], uint32_t(peer_->id()));
        Network_WriteU32LE(&list[12], NETWORKCOMMAND_BUY);
        Network_WriteU32LE(&list[16], uint32_t(item));
        const size_t before = peer_->messages().size();
        peer_->SendGuaranteed(list);
        Answer a;
        if (!peer_->WaitForCode("LIST", ++nLists_, 2000)) return a;
        peer_->Pump(50);  // whatever else the request brought
        const auto& messages = peer_->messages();
        for (size_t i = before; i < messages.size(); ++i) {
            const vaq2test::Bytes& m = messages[i];
            const std::string code = vaq2test::CodeText(vaq2test::LE32(m.data()));
            if (code == "EQUI" && m.size() == 24 && int32_t(vaq2test::LE32(&m[20])) == peer_->id())
                a.nEquipped = int32_t(vaq2test::LE32(&m[12]));
            if (code == "LIST" && m.size() == 96 && vaq2test::LE32(&m[12]) == NETWORKCOMMAND_ACCOUNT) {
                a.nMoney = int32_t(vaq2test::LE32(&m[20]));
                a.zText.assign(reinterpret_cast<const char*>(&m[56]), strnlen(reinterpret_cast<const char*>(&m[56]), 40));
            }
        }
        return a;
    }

    std::unique_ptr<vaq2test::PeerPlayer> peer_;
    int32_t nLists_ = 0;
};

TEST_F(NetshopPeerTest, ARawPeersBuyRequestIsAnsweredWithItsAccountAndEquipment) {
    ASSERT_EQ(peer_->Connect(0, "", 2000), 0);
    peer_->SendGuaranteed(vaq2test::CrplMessage(peer_->id(), 0, "Buyer", "vaq0_1"));
    ASSERT_TRUE(peer_->WaitForCode("INIT", 1, 2000));
    NetworkClient* buyer = NetManager_GetClientFromNetworkID(peer_->id());
    ASSERT_NE(buyer, nullptr);

    buyer->nMoney = 300;
    const Answer bought = Buy(0);  // the pistol, 300: exactly the account
    EXPECT_EQ(bought.zText, "BOUGHT");
    EXPECT_EQ(bought.nMoney, 0);
    EXPECT_EQ(bought.nEquipped, 0);
    EXPECT_EQ(buyer->nMoney, 0);

    buyer->nMoney = 1999;
    const Answer refused = Buy(1);  // the sniper rifle, 2000
    EXPECT_EQ(refused.zText, "TOO EXPENSIVE OR INCOMPATIBLE");
    EXPECT_EQ(refused.nMoney, 1999);
    EXPECT_EQ(refused.nEquipped, -1);
    EXPECT_EQ(buyer->nMoney, 1999);
}

}  // namespace
