// The network configuration file, the setting functions and the guarded
// remote evaluation, on the whole start-up chain.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/chain_fixture.h"
#include "common/test_support.h"
#include "foundation/debugconsole.h"
#include "foundation/file.h"
#include "foundation/pc_appcontext.h"
#include "multiplayer/client.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/networkcommand.h"
#include "multiplayer/networkconfig.h"
#include "multiplayer/query/consoled.h"
#include "script/script.h"
#include "script/symbol.h"

namespace {

// Aliases for the global server and client settings that the tests read and change directly; SetUp
// calls NetworkConfig_DefaultOptions before each test, and the expectations take its values
// (svname "VAQ2 Server", rconpass "TRELVU", moneykill 800) as the starting point.
ServerConfig& S = ServerConfig_tServerConfig;
ClientConfig& C = ClientConfig_tClientConfig;

// The file saved from the defaults, line by line.
const char* const kGoldenLines[] = {
    "//  VAQ2 NETWORK CONFIG FILE",
    "//",
    "//",
    "// Some settings are commented in this file; the server writes it when it stops.",
    "// On the remote console, 'sv help' lists the forms and the remote commands.",
    "//",
    "// If you have messed up this config file, delete it, and ",
    "// a new config file with default settings will be written when the server stops.",
    "//",
    "// Any line in this file starting with a '/' is a comment and won't affect the configuration.",
    "// The server name (if you run any)",
    "lo svname(\"VAQ2 Server\");",
    "//",
    "// Password needed to connect to your server (if any). Set to \"\" to disable",
    "lo svpassword(\"\");",
    "//",
    "// Password of the remote console and of super user rights (sv rcon). CHANGE THE DEFAULT!",
    "lo rconpass(\"TRELVU\");",
    "//",
    "// The game port of your server, unless the Port<n> option gives another;",
    "// the ASE query port is this port + 123. Configure any firewalls et.c. accordingly.",
    "lo svport 26001",
    "//",
    "// Not used by this server: it binds the address of svbind below, or of the",
    "// Bind<address> option, and every interface when neither gives one.",
    "lo svinterface 0",
    "//",
    "// Your client will use this local port. Configure any firewalls et.c. accordingly.",
    "lo clport 26015",
    "//",
    "lo maxplayers 16",
    "lo specmode 1",
    "lo teamdamage 0",
    "lo autobalance 0",
    "lo warmup 0",
    "lo public 1",
    "//",
    "// Below are the maps currently in your active map cycle.",
    "// Enable a map with the command 'lo activatemap <mapID>'",
    "// where <mapID> is the identification number for the map.",
    "// The multiplayer maps of this server and their IDs:",
    "//",
    "// 101 - mp01",
    "//",
    "//",
    "lo moneystart 1000",
    "lo moneycap 15000",
    "lo moneykill 800",
    "lo moneyteamkill -4000",
    "lo moneyplayerobjwin 1000",
    "lo moneyteamobjwin 2250",
    "lo moneyteamobjlost 1250",
    "lo moneymissionwin 1250",
    "lo moneymissionlost 750",
    "//",
    "// Number of map rounds to be played before map change.",
    "// Set to 0 to disable the round limit.",
    "lo maprounds 0",
    "//",
    "// Time in minutes to play map before map change.",
    "// Set to 0 to disable the timer.",
    "lo maptime 0",
    "//",
    "// Change map when a team has this many points.",
    "// Set to 0 to disable the score limit.",
    "lo mapteamscore 3",
    "//",
    "lo objtime 15",
    "lo bombtime 90",
    "lo spawncost 1000",
    "lo spawntimer 20",
    "lo spawnsafetimer 10",
    "lo allowsniperrifles 1",
    "lo smooth 100",
    "//",
    "// The following three settings control the bandwidth",
    "// usage of a server. It is very important to tune these",
    "// values!",
    "//",
    "lo bandwidth 400",
    "lo choke 12",
    "lo fillpercent 60",
    "//",
    "lo timeout 90",
    "lo autokick 300",
    "lo ploss 0",
    "lo playername(\"Tolve\");",
    "lo bombrepostime 0",
    "lo forcefirstspec 0",
    "lo pingmax 400",
    "lo plossmax 150",
    "lo idlemax 3000",
    "lo goutmax 45",
    "lo svbind(\"\");",
    "lo gsmaster(\"\");",
};

// Each expected line is closed with CR LF, the last one included, so comparing with the saved file
// checks the line endings the saver writes as well as the text.
std::string Golden() {
    std::string text;
    for (const char* line : kGoldenLines) text += std::string(line) + "\r\n";
    return text;
}

// Captured holds only the body of the last send, since assign replaces it, while CapturedTo
// gathers every destination in order; callers clear Captured before a parse so that an empty
// vector means nothing was sent.
std::vector<uint8_t> Captured;
std::vector<int32_t> CapturedTo;
// Installed as the send function in SetUp, it records the body and destination and reports success
// with 1, so no socket is needed for remote evaluation.
int32_t CaptureSend(int32_t destination, const uint8_t* body, int32_t size) {
    Captured.assign(body, body + size);
    CapturedTo.push_back(destination);
    return 1;
}

class NetworkConfigTest : public vaq2test::ChainFixture {
protected:
    // The port is saved and set to 0 so the defaults do not take a command-line port from
    // elsewhere; the loading test shows that port becomes the default svport.
    void SetUp() override {
        ChainFixture::SetUp();
        nOldPort_ = AppContext_GetPort();
        AppContext_SetPort(0);
        NetworkConfig_DefaultOptions();
        Captured.clear();
        CapturedTo.clear();
        NetworkCommand_SetSendFn(CaptureSend);
    }
    // Undoes what SetUp and the tests changed: the send function and remote evaluation id first,
    // then the task tree a test may have built, then the port, and the chain fixture last.
    void TearDown() override {
        NetworkCommand_SetSendFn(nullptr);
        NetworkCommand_SetRemoteEvalNetworkID(-1);
        if (ptRoot_) QTask_Delete(ptRoot_);
        AppContext_SetPort(nOldPort_);
        ChainFixture::TearDown();
    }
    // The session device is the working directory in the chain fixture.
    std::string Path(const char* name) { return name; }
    // The server with one player (id 3) in the session.
    NetworkClient* StartServerWithPlayer() {
        // A root task with a network manager under it, the local id set to 0 so this process is
        // the server, and one client with id 3; the client starts without super user rights, as
        // the first remote requests show.
        ptRoot_ = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
        QTask* manager = NetManager_New(ptRoot_);
        NetManager_SetLocalNetworkID(0);
        NetworkClientParams p{};
        p.nNetworkID = 3;
        p.nTeam = 0;
        p.zName = "player";
        p.zSideName = "";
        return Client_New(manager, &p);
    }
    // A request record from sender in requester's name; the answer text, or
    // "<none>" when nothing was sent back.
    std::string Request(int32_t sender, int32_t requester, const char* text, int32_t type = NETWORKCOMMAND_EVAL_REQUEST) {
        // The list has a single entry, and body is sized for exactly the header and one entry, so
        // EncodeList has just enough room; nParam1 carries the requester, which the parser
        // compares with the sender.
        NetworkCommandList list{};
        list.nSender = sender;
        list.nType = type;
        list.nParam1 = requester;
        list.nCount = 1;
        // snprintf cuts the text to the entry's field size, so a long expression arrives shortened
        // rather than overrunning the entry.
        std::snprintf(list.atEntry[0].zText, sizeof list.atEntry[0].zText, "%s", text);
        uint8_t body[NETWORKCOMMAND_LIST_HEADER + NETWORKCOMMAND_LIST_ENTRY];
        const int32_t size = NetworkCommand_EncodeList(&list, body, sizeof body);
        Captured.clear();
        // The answer must decode, be of the answer type and echo the requester; the text of its
        // first entry is what the tests compare.
        NetworkCommand_ParseNetListInput(body, size, sender);
        if (Captured.empty()) return "<none>";
        NetworkCommandList answer;
        EXPECT_EQ(NetworkCommand_DecodeList(Captured.data(), int32_t(Captured.size()), &answer), 1);
        EXPECT_EQ(answer.nType, NETWORKCOMMAND_EVAL_ANSWER);
        EXPECT_EQ(answer.nParam1, requester);
        return answer.atEntry[0].zText;
    }
    // The last non-empty line of the network console.
    std::string LastConsoleLine() {
        // The network console is made active to read its rows and popped again afterwards; the row
        // buffer is zero-filled and one byte shorter is passed, so a full row still ends in a
        // terminator, and strnlen keeps the copy within the length returned.
        DebugConsole_PushActiveConsole(NetworkCommand_GetConsoleID());
        std::string last;
        for (int32_t row = 0; row < DebugConsole_GetLines(); ++row) {
            char line[256] = {};
            const int32_t n = DebugConsole_GetLineCString(line, sizeof line - 1, row);
            if (n > 0 && line[0]) last.assign(line, strnlen(line, size_t(n)));
        }
        DebugConsole_PopActiveConsole();
        return last;
    }
    // Evaluates a call locally; the answer it set.
    std::string Eval(const char* expression) {
        // The response is emptied first, so a call that sets no answer returns "", as the
        // bandwidth-list row of the setting table expects.
        NetworkCommand_SetEvalResponse("");
        Script_ParseLineInt32(expression);
        return NetworkCommand_GetEvalResponse();
    }

    int32_t nOldPort_ = 0;
    QTask* ptRoot_ = nullptr;
};

// The saved defaults must match the golden text byte for byte, be readable and writable by the
// owner alone (mode 0600), and leave no ".tmp" file behind.
TEST_F(NetworkConfigTest, SavedDefaultsEqualTheGoldenFileWrittenForTheOwnerOnly) {
    ASSERT_EQ(NetworkConfig_Save("networkconfig.cfg"), 1);
    const std::string path = Path("networkconfig.cfg");
    EXPECT_EQ(vaq2test::ReadFile(path), Golden());
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(vaq2test::FileExists(path + ".tmp"));
}

// Loading a missing file still resets the settings: the player name and moneykill changed just
// before come back as their defaults.
TEST_F(NetworkConfigTest, NoFileGivesTheDefaultsAndSavingAfterLoadingRepeatsTheSettings) {
    std::snprintf(C.zPlayerName, sizeof C.zPlayerName, "Someone");
    S.nMoneyKill = 1;
    NetworkConfig_Load("absent.cfg");
    EXPECT_STREQ(C.zPlayerName, "Tolve");
    EXPECT_STREQ(S.zRConPass, "TRELVU");
    EXPECT_EQ(S.nMoneyKill, 800);
    EXPECT_EQ(S.nUpdateFarDistance, 100);

    // A changed file loads and saves back to the same lines.
    std::string text = Golden();
    // Each replacement expects its line in the golden text; if find returned npos,
    // std::string::replace would throw out_of_range and fail the test.
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"lo svname(\"VAQ2 Server\");", "lo svname(\"Friday Night\");"},
             {"lo moneykill 800", "lo moneykill 650"},
             {"lo teamdamage 0", "lo teamdamage 1"},
             {"lo gsmaster(\"\");", "lo gsmaster(\"master.example:27900\");"},
             {"lo svbind(\"\");", "lo svbind(\"127.0.0.1\");"}}) {
        text.replace(text.find(from), from.size(), to);
    }
    vaq2test::WriteFile(Path("edited.cfg"), text);
    NetworkConfig_Load("edited.cfg");
    EXPECT_STREQ(S.zName, "Friday Night");
    EXPECT_EQ(S.nMoneyKill, 650);
    EXPECT_EQ(S.nTeamDamage, 1);
    EXPECT_STREQ(S.zGsMaster, "master.example:27900");
    EXPECT_STREQ(S.zBind, "127.0.0.1");
    // Saving the loaded file back reproduces the edited text exactly, so the loader and the saver
    // agree on every changed line, quoted strings included.
    ASSERT_EQ(NetworkConfig_Save("edited.cfg"), 1);
    EXPECT_EQ(vaq2test::ReadFile(Path("edited.cfg")), text);
}

// The file mixes CR LF and LF endings, a blank line, a line starting with '/', a 2012-character
// line, a 50-character name, a line that is no command, and a last line without a line feed.
TEST_F(NetworkConfigTest, FileLinesAreReadWhateverTheirEndingsAndLength) {
    const std::string longLine = "lo moneycap " + std::string(2000, '7');
    vaq2test::WriteFile(Path("lines.cfg"),
                        "// comment\r\n\r\n/lo moneykill 1\n"
                        "lo maxplayers 40\r\n"
                        "lo moneystart 1234\n" +
                            longLine + "\n" +
                            "lo svname(\"" + std::string(50, 'n') + "\");\r\n"
                            "nonsense words here\n"
                            "lo spawntimer 5");
    NetworkConfig_Load("lines.cfg");
    // "/lo moneykill 1" is read as a comment, so moneykill keeps 800; maxplayers 40 is stored as
    // 32; the name of 50 'n' is kept as 36 characters and "...".
    EXPECT_EQ(S.nMoneyKill, 800);
    EXPECT_EQ(S.nMaxPlayers, 32);
    EXPECT_EQ(S.nMoneyStart, 1234);
    EXPECT_EQ(S.nMoneyCap, 15000);  // cut to 1023 characters, then refused as too long
    EXPECT_EQ(std::string(S.zName), std::string(36, 'n') + "...");
    EXPECT_EQ(S.nSpawnTimer, 5);  // the last line needs no line feed

    // A negative player count is stored as given, and ServerConfig_GetPlayerLimit reports 1 for
    // it, while 20 is passed through unchanged.
    vaq2test::WriteFile(Path("negative.cfg"), "lo maxplayers -3\n");
    NetworkConfig_Load("negative.cfg");
    EXPECT_EQ(S.nMaxPlayers, -3);
    EXPECT_EQ(ServerConfig_GetPlayerLimit(), 1);
    S.nMaxPlayers = 20;
    EXPECT_EQ(ServerConfig_GetPlayerLimit(), 20);
}

// Port 27000 from the application context becomes svport when the file has none, and a file line
// giving 26001 replaces it.
TEST_F(NetworkConfigTest, CommandLinePortIsTheDefaultAndTheFileStillWins) {
    AppContext_SetPort(27000);
    NetworkConfig_Load("absent.cfg");
    EXPECT_EQ(S.nPort, 27000);
    vaq2test::WriteFile(Path("port.cfg"), "lo svport 26001\n");
    NetworkConfig_Load("port.cfg");
    EXPECT_EQ(S.nPort, 26001);
}

// With a directory standing where the temporary file goes, Save returns 0 and the existing file
// keeps its earlier contents, although moneykill changed in memory.
TEST_F(NetworkConfigTest, FailedSaveKeepsTheOldFileAndGoesOn) {
    ASSERT_EQ(NetworkConfig_Save("keep.cfg"), 1);
    const std::string before = vaq2test::ReadFile(Path("keep.cfg"));
    S.nMoneyKill = 5;
    // A directory where the temporary file belongs cannot be written over.
    ASSERT_EQ(mkdir((Path("keep.cfg") + ".tmp").c_str(), 0700), 0);
    EXPECT_EQ(NetworkConfig_Save("keep.cfg"), 0);
    EXPECT_EQ(vaq2test::ReadFile(Path("keep.cfg")), before);
}

// A line starting "lo" is evaluated locally: maxplayers 40 leaves the field at 32, and the console
// line carries 40 and 32.0.
TEST_F(NetworkConfigTest, ConsoleLinesEvaluateLocallyAndAnswerOnTheConsole) {
    NetworkCommand_ParseEvalCommandLine("lo maxplayers 40");
    EXPECT_EQ(S.nMaxPlayers, 32);
    EXPECT_EQ(LastConsoleLine(), "Value = 40  (32.0)");
    NetworkCommand_ParseEvalCommandLine("lo");
    EXPECT_EQ(LastConsoleLine(), "EVAL PARSE: No expression or expression too long");
    // "lo moneykill " with 255 digits is 268 characters and is refused with the same message as a
    // bare "lo"; an unknown prefix such as "xx" finds no command and changes nothing.
    const std::string tooLong = "lo moneykill " + std::string(255, '1');
    NetworkCommand_ParseEvalCommandLine(tooLong.c_str());
    EXPECT_EQ(LastConsoleLine(), "EVAL PARSE: No expression or expression too long");
    NetworkCommand_ParseEvalCommandLine("xx moneykill 3");
    EXPECT_EQ(LastConsoleLine(), "NetworkCommand_ParseEval: Could not find command");
    EXPECT_EQ(S.nMoneyKill, 800);
}

// Rows run in order and later rows rely on earlier ones: both moneykill refusals ("abc" and two
// arguments) keep the 12 set by "12abc", whose leading digits were taken.
TEST_F(NetworkConfigTest, SettingFunctionsFollowTheirRules) {
    struct Case {
        const char* expression;
        const char* answer;
        const int32_t* field;
        int32_t value;
    };
    // teamdamage answers 256 as false and stores 0 but stores -1 as given; bandwidth is held
    // within 0 to 1000; maxplayers answers 40 and stores 32; the bandwidth list row answers
    // nothing and sets choke to 16.
    const Case cases[] = {
        {"teamdamage(256)", "Value is false", &S.nTeamDamage, 0},
        {"teamdamage(-1)", "Value is true", &S.nTeamDamage, -1},
        {"ServerConfig_SetMoneyKill(\"12abc\")", "Value = 12", &S.nMoneyKill, 12},
        {"ServerConfig_SetMoneyKill(\"abc\")", "Value = 12", &S.nMoneyKill, 12},
        {"moneykill(3, 4)", "Value = 12", &S.nMoneyKill, 12},
        {"bandwidth(5000)", "Value = 1000", &C.nBandwidth, 1000},
        {"bandwidth(-5)", "Value = 0", &C.nBandwidth, 0},
        {"ClientConfig_SetBandwidth(\"250\")", "Value = 250", &C.nBandwidth, 250},
        {"ServerCongig_SetMapMaxTeamScore(\"7\")", "Value = 7", &S.nMapMaxTeamScore, 7},
        {"maxplayers(40)", "Value = 40", &S.nMaxPlayers, 32},
        {"svname()", "VAQ2 Server", nullptr, 0},
        {"ClientConfig_SetBandwidthFromList(2)", "", &S.nChoke, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        EXPECT_EQ(Eval(c.expression), c.answer);
        if (c.field) {
            EXPECT_EQ(*c.field, c.value);
        }
    }
    // The list row also set bandwidth to 500, and the list getter maps 500 back to index 2 and 400
    // to index 0; evaluated as a number, maxplayers(40) returns the stored 32 rather than the 40
    // of its answer text.
    EXPECT_EQ(C.nBandwidth, 500);
    EXPECT_EQ(Script_ParseLineInt32("ClientConfig_GetBandwidthFromList()"), 2);
    C.nBandwidth = 400;
    EXPECT_EQ(Script_ParseLineInt32("ClientConfig_GetBandwidthFromList()"), 0);
    EXPECT_EQ(Script_ParseLineInt32("maxplayers(40)"), 32);

    // A 50-character name is cut to 36 characters and "..." both in the answer and in the stored
    // field.
    EXPECT_EQ(Eval(("svname(\"" + std::string(50, 'x') + "\")").c_str()), std::string(36, 'x') + "...");
    EXPECT_EQ(std::string(S.zName), std::string(36, 'x') + "...");
    // These settings are reachable by name from scripts, while the getter of the console password
    // is not registered at all.
    for (const char* name : {"ServerConfig_GetSpecateModeFromList", "ServerConfig_FillSpectateModeListBox",
                             "ClientConfig_GetPlayerPassword", "ServerConfig_GetGoutMax", "gsmaster", "svbind"}) {
        EXPECT_NE(Symbol_Find(name, nullptr), nullptr) << name;
    }
    EXPECT_EQ(Symbol_Find("ServerConfig_GetRConPass", nullptr), nullptr);
}

// The script string lets each setter receive a text holding a quote, a backslash, a tab or a line
// feed, characters a quoted line of the file could not hold; each is refused and neither setting
// changes.
TEST_F(NetworkConfigTest, TextSettersRefuseCharactersTheFileCannotCarry) {
    char text[64];
    Script_RegisterString("netcfg_text", text, sizeof text);
    for (const char* bad : {"a\"b", "back\\slash", "tab\there", "line\nfeed"}) {
        SCOPED_TRACE(bad);
        std::snprintf(text, sizeof text, "%s", bad);
        EXPECT_EQ(Eval("svname(netcfg_text)"), "Invalid characters");
        EXPECT_EQ(Eval("rconpass(netcfg_text)"), "Invalid characters");
        EXPECT_STREQ(S.zName, "VAQ2 Server");
        EXPECT_STREQ(S.zRConPass, "TRELVU");
    }
    // An unquoted word that names nothing is no text: before, it emptied the
    // console password and locked every console user out.
    for (const char* line : {"lo rconpass SECRETX1", "lo svname SECRETX1"}) {
        SCOPED_TRACE(line);
        NetworkCommand_SetEvalResponse("");
        NetworkCommand_ParseEvalCommandLine(line);
        EXPECT_EQ(NetworkCommand_GetEvalResponse(), std::string("Invalid characters"));
        EXPECT_STREQ(S.zName, "VAQ2 Server");
        EXPECT_STREQ(S.zRConPass, "TRELVU");
    }
    // A quoted valid password is taken; an address with an octet of 300 and a master text of 300
    // characters are refused with their own messages, and both fields stay empty.
    EXPECT_EQ(Eval("rconpass(\"SECRETX1\")"), "SECRETX1");
    EXPECT_STREQ(S.zRConPass, "SECRETX1");
    EXPECT_EQ(Eval("svbind(\"300.1.1.1\")"), "Invalid address");
    EXPECT_EQ(Eval(("gsmaster(\"" + std::string(300, 'g') + "\")").c_str()), "Value too long");
    EXPECT_STREQ(S.zBind, "");
    EXPECT_STREQ(S.zGsMaster, "");
    // The symbol points at the local array text, so it is removed before that array goes out of
    // scope.
    Symbol_Remove("netcfg_text");
}

// Without super user rights every setter is refused and the refusal is sent to the sender, id 3;
// the guarded list covers name, password, port, smoothing and packet loss.
TEST_F(NetworkConfigTest, RemoteSettersNeedSuperUserRights) {
    NetworkClient* player = StartServerWithPlayer();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(Request(3, 3, "moneykill(500)"), "Not authorized");
    EXPECT_EQ(S.nMoneyKill, 800);
    EXPECT_EQ(CapturedTo.back(), 3);
    for (const char* guarded : {"svname(\"Mine\")", "svpassword(\"x\")", "clport(1)", "smooth(1)", "ploss(999)"}) {
        EXPECT_EQ(Request(3, 3, guarded), "Not authorized") << guarded;
    }
    EXPECT_STREQ(S.zName, "VAQ2 Server");
    EXPECT_EQ(S.nPacketLoss, 0);

    // With rights, moneykill is set; maxplayers is capped to 32 as locally; allowsniperrifles
    // stays local only even for a super user; a negative moneyteamkill is accepted.
    player->isSuperUser = 1;
    EXPECT_EQ(Request(3, 3, "moneykill(500)"), "Value = 500");
    EXPECT_EQ(S.nMoneyKill, 500);
    EXPECT_EQ(Request(3, 3, "maxplayers(40)"), "Value = 40");
    EXPECT_EQ(S.nMaxPlayers, 32);
    EXPECT_EQ(Request(3, 3, "allowsniperrifles(0)"), "Local only");
    EXPECT_EQ(S.nAllowSniperRifles, 1);
    EXPECT_EQ(Request(3, 3, "moneyteamkill(-200)"), "Value = -200");
    // Secrets never travel in an answer.
    std::snprintf(S.zSvPassword, sizeof S.zSvPassword, "hunter2");
    // Neither getters nor setters of the two passwords return any password text, yet the new
    // console password is still stored, and the remote flag is clear once the requests are done.
    for (const char* secret : {"svpassword()", "rconpass()", "rconpass(\"newpass\")", "svpassword(\"hunter3\")"}) {
        const std::string answer = Request(3, 3, secret);
        EXPECT_EQ(answer.find("hunter"), std::string::npos) << secret;
        EXPECT_EQ(answer.find("TRELVU"), std::string::npos) << secret;
        EXPECT_EQ(answer.find("newpass"), std::string::npos) << secret;
    }
    EXPECT_STREQ(S.zRConPass, "newpass");
    EXPECT_FALSE(NetworkCommand_isRemoteEval());
}

// A remote console's answers travel in clear over UDP: a password setting is
// answered masked there, as in the log; the server's own console sees it.
TEST_F(NetworkConfigTest, ThePasswordsAreAnsweredMaskedToARemoteConsole) {
    // A consoled task is created under the manager; before the remote address is set, the console
    // password is answered in plain text locally.
    ptRoot_ = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
    QTask* manager = NetManager_New(ptRoot_);
    NetManager_SetLocalNetworkID(0);
    const ConsoledParams params{CONSOLED_CHECK_INTERVAL, CONSOLED_IDLE_TIMEOUT};
    ASSERT_NE(Consoled_New(manager, &params), nullptr);
    const auto answer = [](const char* line) {
        NetworkCommand_SetEvalResponse("");
        NetworkCommand_ParseEvalCommandLine(line);
        return std::string(NetworkCommand_GetEvalResponse());
    };
    EXPECT_EQ(answer("lo rconpass"), "TRELVU");
    NetworkAddress console{};
    const uint8_t loopback[4] = {127, 0, 0, 1};
    Network_MakeAddress(&console, loopback, 9);
    Console_SetRemoteConsoleEval(&console);
    EXPECT_EQ(answer("lo rconpass"), "Password set");
    EXPECT_EQ(answer("lo rconpass(\"n3wsecret\")"), "Password set");
    EXPECT_STREQ(S.zRConPass, "n3wsecret");
    EXPECT_EQ(answer("lo svpassword"), "No password");
    EXPECT_EQ(answer("lo svname"), "VAQ2 Server");
    // Once the remote console is cleared, the local console again sees the password, now the value
    // set remotely.
    Console_ClearConsoleEval();
    EXPECT_EQ(answer("lo rconpass"), "n3wsecret");
}

// Even a super user is refused anything outside the list: an unknown function, a nested call,
// arithmetic in an argument and a client-side setter; moneykill and bandwidth keep their values.
TEST_F(NetworkConfigTest, RequestsOutsideTheListAreNotEvaluated) {
    NetworkClient* player = StartServerWithPlayer();
    ASSERT_NE(player, nullptr);
    player->isSuperUser = 1;
    EXPECT_EQ(Request(3, 3, "Flow_RequestEvent(1)"), "Not allowed remotely; try sv help");
    EXPECT_EQ(Request(3, 3, "moneykill(moneykill(5))"), "Not allowed remotely; try sv help");
    EXPECT_EQ(Request(3, 3, "moneykill(1+2)"), "Not allowed remotely; try sv help");
    EXPECT_EQ(Request(3, 3, "ClientConfig_SetBandwidthFromList(0)"), "Not allowed remotely; try sv help");
    EXPECT_EQ(S.nMoneyKill, 800);
    EXPECT_EQ(C.nBandwidth, 400);
    // A forged requester, an answer from someone else and an unknown type are dropped.
    EXPECT_EQ(Request(3, 0, "moneykill(5)"), "<none>");
    EXPECT_EQ(Request(3, 3, "moneykill(6)", NETWORKCOMMAND_TEXTLIST), "<none>");
    EXPECT_EQ(Request(3, 3, "moneykill(7)", 77), "<none>");
    EXPECT_EQ(Request(9, 9, "moneykill(8)"), "<none>");
    EXPECT_EQ(S.nMoneyKill, 800);
    // The server asking itself is answered at id 0 and runs on.
    EXPECT_EQ(Request(0, 0, "moneykill(900)"), "Value = 900");
    EXPECT_EQ(CapturedTo.back(), 0);
}

// Every command the README lists for the remote console is taken as written:
// the server evaluates each "sv" line without refusing it, and each "lo" line
// names a function of the server.
TEST_F(NetworkConfigTest, EveryRemoteCommandOfTheReadmeIsTakenAsWritten) {
    // Only a manager with local id 0 is set up, so each "sv" line is sent as a request from the
    // server and fed back as though received from id 0.
    ptRoot_ = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
    NetManager_New(ptRoot_);
    NetManager_SetLocalNetworkID(0);
    const std::string readme = vaq2test::ReadFile(std::string(VAQ2_SOURCE_DIR) + "/README.md");
    std::vector<std::string> commands;
    // Each match is an indented README line; the search resumes after the five skipped characters,
    // and a last line without a line feed is read to the end because substr caps the length.
    for (size_t at = readme.find("\n    "); at != std::string::npos; at = readme.find("\n    ", at)) {
        at += 5;
        const std::string line = readme.substr(at, readme.find('\n', at) - at);
        // The command ends where the blanks before its comment begin.
        if (line.rfind("sv ", 0) == 0 || line.rfind("lo ", 0) == 0) commands.push_back(line.substr(0, line.find("  ")));
    }
    // At least 15 commands must be found, so a README whose indentation changed cannot pass with
    // an empty list.
    ASSERT_GE(commands.size(), 15u);
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        // For "lo" lines the function name runs from the fourth character to the first blank or
        // parenthesis and must be a registered symbol.
        if (command[0] == 'l') {
            const std::string name = command.substr(3, command.find_first_of(" (", 3) - 3);
            EXPECT_NE(Symbol_Find(name.c_str(), nullptr), nullptr) << name;
            continue;
        }
        // The line must produce a request; the request is then parsed as from id 0 and its answer
        // must not contain "Not allowed".
        Captured.clear();
        NetworkCommand_ParseEvalCommandLine(command.c_str());
        ASSERT_FALSE(Captured.empty());
        const std::vector<uint8_t> request = Captured;
        Captured.clear();
        NetworkCommand_ParseNetListInput(request.data(), int32_t(request.size()), 0);
        NetworkCommandList answer;
        ASSERT_EQ(NetworkCommand_DecodeList(Captured.data(), int32_t(Captured.size()), &answer), 1);
        EXPECT_EQ(answer.nType, NETWORKCOMMAND_EVAL_ANSWER);
        EXPECT_EQ(std::string(answer.atEntry[0].zText).find("Not allowed"), std::string::npos)
            << answer.atEntry[0].zText;
    }
}

// kick and moneykill are allowed only server side and RadioCom_Say only client side; one call with
// literal arguments passes, spaces inside a quoted string included, while a bare name, an
// identifier argument, trailing arithmetic, an empty text, unbalanced parentheses and a 40-digit
// number are refused.
TEST_F(NetworkConfigTest, WhitelistTellsServerAndClientRequestsApart) {
    struct Case {
        const char* text;
        int32_t isServerSide;
        int32_t allowed;
    };
    const Case cases[] = {
        {"kick(3)", 1, 1},
        {"moneykill(-5)", 1, 1},
        {"svname(\"A B\")", 1, 1},
        {"addmoney(3, 100)", 1, 1},
        {"RadioCom_Say(2)", 1, 0},
        {"RadioCom_Say(2)", 0, 1},
        {"NetManager_GotoMap(101)", 0, 1},
        {"kick(3)", 0, 0},
        {"moneykill", 1, 0},
        {"moneykill(x)", 1, 0},
        {"moneykill(5) + 1", 1, 0},
        {"", 1, 0},
        {"(((", 1, 0},
        {"moneykill(1111111111111111111111111111111111111111)", 1, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(NetworkCommand_IsAllowedRemotely(c.text, c.isServerSide), c.allowed) << c.text;
}

TEST_F(NetworkConfigTest, ReplyIsCutAndListsRoundTrip) {
    // A 45-character reply is kept as 36 characters and "...", and an empty reply stays empty.
    NetworkCommand_SetEvalResponse(std::string(45, 'r').c_str());
    EXPECT_EQ(std::string(NetworkCommand_GetEvalResponse()), std::string(36, 'r') + "...");
    NetworkCommand_SetEvalResponse("");
    EXPECT_STREQ(NetworkCommand_GetEvalResponse(), "");

    uint8_t body[NETWORKCOMMAND_LIST_HEADER + 2 * NETWORKCOMMAND_LIST_ENTRY] = {};
    NetworkCommandList list{};
    list.nType = NETWORKCOMMAND_TEXTLIST;
    list.nCount = 2;
    std::snprintf(list.atEntry[1].zText, sizeof list.atEntry[1].zText, "second");
    list.atEntry[1].nNumber = 7;
    // Encoding two entries fills body exactly; decoding it gives back count, number and text, and
    // decoding one byte less fails with 0.
    ASSERT_EQ(NetworkCommand_EncodeList(&list, body, sizeof body), int32_t(sizeof body));
    NetworkCommandList back;
    ASSERT_EQ(NetworkCommand_DecodeList(body, sizeof body, &back), 1);
    EXPECT_EQ(back.nCount, 2);
    EXPECT_EQ(back.atEntry[1].nNumber, 7);
    EXPECT_STREQ(back.atEntry[1].zText, "second");
    EXPECT_EQ(NetworkCommand_DecodeList(body, sizeof body - 1, &back), 0);
    // With 40 'z' bytes written into an entry so no terminator is left, decoding still succeeds
    // and its text comes back as 39 characters.
    std::memset(body + 48 + 8, 'z', 40);  // an entry without its terminator
    ASSERT_EQ(NetworkCommand_DecodeList(body, sizeof body, &back), 1);
    EXPECT_EQ(std::strlen(back.atEntry[0].zText), 39u);
}

// "finger" for a full server is 64 entries: every list one message holds is
// built, sent and read whole, and nothing past that is added.
TEST_F(NetworkConfigTest, TextListsHoldWhatOneMessageHolds) {
    // Static storage keeps the list, the 8184-byte body and the decoded copy off the stack.
    static NetworkCommandList list;
    NetworkCommand_TextlistBegin(&list);
    // Every entry the list can hold is added, each with 50 characters; adding one more returns 0
    // and leaves the list as it was.
    for (int32_t i = 0; i < NETWORKCOMMAND_LIST_MAX_ENTRIES; ++i)
        ASSERT_EQ(NetworkCommand_TextlistAdd(&list, i, std::string(50, char('a' + i % 26)).c_str()), 1);
    EXPECT_EQ(NetworkCommand_TextlistAdd(&list, 999, "one more"), 0);
    static uint8_t body[8184];
    // The encoded size is exactly the header plus one entry per place, and it stays within the
    // 8184-byte body.
    const int32_t size = NetworkCommand_EncodeList(&list, body, sizeof body);
    ASSERT_EQ(size, NETWORKCOMMAND_LIST_HEADER + NETWORKCOMMAND_LIST_ENTRY * NETWORKCOMMAND_LIST_MAX_ENTRIES);
    EXPECT_LE(size, 8184);
    static NetworkCommandList back;
    ASSERT_EQ(NetworkCommand_DecodeList(body, size, &back), 1);
    ASSERT_EQ(back.nCount, NETWORKCOMMAND_LIST_MAX_ENTRIES);
    EXPECT_EQ(back.nType, NETWORKCOMMAND_TEXTLIST);
    // Entry 64 was added with number 64 and 50 'm' characters (64 % 26 is 12), and it comes back
    // with its number and its text cut to 39 characters.
    EXPECT_EQ(back.atEntry[64].nNumber, 64);
    EXPECT_EQ(std::string(back.atEntry[64].zText), std::string(39, char('a' + 64 % 26))) << "cut to 39 characters";
}

}  // namespace
