// The remote text console over loopback: login, the lock-out of failing
// addresses, the limiter on answers to strangers, users by whole address, the
// hand-off to the evaluator, idle log-out, the LIST console fields and the
// masking of passwords in the log.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "foundation/calltrace.h"
#include "multiplayer/query/consoled.h"
#include "multiplayer/query/queryutil.h"
#include "multiplayer/query/serverinfo.h"
#include "multiplayer/networkcommand.h"
#include "script/script.h"
#include "query_fixture.h"
#include "multiplayer/raw_peer.h"
#include "common/still_clock.h"

namespace {

using vaq2test::Bytes;

// Tests the remote text console by sending real UDP datagrams over loopback from ConsoleUser
// sockets to the game port, running one Serve pass, and reading back the framed console packets.
// The fixture opens the console module and then installs two hooks: a call-trace reader and a LIST
// send function. Both write into the shared static vectors below, which persist across tests and
// are cleared in SetUp. TearDown removes the hooks before deleting any console task still alive
// and closing the module. TextListTest drives text commands through the script parser and decodes
// the LIST messages a RawPeer receives, using their fixed 48-byte header and 48-byte entries.
std::vector<std::string>& StandInCalls() {
    static std::vector<std::string> calls;
    return calls;
}
// Filled in step with StandInCalls, so entry i holds the evaluation-progress flag at the moment
// record i was made. Test 178 relies on this to see that the LIST send happened while the console
// was marked as evaluating.
std::vector<int32_t>& EvalFlagsSeen() {
    static std::vector<int32_t> flags;
    return flags;
}
// Installed as the call-trace reader, so each traced call adds its name and the current flag to
// the two vectors together.
void RecordStandIn(const char* call) {
    StandInCalls().emplace_back(call);
    EvalFlagsSeen().push_back(Consoled_IsEvalProgress());
}
// LIST records the session would send, as "LIST <receiver> <text> console=<flag>".
NetworkAddress g_listConsole{};
// Installed as the network send function. A body that fails to decode is not recorded and returns
// 0. Only the first entry's text is kept, and it is empty when the count is zero. A console "sv
// restartmap" to destination 0 with the console flag set records "LIST 0 restartmap() console=1".
int32_t RecordList(int32_t destination, const uint8_t* body, int32_t size) {
    NetworkCommandList list;
    if (!NetworkCommand_DecodeList(body, size, &list)) return 0;
    StandInCalls().push_back("LIST " + std::to_string(destination) + " " +
                             (list.nCount ? std::string(list.atEntry[0].zText) : std::string()) +
                             " console=" + std::to_string(list.isConsole));
    EvalFlagsSeen().push_back(Consoled_IsEvalProgress());
    // Keeps the console address carried in the message, so a test can compare it with the sending
    // user's address.
    Consoled_ReadListMessageAddress(body, &g_listConsole);
    return 1;
}

// A console program on 127.0.0.0 + host at a port the system chooses.
class ConsoleUser {
public:
    explicit ConsoleUser(uint32_t host = 1) {
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(0x7F000000u | host);
        if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
            socklen_t size = sizeof address_;
            // Reads back the chosen port, so AddressText and NetAddress match the source the
            // server sees.
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address_), &size);
        }
        netAddress_ = vaq2test::ToNetwork(address_);
    }
    // fd_ stays -1 when socket failed, so close is skipped.
    ~ConsoleUser() {
        if (fd_ >= 0) close(fd_);
    }
    ConsoleUser(const ConsoleUser&) = delete;
    ConsoleUser& operator=(const ConsoleUser&) = delete;

    const sockaddr_in& Address() const { return address_; }
    const NetworkAddress& NetAddress() const { return netAddress_; }
    std::string AddressText() const {
        char ip[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &address_.sin_addr, ip, sizeof ip);
        return std::string(ip) + ":" + std::to_string(ntohs(address_.sin_port));
    }
    // Sends the text as one datagram with no framing added. Only the replies are framed.
    void Send(uint16_t port, const std::string& text) const {
        const sockaddr_in to = querytest::Loopback(port);
        sendto(fd_, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
    // The texts of the kind-8 packets that arrived within the wait, checked
    // for their framing.
    std::vector<std::string> Texts(int waitMs = 50) const {
        // Reads at most 64 datagrams and stops at the first poll that times out. Each reply
        // therefore costs up to waitMs of extra wait, and waitMs 0 collects only what is already
        // queued.
        std::vector<std::string> texts;
        uint8_t buffer[65536];
        for (int i = 0; i < 64; ++i) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, waitMs) <= 0) break;
            const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            // One datagram may hold several packets, and each is expected to be of the console
            // kind.
            for (const vaq2test::PeerPacket& packet : vaq2test::ReadPackets(Bytes(buffer, buffer + n))) {
                EXPECT_EQ(packet.nKind, NETWORKPACKET_TYPE_CONSOLE);
                if (packet.payload.size() < 4) {
                    ADD_FAILURE() << "short console packet";
                    continue;
                }
                // The payload starts with a little-endian 32-bit text length. A 10-character reply
                // arrives as a 14-byte payload. A payload shorter than 4 bytes is reported as a
                // failure and skipped.
                const uint32_t length = vaq2test::LE32(packet.payload.data());
                EXPECT_EQ(length + 4, packet.payload.size());
                texts.emplace_back(packet.payload.begin() + 4, packet.payload.end());
            }
        }
        return texts;
    }

private:
    int fd_ = -1;
    sockaddr_in address_{};
    NetworkAddress netAddress_{};
};

// kGranted is the exact reply to a good login. kPrompt is the exact reply to a refused password
// and to a line from anyone not logged in.
const std::string kGranted = "Access granted to VAQ2 server (v.1.2)";
const std::string kPrompt = "Please enter password + <enter>";

class ConsoledTest : public QueryServerTest {
protected:
    // The records are cleared after the base setup and Consoled_Open, so entries left by an
    // earlier test cannot match this test's expectations.
    void SetUp() override {
        QueryServerTest::SetUp();
        Consoled_Open();
        StandInCalls().clear();
        EvalFlagsSeen().clear();
        CallTrace_SetReader(RecordStandIn);
        NetworkCommand_SetSendFn(RecordList);
    }
    void TearDown() override {
        // Removes any held or replaced clock, such as the one from HoldClockStill, before the
        // hooks and then the console tasks are torn down.
        Timer_SetReadFn(nullptr);
        CallTrace_SetReader(nullptr);
        NetworkCommand_SetSendFn(nullptr);
        while (ConsoledQTask* c = Consoled_GetConsoled()) QTask_Delete(&c->tQTask);
        // Runs only after the loop above has deleted every console task that Consoled_GetConsoled
        // still returned.
        Consoled_Close();
        QueryServerTest::TearDown();
    }
    // Builds the parameters from the given check interval and idle time-out in milliseconds, and
    // casts the created task to the console type so tests can reach its fields.
    ConsoledQTask* StartConsole(int32_t interval = CONSOLED_CHECK_INTERVAL, int32_t timeout = CONSOLED_IDLE_TIMEOUT) {
        const ConsoledParams p{interval, timeout};
        return reinterpret_cast<ConsoledQTask*>(Consoled_New(ptNetManager_, &p));
    }
    // Sends one line, runs one server pass, and returns every reply that arrives within the
    // default 50 ms wait.
    std::vector<std::string> Say(const ConsoleUser& user, const std::string& text) {
        user.Send(nGamePort_, text);
        Serve();
        return user.Texts();
    }
    // Matches a substring anywhere in a log line.
    bool LogContains(const std::string& part) const {
        for (const std::string& l : QueryLogLines())
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
    // Counts only lines equal to the whole text, trailing newline included.
    int LogCount(const std::string& line) const {
        int n = 0;
        for (const std::string& l : QueryLogLines()) n += l == line ? 1 : 0;
        return n;
    }
};

using Texts = std::vector<std::string>;

TEST_F(ConsoledTest, ThePasswordLogsInAndFoodIsAnswered) {
    StartConsole();
    EXPECT_TRUE(HasLogLine("Consoled created\n"));
    ConsoleUser user;
    // The trailing newline is not part of the password, since the tests also log in with "/TRELVU"
    // without it.
    EXPECT_EQ(Say(user, "/TRELVU\n"), Texts{kGranted});
    EXPECT_NE(Consoled_GetUser(&user.NetAddress()), nullptr);
    EXPECT_TRUE(HasLogLine("Consoled: login attempt from " + user.AddressText() + "\n"));
    EXPECT_TRUE(HasLogLine("Authentication OK\n"));
    EXPECT_TRUE(HasLogLine("Consoled: User added\n"));
    EXPECT_EQ(Say(user, "/food"), Texts{"ITSWEIQTF!"});
    EXPECT_TRUE(HasLogLine("Consoled: 'food' run from " + user.AddressText() + "\n"));
    // The same machine from another port is another user and must log in.
    ConsoleUser other;
    EXPECT_EQ(Say(other, "/food"), Texts{kPrompt});
    EXPECT_EQ(Consoled_GetUser(&other.NetAddress()), nullptr);
}

TEST_F(ConsoledTest, AUsersLinesGoToTheEvaluatorWithTheConsoleMarkedAsEvaluating) {
    StartConsole();
    ConsoleUser user;
    ASSERT_EQ(Say(user, "/TRELVU"), Texts{kGranted});
    // Clearing here leaves only the records made by the two lines below.
    StandInCalls().clear();
    EvalFlagsSeen().clear();
    EXPECT_TRUE(Say(user, "/sv restartmap\n").empty());
    EXPECT_TRUE(Say(user, "/").empty());
    // "sv" sends the request to the server with this console's address; the
    // empty line has no words and sends nothing.
    ASSERT_EQ(StandInCalls(), (Texts{"LIST 0 restartmap() console=1"}));
    EXPECT_EQ(EvalFlagsSeen(), (std::vector<int32_t>{1}));
    EXPECT_TRUE(Network_IsSameAddress(&g_listConsole, &user.NetAddress()));
    // Once the evaluation is over the progress flag drops back to 0, but
    // Consoled_GetConsoleAddress still returns the last user's address.
    EXPECT_EQ(Consoled_IsEvalProgress(), 0);
    ASSERT_NE(Consoled_GetConsoleAddress(), nullptr);
    EXPECT_TRUE(Network_IsSameAddress(Consoled_GetConsoleAddress(), &user.NetAddress()));
}

TEST_F(ConsoledTest, WrongPasswordsAreRefusedWithThePrompt) {
    StartConsole();
    const char* cases[] = {"/TRELVUxx", "/TRELV", "/trelvu", "/"};
    for (const char* line : cases) {
        SCOPED_TRACE(line);
        ConsoleUser user;
        EXPECT_EQ(Say(user, line), Texts{kPrompt});
        EXPECT_EQ(Consoled_GetUser(&user.NetAddress()), nullptr);
    }
    EXPECT_EQ(LogCount("Authentication failed\n"), 4);
    EXPECT_EQ(LogCount("Unauthenticated user accessing console\n"), 4);
    // A zero byte inside the line is no password either.
    ConsoleUser user;
    EXPECT_EQ(Say(user, std::string("/TRELVU\0x", 9)), Texts{kPrompt});
    EXPECT_EQ(Consoled_GetUser(&user.NetAddress()), nullptr);
}

TEST_F(ConsoledTest, OtherPasswordsAndAnEmptyOne) {
    // Sets the password in the shared server config before the console starts.
    std::snprintf(ServerConfig_tServerConfig.zRConPass, sizeof ServerConfig_tServerConfig.zRConPass, "%s",
                  "a much longer password");
    StartConsole();
    ConsoleUser user;
    // One character short of the password is refused.
    EXPECT_EQ(Say(user, "/a much longer passwor"), Texts{kPrompt});
    EXPECT_EQ(Say(user, "/a much longer password\n"), Texts{kGranted});
    // An empty password shuts the console instead of opening it to everybody.
    ServerConfig_tServerConfig.zRConPass[0] = 0;
    ConsoleUser stranger;
    EXPECT_EQ(Say(stranger, "/"), Texts{kPrompt});
    EXPECT_EQ(Say(stranger, "/\n"), Texts{kPrompt});
    EXPECT_EQ(Consoled_GetUser(&stranger.NetAddress()), nullptr);
    // An empty candidate of length 0 is never a match.
    EXPECT_EQ(Consoled_IsSuperUserPassword("", 0), 0);
}

TEST_F(ConsoledTest, WithoutTheSessionsInterfaceNoPasswordOpensTheConsole) {
    std::snprintf(ServerConfig_tServerConfig.zRConPass, sizeof ServerConfig_tServerConfig.zRConPass, "%s", "open");
    EXPECT_EQ(Consoled_IsSuperUserPassword("open", 4), 1);
    // Without the server-info link, every candidate fails, including the configured password and
    // the built-in default. NetManager_LinkQuery restores the link, and the same password passes
    // again.
    Query_SetServerInfo(nullptr);
    for (const char* text : {"open", "", SERVERCONFIG_DEFAULT_RCONPASS})
        EXPECT_EQ(Consoled_IsSuperUserPassword(text, std::strlen(text)), 0) << text;
    NetManager_LinkQuery();
    EXPECT_EQ(Consoled_IsSuperUserPassword("open", 4), 1);
}

TEST_F(ConsoledTest, FiveFailuresInAMinuteLockTheAddressOut) {
    StartConsole();
    ConsoleUser user;
    // CONSOLED_MAX_FAILURES refused guesses from one address produce exactly one lock-out log
    // line.
    for (int i = 0; i < CONSOLED_MAX_FAILURES; ++i) EXPECT_EQ(Say(user, "/guess"), Texts{kPrompt}) << i;
    EXPECT_EQ(LogCount("Consoled: 127.0.0.1 ignored for 60 s after 5 failed logins\n"), 1);
    // Remembers the log size, so the lines below can be shown to add nothing.
    const size_t lines = QueryLogLines().size();
    // Ignored: a sixth guess, the right password, and the same machine from
    // another port; nothing is answered or logged.
    EXPECT_TRUE(Say(user, "/guess").empty());
    EXPECT_TRUE(Say(user, "/TRELVU").empty());
    ConsoleUser samePlace;
    EXPECT_TRUE(Say(samePlace, "/TRELVU").empty());
    EXPECT_EQ(Consoled_GetUser(&user.NetAddress()), nullptr);
    EXPECT_EQ(QueryLogLines().size(), lines);
    // Another address is not concerned.
    ConsoleUser elsewhere(2);
    EXPECT_EQ(Say(elsewhere, "/TRELVU"), Texts{kGranted});
}

// Rotating source addresses gets no more tries than the server allows all
// strangers together; before, 300 addresses had all 300 wrong passwords
// answered at once (and the lock-out table forgot the locked ones).
TEST_F(ConsoledTest, RotatingAddressesGetNoMoreThanTheGlobalRateOfAnswers) {
    StartConsole();
    constexpr int32_t kAddresses = 300, kBatch = 50;
    std::vector<std::unique_ptr<ConsoleUser>> users;
    const int32_t start = Timer_Read();
    for (int32_t i = 0; i < kAddresses; ++i) {
        users.push_back(std::make_unique<ConsoleUser>(uint32_t(0x100 + i)));
        users.back()->Send(nGamePort_, "/guess" + std::to_string(i));
        if ((i + 1) % kBatch == 0) Serve();
    }
    Serve();
    // The elapsed time bounds how much the global failure allowance could refill. For example, 200
    // ms at a rate of R per second allows R/5 answers beyond the burst, plus one for rounding.
    const int32_t elapsed = Timer_Read() - start;
    int32_t answers = 0;
    // A wait of 0 collects only replies already queued, so 300 users do not each add a poll
    // timeout.
    for (const auto& u : users) answers += int32_t(u->Texts(0).size());
    EXPECT_GE(answers, CONSOLED_GLOBAL_FAILURE_BURST);
    EXPECT_LE(answers, CONSOLED_GLOBAL_FAILURE_BURST + 1 + elapsed * CONSOLED_GLOBAL_FAILURE_RATE / 1000)
        << elapsed << " ms";
    // Lines left unanswered by the global limiter are not logged as failed logins either.
    EXPECT_LE(LogCount("Authentication failed\n"), answers);
}

TEST_F(ConsoledTest, AnswersToStrangersPassTheTransportLimiterButUsersDoNot) {
    // The clock stands still: the limiter gives no answer back between the
    // login and the stranger's line. On the real clock one comes back every
    // 250 ms, and the login's answer alone is waited for 80 ms.
    vaq2test::HoldClockStill();
    StartConsole();
    ConsoleUser user;
    ASSERT_EQ(Say(user, "/TRELVU"), Texts{kGranted});
    // The address has used up its answers.
    for (int i = 0; i < NETWORK_LIMITER_BURST; ++i) Network_IsSourceAllowed(&user.NetAddress());
    ConsoleUser stranger;
    // The stranger shares 127.0.0.1. Its line is neither answered nor logged, while the logged-in
    // user below is still answered.
    EXPECT_TRUE(Say(stranger, "/TRELVU").empty());
    EXPECT_EQ(Consoled_GetUser(&stranger.NetAddress()), nullptr);
    EXPECT_FALSE(LogContains("login attempt from " + stranger.AddressText()));
    EXPECT_EQ(Say(user, "/food"), Texts{"ITSWEIQTF!"});
}

TEST_F(ConsoledTest, TheUserTableHoldsSixteen) {
    StartConsole();
    std::vector<std::unique_ptr<ConsoleUser>> users;
    for (int i = 0; i < CONSOLED_MAX_USERS; ++i) {
        users.push_back(std::make_unique<ConsoleUser>());
        Network_ClearLimiter();
        EXPECT_EQ(Say(*users.back(), "/TRELVU"), Texts{kGranted}) << i;
    }
    ConsoleUser late;
    Network_ClearLimiter();
    // The login after the table is full gets the refusal text, and the user count stays at
    // CONSOLED_MAX_USERS.
    EXPECT_EQ(Say(late, "/TRELVU"), Texts{"Too many console users, try again later"});
    EXPECT_EQ(Consoled_GetUser(&late.NetAddress()), nullptr);
    EXPECT_EQ(Consoled_GetConsoled()->nUsers, CONSOLED_MAX_USERS);
}

TEST_F(ConsoledTest, ASilentUserIsLoggedOutAtTheNextCheckAfterTheTimeOut) {
    // Starts the console with the listener's own parameters, which the next lines check as 5000 ms
    // and 60000 ms.
    NetManager_StartConsoleListener();
    ConsoledQTask* c = Consoled_GetConsoled();
    ASSERT_NE(c, nullptr);
    // A silent console's seat comes free within a little over a minute.
    EXPECT_EQ(c->nCheckInterval, 5000);
    EXPECT_EQ(c->nIdleTimeout, 60000);
    ConsoleUser idle, busy;
    ASSERT_EQ(Say(idle, "/TRELVU"), Texts{kGranted});
    ASSERT_EQ(Say(busy, "/TRELVU"), Texts{kGranted});
    const int32_t now = Timer_Read();
    // idle has been silent 1 ms past the 60000 ms time-out. busy has been silent 50000 ms, which
    // is inside it.
    Consoled_GetUser(&idle.NetAddress())->nLastLine = now - 60001;
    Consoled_GetUser(&busy.NetAddress())->nLastLine = now - 50000;
    // Before the interval has passed nothing is checked.
    c->nLastCheck = now - 4000;
    QTask_TriggerQTaskEventNoContext(&c->tQTask, QTASK_EVENT_RUN);
    EXPECT_NE(Consoled_GetUser(&idle.NetAddress()), nullptr);
    EXPECT_TRUE(idle.Texts(20).empty());
    // 5001 ms since the last check, so this run checks users, and only the idle one is logged out
    // and told so.
    c->nLastCheck = now - 5001;
    QTask_TriggerQTaskEventNoContext(&c->tQTask, QTASK_EVENT_RUN);
    EXPECT_EQ(Consoled_GetUser(&idle.NetAddress()), nullptr);
    EXPECT_EQ(idle.Texts(), Texts{"Timed out, please log in again"});
    EXPECT_EQ(LogCount("Consoled: User timed out\n"), 1);
    EXPECT_NE(Consoled_GetUser(&busy.NetAddress()), nullptr);
    EXPECT_TRUE(busy.Texts(20).empty());
    // The check moves nLastCheck up to the current time, no earlier than now.
    EXPECT_GE(NetManager_Since(c->nLastCheck, now), 0);
    // A line keeps a user in.
    EXPECT_EQ(Say(busy, "/food"), Texts{"ITSWEIQTF!"});
    // The answered line resets busy's silence time to the current time.
    EXPECT_GE(NetManager_Since(Consoled_GetUser(&busy.NetAddress())->nLastLine, now), 0);
}

// A script's one-shot console (log in, one line, log out) leaves no seat
// taken: forty in a row are each let in and answered.
TEST_F(ConsoledTest, FortyOneShotConsolesInARowAreEachAnswered) {
    StartConsole();
    for (int i = 0; i < 40; ++i) {
        SCOPED_TRACE(i);
        ConsoleUser user;
        Network_ClearLimiter();
        ASSERT_EQ(Say(user, "/TRELVU\n"), Texts{kGranted});
        EXPECT_EQ(Say(user, "/food\n"), Texts{"ITSWEIQTF!"});
        // The log-out reply frees the seat at once, so the user count is back to 0 before the next
        // round.
        EXPECT_EQ(Say(user, "/logout\n"), Texts{CONSOLED_LOGOUT_ANSWER});
        EXPECT_EQ(Consoled_GetUser(&user.NetAddress()), nullptr);
        EXPECT_EQ(Consoled_GetConsoled()->nUsers, 0);
    }
    EXPECT_EQ(LogCount("Consoled: User logged out\n"), 40);
    // Leaving again, or without having come in, is neither answered nor a
    // failed login.
    ConsoleUser gone;
    // A log-out from a user who is not logged in gets no reply and is not treated as a login
    // attempt.
    EXPECT_TRUE(Say(gone, "/logout\n").empty());
    EXPECT_FALSE(LogContains("login attempt from " + gone.AddressText()));
}

// Every seat taken by consoles that went away without a word: a login takes
// the seat of the one silent longest once it has been silent long enough.
TEST_F(ConsoledTest, ALoginFindingEverySeatTakenTakesTheSeatOfOneSilentLongEnough) {
    StartConsole();
    std::vector<std::unique_ptr<ConsoleUser>> users;
    for (int i = 0; i < CONSOLED_MAX_USERS; ++i) {
        users.push_back(std::make_unique<ConsoleUser>());
        // Fills all CONSOLED_MAX_USERS seats, clearing the limiter before each login.
        Network_ClearLimiter();
        ASSERT_EQ(Say(*users.back(), "/TRELVU"), Texts{kGranted}) << i;
    }
    const int32_t now = Timer_Read();
    // users[9] is still 2000 ms short of CONSOLED_SEAT_RECLAIM, so the late login is refused.
    Consoled_GetUser(&users[9]->NetAddress())->nLastLine = now - CONSOLED_SEAT_RECLAIM + 2000;
    ConsoleUser late;
    Network_ClearLimiter();
    EXPECT_EQ(Say(late, "/TRELVU"), Texts{"Too many console users, try again later"});
    // Now users[5] is 1 ms past the reclaim time and users[2] is 500 ms past it. The one silent
    // longest, users[2], loses its seat and is sent the time-out text.
    Consoled_GetUser(&users[5]->NetAddress())->nLastLine = now - CONSOLED_SEAT_RECLAIM - 1;
    Consoled_GetUser(&users[2]->NetAddress())->nLastLine = now - CONSOLED_SEAT_RECLAIM - 500;
    Network_ClearLimiter();
    EXPECT_EQ(Say(late, "/TRELVU"), Texts{kGranted});
    EXPECT_EQ(users[2]->Texts(), Texts{"Timed out, please log in again"});
    EXPECT_EQ(Consoled_GetUser(&users[2]->NetAddress()), nullptr);
    EXPECT_NE(Consoled_GetUser(&users[5]->NetAddress()), nullptr);
    EXPECT_NE(Consoled_GetUser(&late.NetAddress()), nullptr);
    // The displaced user is replaced by the new one, so the count stays at the maximum.
    EXPECT_EQ(Consoled_GetConsoled()->nUsers, CONSOLED_MAX_USERS);
}

// A call written whole goes to the server as written; "sv help" answers with
// the forms and the remote commands.
TEST_F(ConsoledTest, TheCallFormAndHelpAreTaken) {
    StartConsole();
    ConsoleUser user;
    ASSERT_EQ(Say(user, "/TRELVU"), Texts{kGranted});
    StandInCalls().clear();
    // A call form is passed on as written, inner spaces included. Space-separated words are turned
    // into a call, so "kick 30" becomes "kick(30)". None of these lines is answered on the
    // console.
    for (const char* line : {"/sv kick(32)", "/sv ban( 31 )", "/sv kick 30"}) EXPECT_TRUE(Say(user, line).empty());
    EXPECT_EQ(StandInCalls(), (Texts{"LIST 0 kick(32) console=1", "LIST 0 ban( 31 ) console=1",
                                     "LIST 0 kick(30) console=1"}));
    // Both the sv and lo prefixes answer help with at least 10 lines. The first line starts with
    // the forms, and one line lists kick, ban and unban.
    for (const char* line : {"/sv help", "/lo help"}) {
        const Texts help = Say(user, line);
        ASSERT_GE(help.size(), 10u) << line;
        EXPECT_EQ(help[0].rfind("Forms: sv NAME ARG ARG... or sv NAME(ARG, ARG...)", 0), 0u) << help[0];
        EXPECT_NE(std::find(help.begin(), help.end(), "sv kick ID         sv ban ID         sv unban INDEX"),
                  help.end());
    }
}

TEST_F(ConsoledTest, OtherDatagramsNeverReachTheConsoleAndDeletingItStopsTheHandOff) {
    QTask* task = &StartConsole()->tQTask;
    ConsoleUser user;
    // A query-protocol datagram to the same port gets no console reply and no console log line.
    EXPECT_TRUE(Say(user, "\\status\\").empty());
    EXPECT_FALSE(LogContains("Consoled:"));
    // Deleting the task logs the shutdown and clears the current console, so a later correct login
    // gets no reply at all.
    QTask_Delete(task);
    EXPECT_TRUE(HasLogLine("Consoled was shut down\n"));
    EXPECT_EQ(Consoled_GetConsoled(), nullptr);
    EXPECT_TRUE(Say(user, "/TRELVU").empty());
    EXPECT_EQ(Consoled_IsEvalProgress(), 0);
}

TEST_F(ConsoledTest, ListMessagesCarryTheConsoleOnlyDuringAnEvaluation) {
    StartConsole();
    // Every byte is first set to 0xAB, so the bytes the call writes can be told from the ones it
    // leaves alone.
    uint8_t message[48];
    std::memset(message, 0xAB, sizeof message);
    Consoled_ConfigListMessage(message);
    // With no evaluation in progress, only the flag byte at offset 24 is set to 0.
    EXPECT_EQ(message[24], 0);
    ConsoleUser user;
    // Marks an evaluation on behalf of this user. Byte 24 then becomes 1, and bytes 26 to 41 hold
    // the address.
    Console_SetRemoteConsoleEval(&user.NetAddress());
    EXPECT_EQ(Consoled_IsEvalProgress(), 1);
    Consoled_ConfigListMessage(message);
    EXPECT_EQ(message[24], 1);
    const uint16_t port = ntohs(user.Address().sin_port);
    const Bytes field(message + 26, message + 42);
    const Bytes expected = {2, 0, uint8_t(port >> 8), uint8_t(port), 127, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(field, expected);
    // The bytes on either side of the field, at offsets 25 and 42, are left as they were.
    EXPECT_EQ(message[25], 0xAB);
    EXPECT_EQ(message[42], 0xAB);
    EXPECT_TRUE(HasLogLine("Consoled_ConfigListMessage: Console eval observed\n"));
    NetworkAddress back{};
    Consoled_ReadListMessageAddress(message, &back);
    EXPECT_TRUE(Network_IsSameAddress(&back, &user.NetAddress()));
    Console_ClearConsoleEval();
    EXPECT_EQ(Consoled_IsEvalProgress(), 0);
}

TEST_F(ConsoledTest, NoPasswordReachesTheLog) {
    StartConsole();
    ConsoleUser user;
    // Covers a refused login, a good login, an sv rcon argument, a quoted lo argument and a player
    // password. The password must appear in no log line, in any of these forms.
    Say(user, "/TRELVUxx");
    Say(user, "/TRELVU");
    Say(user, "/sv rcon TRELVU");
    Say(user, "/lo rconpass(\"s3cretword\")");
    Say(user, "/lo ClientConfig_SetPlayerPassword pl4yerpw");
    EXPECT_TRUE(HasLogLine("Consoled: 'sv rcon *****' run from " + user.AddressText() + "\n"));
    EXPECT_TRUE(HasLogLine("Consoled: 'lo rconpass(*****)' run from " + user.AddressText() + "\n"));
    for (const std::string& line : QueryLogLines()) {
        EXPECT_EQ(line.find("TRELVU"), std::string::npos) << line;
        EXPECT_EQ(line.find("s3cretword"), std::string::npos) << line;
        EXPECT_EQ(line.find("pl4yerpw"), std::string::npos) << line;
    }
}

// Masking matches the keyword as a whole word, whatever its case. It replaces everything after the
// keyword with one run of asterisks, and a call form keeps its parentheses around the mask. A
// keyword with no argument, a longer word such as rconx or myrcon, or rcon used as an argument of
// another command is left unchanged.
TEST(ConsoledMaskTest, SecretArgumentsAreMasked) {
    const struct {
        const char* zLine;
        const char* zShown;
    } cases[] = {
        {"sv rcon TRELVU", "sv rcon *****"},
        {"sv RCON  TRELVU more", "sv RCON *****"},
        {"lo rconpass(\"x\")", "lo rconpass(*****)"},
        {"lo ServerConfig_SetRConPass x", "lo ServerConfig_SetRConPass *****"},
        {"lo svpassword abc", "lo svpassword *****"},
        {"lo ServerConfig_SetPassword(abc)", "lo ServerConfig_SetPassword(*****)"},
        {"lo ClientConfig_SetPlayerPassword abc", "lo ClientConfig_SetPlayerPassword *****"},
        {"rcon", "rcon"},
        {"sv rconx 3", "sv rconx 3"},
        {"sv kick 3", "sv kick 3"},
        {"lo svname rcon", "lo svname rcon"},
        {"lo svname myrcon pw", "lo svname myrcon pw"},
    };
    for (const auto& c : cases) {
        char out[64];
        Query_MaskSecrets(c.zLine, out, sizeof out);
        EXPECT_STREQ(out, c.zShown) << c.zLine;
    }
    char small[4];
    // A 4-byte buffer holds 3 characters and the terminator, so the line is cut to "sv " before
    // the mask.
    Query_MaskSecrets("sv rcon TRELVU", small, sizeof small);
    EXPECT_STREQ(small, "sv ");
}

TEST_F(ConsoledTest, TheServerWarnsAtStartWhileThePasswordIsTheDefault) {
    const std::string warning = "Warning: rconpass is the default password; set your own in networkconfig.cfg\n";
    testing::internal::CaptureStderr();
    // While the password is the built-in default, starting the listener writes the warning both to
    // stderr and to the query log.
    NetManager_StartConsoleListener();
    EXPECT_NE(testing::internal::GetCapturedStderr().find(warning), std::string::npos);
    EXPECT_TRUE(HasLogLine(warning));
    // The first console is deleted and the log cleared before the second start, so the absence
    // checks below see only the second start's lines.
    QTask_Delete(&Consoled_GetConsoled()->tQTask);
    QueryLogLines().clear();
    std::snprintf(ServerConfig_tServerConfig.zRConPass, sizeof ServerConfig_tServerConfig.zRConPass, "%s", "mine");
    testing::internal::CaptureStderr();
    NetManager_StartConsoleListener();
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("Warning: rconpass"), std::string::npos);
    EXPECT_FALSE(LogContains("Warning: rconpass"));
    EXPECT_TRUE(HasLogLine("Consoled created\n"));
}

}  // namespace

namespace {

using vaq2test::Bytes;

class TextListTest : public QueryServerTest {
protected:
    void SetUp() override {
        // Local network ID 0 makes the server itself the sender, which the LIST header records at
        // offset 8.
        QueryServerTest::SetUp();
        Consoled_Open();
        NetManager_SetLocalNetworkID(0);
    }
    void TearDown() override {
        // Resets the remote evaluation target, so replies from one test are not routed to a peer
        // of the next.
        NetworkCommand_SetRemoteEvalNetworkID(-1);
        while (ConsoledQTask* c = Consoled_GetConsoled()) QTask_Delete(&c->tQTask);
        Consoled_Close();
        QueryServerTest::TearDown();
    }
    // The LIST messages that reached the peer.
    std::vector<Bytes> Lists(const vaq2test::RawPeer& peer) {
        // Waits up to 200 ms. It keeps guaranteed packets with an 8-byte prefix before a message
        // of at least the 48-byte header, whose first word is the LIST code.
        std::vector<Bytes> lists;
        for (const vaq2test::PeerPacket& p : peer.ReceiveAll(200)) {
            if (p.nKind != NETWORKPACKET_TYPE_GUARANTEED || p.payload.size() < 8 + 48) continue;
            Bytes message(p.payload.begin() + 8, p.payload.end());
            if (vaq2test::LE32(message.data()) == uint32_t(NetManager_Code("LIST"))) lists.push_back(message);
        }
        return lists;
    }
    static std::string Text(const Bytes& list, int32_t entry) {
        // Entry i starts at 48 + 48 * i, and its text starts 8 bytes in. Entry 1's text is
        // therefore at offset 104.
        return std::string(reinterpret_cast<const char*>(list.data() + 48 + 48 * entry + 8));
    }
    static int32_t Number(const Bytes& list, int32_t entry) {
        // The entry's number is its first little-endian 32-bit word.
        return int32_t(vaq2test::LE32(list.data() + 48 + 48 * entry));
    }
};

TEST_F(TextListTest, FingerSendsTwoEntriesPerClientToTheRequester) {
    vaq2test::RawPeer peer;
    // The peer is registered as network ID 1, and the evaluation target is set to the same ID
    // below, so the reply goes to this peer.
    ASSERT_EQ(Network_AddIDItem(1, &peer.NetAddress()), 1);
    NetworkClient* p1 = AddPlayer(1, "Alpha");
    p1->isSuperUser = 1;
    p1->tStats.nBandwidth = 300;
    p1->tStats.nPing = 42;
    AddPlayer(2, "Bravo");
    AddPlayer(3, "Charlie");
    NetworkCommand_SetRemoteEvalNetworkID(1);
    CallTrace_SetReader(RecordStandIn);
    NetworkCommand_SetCallObserver(RecordStandIn);
    StandInCalls().clear();
    Script_ParseLineInt32("finger()");
    NetworkCommand_SetRemoteEvalNetworkID(-1);
    CallTrace_SetReader(nullptr);
    NetworkCommand_SetCallObserver(nullptr);
    // The call observer records the evaluation response, with the "Player status" title, among the
    // traced calls.
    EXPECT_NE(std::find(StandInCalls().begin(), StandInCalls().end(), "NetworkCommand_SetEvalResponse Player status"),
              StandInCalls().end());
    const auto lists = Lists(peer);
    ASSERT_EQ(lists.size(), 1u);
    const Bytes& list = lists[0];
    EXPECT_EQ(vaq2test::LE32(list.data() + 8), 0u);  // from the server
    EXPECT_EQ(vaq2test::LE32(list.data() + 12), 2u);  // a text list
    EXPECT_EQ(list[24], 0);  // no console evaluation
    // Three clients with two entries each give a count of 6 at offset 44 and a message of 48 + 6 *
    // 48 = 336 bytes.
    ASSERT_EQ(vaq2test::LE32(list.data() + 44), 6u);
    ASSERT_EQ(list.size(), 48u + 6 * 48);
    const int32_t numbers[] = {1, 1, 2, 2, 3, 3};
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(Number(list, i), numbers[i]) << i;
    // Each client's first entry starts with '*' for a super user or a space otherwise, then the
    // name. The bandwidth appears as "-b300".
    EXPECT_EQ(Text(list, 0).rfind("*Alpha-drec", 0), 0u) << Text(list, 0);
    EXPECT_NE(Text(list, 0).find("-b300"), std::string::npos) << Text(list, 0);
    // The second entry is two spaces, the address and port, the ping padded to three digits, and
    // "-0m".
    EXPECT_EQ(Text(list, 1), "  127.0.0.1:" + std::to_string(peer.Port()) + "-042-0m");
    EXPECT_EQ(Text(list, 2).rfind(" Bravo-drec", 0), 0u) << Text(list, 2);
    EXPECT_EQ(Text(list, 4).rfind(" Charlie-drec", 0), 0u) << Text(list, 4);
}

TEST_F(TextListTest, ListsTheBannedAddressesAndCarriesTheConsole) {
    vaq2test::RawPeer peer;
    ASSERT_EQ(Network_AddIDItem(1, &peer.NetAddress()), 1);
    AddPlayer(1, "Alpha");
    const uint8_t a[4] = {10, 0, 0, 7}, b[4] = {192, 168, 1, 2};
    Network_AddToBannedList(a);
    Network_AddToBannedList(b);
    // Asked on behalf of a console user: the list carries its address.
    const ConsoledParams params{CONSOLED_CHECK_INTERVAL, CONSOLED_IDLE_TIMEOUT};
    Consoled_New(ptNetManager_, &params);
    const NetworkAddress console = vaq2test::ToNetwork(querytest::Loopback(4321));
    Console_SetRemoteConsoleEval(&console);
    NetworkCommand_SetRemoteEvalNetworkID(1);
    Script_ParseLineInt32("listban()");
    NetworkCommand_SetRemoteEvalNetworkID(-1);
    Console_ClearConsoleEval();
    const auto lists = Lists(peer);
    ASSERT_EQ(lists.size(), 1u);
    ASSERT_EQ(vaq2test::LE32(lists[0].data() + 44), 2u);
    // Banned entries are numbered from 0 in the order they were added, and each text is the dotted
    // address.
    EXPECT_EQ(Number(lists[0], 0), 0);
    EXPECT_EQ(Text(lists[0], 0), "10.0.0.7");
    EXPECT_EQ(Number(lists[0], 1), 1);
    EXPECT_EQ(Text(lists[0], 1), "192.168.1.2");
    EXPECT_EQ(lists[0][24], 1);
    NetworkAddress back{};
    Consoled_ReadListMessageAddress(lists[0].data(), &back);
    EXPECT_TRUE(Network_IsSameAddress(&back, &console));
    // Frees the banned list, so it does not carry into later tests.
    Network_FreeBannedList();
}

}  // namespace

namespace {

TEST_F(TextListTest, ShowVotesListsEachPlayersVotes) {
    vaq2test::RawPeer peer;
    // The peer is network ID 2, the same ID the evaluation target uses below.
    ASSERT_EQ(Network_AddIDItem(2, &peer.NetAddress()), 1);
    NetworkClient* a = AddPlayer(1, "Alpha");
    a->nMapVote = 4;
    a->nKickVote = -1;
    NetworkClient* b = AddPlayer(2, "Bravo");
    b->nMapVote = -1;
    b->nKickVote = 1;
    NetworkCommand_SetRemoteEvalNetworkID(2);
    Script_ParseLineInt32("showvotes()");
    NetworkCommand_SetRemoteEvalNetworkID(-1);
    const auto lists = Lists(peer);
    ASSERT_EQ(lists.size(), 1u);
    ASSERT_EQ(vaq2test::LE32(lists[0].data() + 44), 2u);
    EXPECT_EQ(Number(lists[0], 0), 1);
    // Each entry is the client ID with the text "[name][map vote][kick vote]", with the stored
    // values printed as they are, -1 included.
    EXPECT_EQ(Text(lists[0], 0), "[Alpha][4][-1]");
    EXPECT_EQ(Number(lists[0], 1), 2);
    EXPECT_EQ(Text(lists[0], 1), "[Bravo][-1][1]");
}

}  // namespace
