// The GameSpy and All-Seeing Eye responders, asked over loopback.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "foundation/pc_appcontext.h"
#include "query_fixture.h"
#include "multiplayer/raw_peer.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// "\k\v\k\v..." as pairs; a trailing key without value gets an empty one.
Pairs ParsePairs(const std::string& text) {
    // Splits at each backslash: for example \final\\queryid\1.1 gives the fields final, empty,
    // queryid, 1.1 and so the pairs (final, "") and (queryid, 1.1).
    Pairs pairs;
    std::vector<std::string> fields;
    size_t at = 0;
    // Empty text, or text not opening with a backslash, yields no pairs.
    if (text.empty() || text[0] != '\\') return pairs;
    while (at < text.size()) {
        // Searching from at + 1 skips the backslash that opened the current field; two backslashes
        // in a row give an empty field.
        const size_t next = text.find('\\', at + 1);
        fields.push_back(text.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1));
        if (next == std::string::npos) break;
        at = next;
    }
    // Fields are taken two at a time, key then value, so an odd count leaves the last key with an
    // empty value.
    for (size_t i = 0; i < fields.size(); i += 2) pairs.emplace_back(fields[i], i + 1 < fields.size() ? fields[i + 1] : "");
    return pairs;
}

// Keeps order and duplicates, so tests can compare the exact key sequence.
std::vector<std::string> Keys(const Pairs& pairs) {
    std::vector<std::string> keys;
    for (const auto& p : pairs) keys.push_back(p.first);
    return keys;
}

// Returns the first match; the text <missing> marks an absent key, so a real value spelled that
// way would read as absent.
std::string Value(const Pairs& pairs, const std::string& key) {
    for (const auto& p : pairs)
        if (p.first == key) return p.second;
    return "<missing>";
}

bool Has(const Pairs& pairs, const std::string& key) { return Value(pairs, key) != "<missing>"; }

// The pairs of a whole reply, without the framing keys.
Pairs Body(const std::vector<std::string>& datagrams) {
    // Gathers the pairs of every datagram in arrival order, so a reply split over several
    // datagrams compares as one list.
    Pairs all;
    for (const std::string& d : datagrams)
        for (auto& p : ParsePairs(d))
            if (p.first != "final" && p.first != "queryid") all.push_back(p);
    return all;
}

// Order matters because tests compare key lists with EXPECT_EQ; bwidth and maxout are in this list
// and in kRulesKeys.
const std::vector<std::string> kInfoKeys = {"hostname", "hostport", "mapname",  "gametype", "numplayers", "maxplayers",
                                            "gamemode", "bwidth",   "maxout",   "uptime",   "timeleft",   "mapstat"};
const std::vector<std::string> kRulesKeys = {"timelimit", "autobalance", "teamdamage", "sniper",  "bombrepos", "specmode",
                                             "pingmax",   "plossmax",    "bwidth",     "maxout", "dedicated", "password"};

// The query counter starts at 1 for a new responder; after the dot comes the datagram's number
// within the reply.
TEST_F(QueryServerTest, BasicQueryAnswersTheGameNameVersionAndLocationInOneFinalDatagram) {
    StartGameSpy();
    const auto reply = Ask("\\basic\\");
    ASSERT_EQ(reply.size(), 1u);
    EXPECT_EQ(reply[0], "\\gamename\\dorozidozo2d\\gamever\\1.2\\location\\0\\final\\\\queryid\\1.1");
    // The next query is number 2.
    const auto second = Ask("\\basic\\");
    ASSERT_EQ(second.size(), 1u);
    EXPECT_NE(second[0].find("\\queryid\\2.1"), std::string::npos);
}

TEST_F(QueryServerTest, EachQueryKindAnswersItsKeysInOrder) {
    StartGameSpy();
    // With no players added, the players kind answers only the two team names and two team scores.
    std::vector<std::string> players = {"team_t0", "team_t1", "score_t0", "score_t1"};
    // A status answer is basic, info, rules and players in that order, so bwidth and maxout appear
    // twice.
    std::vector<std::string> all = {"gamename", "gamever", "location"};
    all.insert(all.end(), kInfoKeys.begin(), kInfoKeys.end());
    all.insert(all.end(), kRulesKeys.begin(), kRulesKeys.end());
    all.insert(all.end(), players.begin(), players.end());
    // Each case lists the body keys the reply must hold, in order; in the sixth case the repeated
    // rules kind is answered only once.
    const struct {
        const char* zQuery;
        std::vector<std::string> keys;
    } cases[] = {
        {"\\info\\", kInfoKeys},
        {"\\rules\\", kRulesKeys},
        {"\\players\\", players},
        {"\\status\\", all},
        {"\\echo\\abc\\", {"echo"}},
        // Several per datagram, in the order asked, each kind once.
        {"\\rules\\\\basic\\\\rules\\", {"timelimit", "autobalance", "teamdamage", "sniper", "bombrepos", "specmode",
                                           "pingmax", "plossmax", "bwidth", "maxout", "dedicated", "password", "gamename",
                                           "gamever", "location"}},
        {"\\echo\\x\\basic\\", {"echo", "gamename", "gamever", "location"}},
        {"\\basic\\echo\\", {"gamename", "gamever", "location", "echo"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zQuery);
        const auto reply = Ask(c.zQuery);
        ASSERT_FALSE(reply.empty());
        EXPECT_EQ(Keys(Body(reply)), c.keys);
    }
    // The echo value comes back as sent, space included.
    EXPECT_EQ(Value(Body(Ask("\\echo\\hello world\\")), "echo"), "hello world");
}

TEST_F(QueryServerTest, IgnoredDatagramsGetNoAnswer) {
    StartGameSpy();
    // No leading backslash, only backslashes, an unknown kind, an uppercase kind, secure, and a
    // kind with extra letters: none of these is answered.
    for (const char* q : {";status", ";\\status\\", "\\", "\\\\\\", "\\unknown\\", "\\STATUS\\", "\\secure\\abcdef",
                          "\\statusx\\"}) {
        SCOPED_TRACE(q);
        EXPECT_TRUE(Ask(q).empty());
    }
    // Nothing answered, so nothing counted: the next answer is query 1.
    const auto reply = Ask("\\basic\\");
    ASSERT_EQ(reply.size(), 1u);
    EXPECT_NE(reply[0].find("\\queryid\\1.1"), std::string::npos);
}

// The players are added after the responder starts, yet numplayers counts them, so counts are read
// when a query is answered.
TEST_F(QueryServerTest, InfoAndRulesValuesComeFromSettingsAndConfiguration) {
    ServerSettings* s = NetManager_GetActiveSettngs();
    // The backslash is dropped from hostname, giving MyServer.
    std::snprintf(s->zName, sizeof s->zName, "%s", "My\\Server");
    s->nMaxPlayers = 16;
    // 1259999 ms is 20 min 59.999 s; the answer of 20 shows the minutes are rounded down.
    s->nMapTimeLimit = 20 * 60000 + 59999;
    s->isAutoBalance = 1;
    s->isSniperRifles = 1;
    // Answered as 2, not as the raw 150.
    s->nBombRepositionTime = 150;
    s->nSpecMode = 2;
    // Sent in tenths: 155 becomes 15.5.
    ServerConfig_tServerConfig.nPlossMax = 155;
    // Only whether a password is set is reported, as 1; the password text itself is not.
    std::snprintf(ServerConfig_tServerConfig.zSvPassword, 64, "%s", "secret");
    StartGameSpy();
    AddPlayer(1, "one");
    AddPlayer(2, "two");
    // Two kinds in one datagram, so one body holds both key sets.
    const Pairs info = Body(Ask("\\info\\\\rules\\"));
    EXPECT_EQ(Value(info, "hostname"), "MyServer");
    EXPECT_EQ(Value(info, "hostport"), std::to_string(nGamePort_));
    EXPECT_EQ(Value(info, "mapname"), "?No map name");
    EXPECT_EQ(Value(info, "gametype"), "Team match");
    EXPECT_EQ(Value(info, "numplayers"), "2");
    EXPECT_EQ(Value(info, "maxplayers"), "16");
    EXPECT_EQ(Value(info, "gamemode"), "openplaying");
    // Matches the 400 the fixture sets as client bandwidth.
    EXPECT_EQ(Value(info, "bwidth"), "400");
    EXPECT_EQ(Value(info, "maxout"), "0.0");
    EXPECT_EQ(Value(info, "uptime"), "0");
    EXPECT_EQ(Value(info, "timelimit"), "20");
    EXPECT_EQ(Value(info, "autobalance"), "1");
    EXPECT_EQ(Value(info, "teamdamage"), "0");
    EXPECT_EQ(Value(info, "sniper"), "1");
    EXPECT_EQ(Value(info, "bombrepos"), "2");
    EXPECT_EQ(Value(info, "specmode"), "2");
    EXPECT_EQ(Value(info, "pingmax"), "400");
    EXPECT_EQ(Value(info, "plossmax"), "15.5");
    EXPECT_EQ(Value(info, "password"), "1");
}

// Keys go by network id, 3 and 9, not by join order, and each player's five keys come before the
// team keys.
TEST_F(QueryServerTest, PlayersAreReportedByNetworkIdWithBackslashesReplaced) {
    StartGameSpy();
    NetworkClient* ab = AddPlayer(3, "a\\b", 1, 7, 2, 45);
    AddPlayer(9, "zed", -1, 0, 0, 120);
    const Pairs players = Body(Ask("\\players\\"));
    EXPECT_EQ(Keys(players), (std::vector<std::string>{"player_3", "frags_3", "deaths_3", "ping_3", "team_3", "player_9",
                                                       "frags_9", "deaths_9", "ping_9", "team_9", "team_t0", "team_t1",
                                                       "score_t0", "score_t1"}));
    EXPECT_EQ(Value(players, "score_t0"), "-1");  // no team manager yet
    EXPECT_EQ(Value(players, "team_t0"), "VAQ");
    EXPECT_EQ(Value(players, "team_t1"), "CON");
    EXPECT_EQ(Value(players, "player_3"), "a.b");
    EXPECT_EQ(Value(players, "frags_3"), "7");
    EXPECT_EQ(Value(players, "deaths_3"), "2");
    EXPECT_EQ(Value(players, "ping_3"), "45");
    EXPECT_EQ(Value(players, "team_3"), "1");
    EXPECT_EQ(Value(players, "team_9"), "-1");
    // The client's stored name already holds the dot, so the replacement happens when the client
    // is made.
    EXPECT_STREQ(ab->zName, "a.b");
    // A name that fills its field without an end is not sent.
    NetworkClient* bad = AddPlayer(4, "x");
    // Filling every byte leaves no terminator; such a name is answered as ?BAD NAME.
    std::memset(bad->zName, 'n', sizeof bad->zName);
    EXPECT_EQ(Value(Body(Ask("\\players\\")), "player_4"), "?BAD NAME");
}

// The checks read player 1's keys: up to 14 players all are sent, from 15 frags and deaths are
// left out, from 23 ping and team go too, and names are always sent; the cases sit on both sides
// of each step.
TEST_F(QueryServerTest, PlayerKeysShrinkAsTheServerFills) {
    StartGameSpy();
    const struct {
        int32_t nPlayers;
        bool hasFrags;
        bool hasPing;
    } cases[] = {{14, true, true}, {15, false, true}, {22, false, true}, {23, false, false}};
    int32_t added = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nPlayers);
        // Players accumulate across cases, so each case adds only the ones still missing.
        while (added < c.nPlayers) {
            ++added;
            AddPlayer(added, ("p" + std::to_string(added)).c_str());
        }
        const Pairs players = Body(Ask("\\players\\"));
        EXPECT_EQ(Value(players, "player_1"), "p1");
        EXPECT_EQ(Value(players, "player_" + std::to_string(c.nPlayers)), "p" + std::to_string(c.nPlayers));
        EXPECT_EQ(Has(players, "frags_1"), c.hasFrags);
        EXPECT_EQ(Has(players, "deaths_1"), c.hasFrags);
        EXPECT_EQ(Has(players, "ping_1"), c.hasPing);
        EXPECT_EQ(Has(players, "team_1"), c.hasPing);
    }
}

// Twenty 63-character names make the status answer too long for one datagram.
TEST_F(QueryServerTest, LongRepliesAreCutAtPairBoundsIntoNumberedDatagrams) {
    StartGameSpy();
    std::vector<std::string> names;
    for (int32_t i = 1; i <= 20; ++i) {
        // For i = 1 this is 61 copies of b plus 01, for i = 20 61 copies of u plus 20, so every
        // name is 63 characters and distinct.
        names.push_back(std::string(61, static_cast<char>('a' + i)) + (i < 10 ? "0" : "") + std::to_string(i));
        AddPlayer(i, names.back().c_str(), i % 2, i, i, i);
    }
    ASSERT_EQ(names[0].size(), 63u);
    const auto reply = Ask("\\status\\");
    ASSERT_GE(reply.size(), 2u);
    for (size_t i = 0; i < reply.size(); ++i) {
        SCOPED_TRACE(i);
        const std::string& d = reply[i];
        // Each datagram stays within 1400 bytes.
        EXPECT_LE(d.size(), 1400u);
        const Pairs pairs = ParsePairs(d);
        ASSERT_GE(pairs.size(), 2u);
        EXPECT_EQ(pairs.back().first, "queryid");
        // Datagrams are numbered 1.1, 1.2 and on, and only the last carries final, just before
        // queryid.
        EXPECT_EQ(pairs.back().second, "1." + std::to_string(i + 1));
        const bool isLast = i + 1 == reply.size();
        EXPECT_EQ(pairs[pairs.size() - 2].first == "final", isLast);
    }
    // Nothing lost or cut in two.
    const Pairs body = Body(reply);
    // Every name and team reads back whole, so no pair was split between datagrams.
    for (int32_t i = 1; i <= 20; ++i) {
        EXPECT_EQ(Value(body, "player_" + std::to_string(i)), names[static_cast<size_t>(i - 1)]);
        EXPECT_EQ(Value(body, "team_" + std::to_string(i)), std::to_string(i % 2));
    }
    // These are the values under the default configuration the fixture sets.
    EXPECT_EQ(Value(body, "mapstat"), "NO DATA");
    EXPECT_EQ(Value(body, "password"), "0");
}

// A hundred status queries from one socket at once; each reply's last datagram carries final, so
// counting finals counts replies, and at least 88 must be counted as refused.
TEST_F(QueryServerTest, OneAddressGetsAtMostTwelveAnswersInASecond) {
    StartGameSpy();
    for (int i = 0; i < 100; ++i) querytest::SendText(nAsker_, nGamePort_, "\\status\\");
    Serve(50);
    int finals = 0;
    for (const std::string& d : querytest::ReceiveAll(nAsker_, 50))
        if (d.find("\\final\\") != std::string::npos) ++finals;
    EXPECT_GE(finals, NETWORK_LIMITER_BURST);
    EXPECT_LE(finals, 12);
    EXPECT_GE(qr_get_counters().nRefused, 100 - 12);
}

// Public with a master: one heartbeat on start and one statechanged 2 message on delete; private,
// or public without a master address: neither.
TEST_F(QueryServerTest, APublicServerSendsHeartbeatsOnlyToItsMaster) {
    const int master = querytest::OpenLoopback();
    ASSERT_GE(master, 0);
    const std::string masterText = "127.0.0.1:" + std::to_string(querytest::PortOf(master));
    const std::string heartbeat = "\\heartbeat\\" + std::to_string(nGamePort_) + "\\gamename\\dorozidozo2d";
    const struct {
        int32_t isPublic;
        bool hasMaster;
        size_t nExpected;
    } cases[] = {{1, true, 1}, {0, true, 0}, {1, false, 0}};
    for (const auto& c : cases) {
        // The trace values are 11, 1 and 10 for the three cases.
        SCOPED_TRACE(c.isPublic * 10 + c.hasMaster);
        std::snprintf(ServerConfig_tServerConfig.zGsMaster, sizeof ServerConfig_tServerConfig.zGsMaster, "%s",
                      c.hasMaster ? masterText.c_str() : "");
        StartGameSpy(c.isPublic);
        Serve(20);
        const auto got = querytest::ReceiveAll(master, 30);
        ASSERT_EQ(got.size(), c.nExpected);
        if (c.nExpected) {
            EXPECT_EQ(got[0], heartbeat);
        }
        // The next runs within the interval send nothing more.
        Serve(20);
        EXPECT_TRUE(querytest::ReceiveAll(master, 10).empty());
        // Going away is told to a master that has had a heartbeat.
        QTask_Delete(ptGameSpy_);
        ptGameSpy_ = nullptr;
        const auto bye = querytest::ReceiveAll(master, 30);
        ASSERT_EQ(bye.size(), c.nExpected);
        if (c.nExpected) {
            EXPECT_EQ(bye[0], heartbeat + "\\statechanged\\2");
        }
    }
    close(master);
}

// The lambda given to qr_set_clock captures nothing, so the time it returns is kept in this
// global.
int32_t g_heartbeatClock = 0;

TEST_F(QueryServerTest, HeartbeatsRepeatEveryFiveMinutesAcrossTheClockWrap) {
    const int master = querytest::OpenLoopback();
    ASSERT_GE(master, 0);
    std::snprintf(ServerConfig_tServerConfig.zGsMaster, sizeof ServerConfig_tServerConfig.zGsMaster, "127.0.0.1:%d",
                  querytest::PortOf(master));
    // Starts 400000 ms below the largest int32_t; after the first 300000 ms of steps, the 150000
    // ms step wraps the clock negative.
    g_heartbeatClock = 0x7fffffff - 400000;
    qr_set_clock([] { return g_heartbeatClock; });
    StartGameSpy(1);
    const struct {
        int32_t nAdvance;  // ms since the previous step
        size_t nHeartbeats;
    } steps[] = {{0, 1}, {299999, 0}, {1, 1}, {150000, 0}, {149999, 0}, {1, 1}, {300000, 1}, {10, 0}};
    for (const auto& step : steps) {
        // Added as unsigned so the wrap is defined instead of a signed overflow.
        g_heartbeatClock = static_cast<int32_t>(static_cast<uint32_t>(g_heartbeatClock) + static_cast<uint32_t>(step.nAdvance));
        SCOPED_TRACE(g_heartbeatClock);
        // Only the responder's run event, with no network pass, so the injected clock alone
        // decides.
        QTask_TriggerQTaskEventNoContext(ptGameSpy_, QTASK_EVENT_RUN);
        EXPECT_EQ(querytest::ReceiveAll(master, 20).size(), step.nHeartbeats);
    }
    // TearDown also clears the clock when an ASSERT ends the test early.
    qr_set_clock(nullptr);
    close(master);
}

TEST_F(QueryServerTest, AFailedStartStillLeavesTheTaskAndAnswersNothing) {
    // Socket -1, the game port, public mode, in the order StartGameSpy uses.
    const GameSpyParams p{-1, nGamePort_, 1};
    ptGameSpy_ = GameSpy_New(ptNetManager_, &p);
    ASSERT_NE(ptGameSpy_, nullptr);
    // The failure is logged, yet the link is still reported and the task exists.
    EXPECT_TRUE(HasLogLine("Error starting Q&R SDK\n"));
    EXPECT_TRUE(HasLogLine("Gamespy (public mode) link created\n"));
    EXPECT_TRUE(Ask("\\status\\").empty());
    // Nothing reached the responder, so its datagram counter stays at 0.
    EXPECT_EQ(qr_get_counters().nDatagrams, 0);
    QTask_Delete(ptGameSpy_);
    ptGameSpy_ = nullptr;
    EXPECT_TRUE(HasLogLine("Gamespy was shut down\n"));
}

// ---- All-Seeing Eye ----

struct EyeReply {
    // The nine status strings, in the order they arrive.
    std::vector<std::string> status;  // game name to maximum players
    Pairs rules;
    struct Player {
        // Bit n set means the n-th of six fields is present.
        int flags;
        std::vector<std::string> fields;
    };
    std::vector<Player> players;
    // True only when the datagram was read to its end in this layout.
    bool isWellFormed = false;
};

// The datagram opens with EYE1; each string has a length byte that counts itself, so length 6 then
// alpha reads alpha and moves six bytes on.
EyeReply ParseEye(const std::string& d) {
    EyeReply r;
    if (d.compare(0, 4, "EYE1") != 0) return r;
    size_t at = 4;
    const auto next = [&](std::string* out) {
        if (at >= d.size()) return false;
        const size_t length = static_cast<uint8_t>(d[at]);
        // Zero is refused because it would not move forward, and a length past the end is refused
        // too.
        if (length < 1 || at + length > d.size()) return false;
        *out = d.substr(at + 1, length - 1);
        at += length;
        return true;
    };
    std::string s;
    for (int i = 0; i < 9; ++i) {
        if (!next(&s)) return r;
        r.status.push_back(s);
    }
    for (;;) {
        std::string key, value;
        if (!next(&key)) return r;
        // A length byte of 1 gives an empty key, which ends the rules.
        if (key.empty()) break;
        if (!next(&value)) return r;
        r.rules.emplace_back(key, value);
    }
    while (at < d.size()) {
        EyeReply::Player p;
        // Each player opens with a flags byte; one string follows for each set bit among the low
        // six.
        p.flags = static_cast<uint8_t>(d[at++]);
        for (int bit = 0; bit < 6; ++bit) {
            if (!(p.flags & (1 << bit))) continue;
            if (!next(&s)) return r;
            p.fields.push_back(s);
        }
        r.players.push_back(p);
    }
    r.isWellFormed = true;
    return r;
}

TEST_F(QueryServerTest, EyeReplyCarriesStatusRulesAndPlayers) {
    ServerSettings* s = NetManager_GetActiveSettngs();
    std::snprintf(s->zName, sizeof s->zName, "%s", "Eye server");
    std::snprintf(s->zVersion, sizeof s->zVersion, "%s", "1.2");
    s->nMaxPlayers = 12;
    s->nMapTimeLimit = 900000;
    s->isTeamDamage = 1;
    ASSERT_NE(StartASE(), nullptr);
    // The address and the port the ASE socket holds.
    EXPECT_TRUE(HasLogLine("ASE link created at [127.0.0.1:" + std::to_string(nGamePort_ + ASEQUERY_PORT_OFFSET) +
                           "]\n"));
    // Frags 12345 and ping 54321 come back as 1234 and 5432, cut to four characters, while -3 and
    // 80 are short enough to stay.
    AddPlayer(1, "alpha", 0, 12345, 1, 54321);
    AddPlayer(2, "be\\ta", 1, -3, 0, 80);
    AddPlayer(3, "watcher", -1);
    AddPlayer(4, "odd", 7);
    const auto reply = AskASE();
    ASSERT_EQ(reply.size(), 1u);
    const EyeReply eye = ParseEye(reply[0]);
    ASSERT_TRUE(eye.isWellFormed);
    // Game name, game port (not the ASE port), server name, game type, map, version, a 0, player
    // count (all four clients, the watcher included) and maximum.
    EXPECT_EQ(eye.status, (std::vector<std::string>{"dorozidozo2d", std::to_string(nGamePort_), "Eye server", "teams",
                                                     "?No map name", "1.2", "0", "4", "12"}));
    // Unlike GameSpy's minutes, maptime is sent in milliseconds.
    EXPECT_EQ(eye.rules, (Pairs{{"maptime", "900000"}, {"autobalance", "0"}, {"dedicated", "0"}, {"teamdamage", "1"}}));
    ASSERT_EQ(eye.players.size(), 4u);
    // 27 has bits 0, 1, 3 and 4 set, so each player carries four fields.
    for (const auto& p : eye.players) EXPECT_EQ(p.flags, 27);
    EXPECT_EQ(eye.players[0].fields, (std::vector<std::string>{"alpha", "VAQ", "1234", "5432"}));
    EXPECT_EQ(eye.players[1].fields, (std::vector<std::string>{"be.ta", "CON", "-3", "80"}));
    EXPECT_EQ(eye.players[2].fields[1], "NONE");
    EXPECT_EQ(eye.players[3].fields[1], "???");
    // Only "s" is a query.
    EXPECT_TRUE(AskASE("x").empty());
}

// Thirty ASE queries from one address use up its budget: between NETWORK_LIMITER_BURST and 12 are
// answered, and a GameSpy query right after gets nothing.
TEST_F(QueryServerTest, EyeAndGameSpyShareTheLimiter) {
    ASSERT_NE(StartASE(), nullptr);
    StartGameSpy();
    for (int i = 0; i < 30; ++i) querytest::SendText(nAsker_, static_cast<uint16_t>(nGamePort_ + ASEQUERY_PORT_OFFSET), "s");
    Serve(40);
    const size_t eyes = querytest::ReceiveAll(nAsker_, 50).size();
    EXPECT_GE(eyes, static_cast<size_t>(NETWORK_LIMITER_BURST));
    EXPECT_LE(eyes, 12u);
    // The same address has no budget left for GameSpy either.
    EXPECT_TRUE(Ask("\\basic\\").empty());
}

// A bind failure leaves the task present but inactive, with no ASE socket, and logs the bind error
// as the last line.
TEST_F(QueryServerTest, AFailedEyeStartLeavesTheTaskInactive) {
    // Its port is taken.
    const int taken = querytest::OpenLoopback(static_cast<uint16_t>(nGamePort_ + ASEQUERY_PORT_OFFSET));
    if (taken < 0) GTEST_SKIP() << "port beside the game port is in use";
    const ASEParams p{nGameSocket_, nGamePort_};
    ptASE_ = ASE_New(ptNetManager_, &p);
    EXPECT_EQ(reinterpret_cast<ASEQTask*>(ptASE_)->isActive, 0);
    EXPECT_EQ(ASEQuery_getsocket(), -1);
    ASSERT_FALSE(QueryLogLines().empty());
    // rfind at position 0 tests the prefix; the system's error text follows it.
    EXPECT_EQ(QueryLogLines().back().rfind("ASE: Error initializing: 'bind: ", 0), 0u) << QueryLogLines().back();
    Serve(10);  // the run event does not touch the layer
    EXPECT_EQ(ASEQuery_getsocket(), -1);
    QTask_Delete(ptASE_);
    ptASE_ = nullptr;
    close(taken);
    // No socket at all.
    const ASEParams none{-1, nGamePort_};
    // Without a game socket the task is inactive as well.
    ptASE_ = ASE_New(ptNetManager_, &none);
    EXPECT_EQ(reinterpret_cast<ASEQTask*>(ptASE_)->isActive, 0);
}

// GameSpy's numplayers counts the joined client plus the loading host, 2; the ASE count holds only
// the joined one, 1.
TEST_F(QueryServerTest, GameSpyCountsLoadingHostsAndTheEyeOnlyJoinedPlayers) {
    ASSERT_NE(StartASE(), nullptr);
    StartGameSpy();
    AddPlayer(1, "joined");
    // A host that asked for the server's info is loading the map.
    NetManager_SetStartGameStatus(1);
    vaq2test::RawPeer loader;
    ASSERT_TRUE(loader.IsOpen());
    loader.SendTo(vaq2test::Loopback(nGamePort_), vaq2test::MakePacket(5, 0, 0, {}));
    Serve(30);
    NetManager_SetStartGameStatus(0);
    ASSERT_EQ(Network_NumberOfLoadingHosts(), 1);
    EXPECT_EQ(Value(Body(Ask("\\info\\")), "numplayers"), "2");
    const auto eye = AskASE();
    ASSERT_EQ(eye.size(), 1u);
    EXPECT_EQ(ParseEye(eye[0]).status.at(7), "1");
}

// Goes through the manager's create calls; the app port is reset to 0 right after them, yet both
// answers still carry the game port, so each responder keeps the port it got at creation.
TEST_F(QueryServerTest, TheManagerCreatesBothRespondersOnTheGameSocketAndServerPort) {
    AppContext_SetPort(nGamePort_);
    const int probe = querytest::OpenLoopback(static_cast<uint16_t>(nGamePort_ + ASEQUERY_PORT_OFFSET));
    // The app port is cleared before skipping, as the normal path does after the create calls.
    if (probe < 0) {
        AppContext_SetPort(0);
        GTEST_SKIP() << "port beside the game port is in use";
    }
    close(probe);
    ServerConfig_tServerConfig.nPublic = 0;
    NetManager_CreateGameSpy();
    NetManager_CreateASE();
    AppContext_SetPort(0);
    ptGameSpy_ = QTask_GetFirstChildOfType(ptNetManager_, GameSpy_GetQTaskType());
    ptASE_ = QTask_GetFirstChildOfType(ptNetManager_, ASE_GetQTaskType());
    ASSERT_NE(ptGameSpy_, nullptr);
    ASSERT_NE(ptASE_, nullptr);
    // nPublic 0 makes a private-mode responder.
    EXPECT_EQ(reinterpret_cast<GameSpyQTask*>(ptGameSpy_)->isPublic, 0);
    EXPECT_TRUE(HasLogLine("Gamespy (private mode) link created\n"));
    EXPECT_EQ(Value(Body(Ask("\\info\\")), "hostport"), std::to_string(nGamePort_));
    const auto eye = AskASE();
    ASSERT_EQ(eye.size(), 1u);
    EXPECT_EQ(ParseEye(eye[0]).status.at(1), std::to_string(nGamePort_));
}

// ---- Stock query tool ----

class QueryToolTest : public QueryServerTest {
protected:
    // A skip after the base set-up still runs the base TearDown; the settings are filled before
    // both responders start.
    void SetUp() override {
        QueryServerTest::SetUp();
        if (access("/usr/bin/quakestat", X_OK) != 0) GTEST_SKIP() << "quakestat (Debian package qstat) is not installed";
        ServerSettings* s = NetManager_GetActiveSettngs();
        std::snprintf(s->zName, sizeof s->zName, "%s", "Loopback test server");
        std::snprintf(s->zVersion, sizeof s->zVersion, "%s", "1.2");
        s->nMaxPlayers = 24;
        s->isTeamDamage = 1;
        ASSERT_NE(StartASE(), nullptr);
        StartGameSpy();
    }
    std::vector<std::vector<std::string>> Query(const char* protocol) {
        const std::string at = "127.0.0.1:" + std::to_string(nGamePort_);
        return querytest::RawLines(RunQueryTool({protocol, at, "-P", "-R", "-raw", ","}));
    }
    // The player lines (name first), sorted by name.
    static std::vector<std::vector<std::string>> Players(const std::vector<std::vector<std::string>>& lines) {
        // The first two lines are the server summary and the rules; min keeps this valid when
        // fewer lines came back, and sorting whole field lists orders them by name first.
        std::vector<std::vector<std::string>> players(lines.begin() + std::min<size_t>(2, lines.size()), lines.end());
        std::sort(players.begin(), players.end());
        return players;
    }
};

// Deaths, set here as 2 and 4, is not among the first four fields the tool prints.
TEST_F(QueryToolTest, GameSpyQueryReadsNameMapPlayersAndRules) {
    AddPlayer(1, "alpha", 0, 5, 2, 40);
    AddPlayer(2, "be\\ta", 1, 3, 4, 70);
    const auto lines = Query("-gps");
    ASSERT_GE(lines.size(), 4u);
    // Protocol, address, name, map, maximum, players.
    ASSERT_GE(lines[0].size(), 6u);
    EXPECT_EQ(lines[0][0], "GPS");
    EXPECT_EQ(lines[0][2], "Loopback test server");
    EXPECT_EQ(lines[0][3], "?No map name");
    EXPECT_EQ(lines[0][4], "24");
    EXPECT_EQ(lines[0][5], "2");
    EXPECT_NE(std::find(lines[1].begin(), lines[1].end(), "gamever=1.2"), lines[1].end());
    EXPECT_NE(std::find(lines[1].begin(), lines[1].end(), "teamdamage=1"), lines[1].end());
    EXPECT_NE(std::find(lines[1].begin(), lines[1].end(), "gametype=Team match"), lines[1].end());
    const auto players = Players(lines);
    ASSERT_EQ(players.size(), 2u);
    // Name, frags, ping, team.
    EXPECT_EQ(std::vector<std::string>(players[0].begin(), players[0].begin() + 4),
              (std::vector<std::string>{"alpha", "5", "40", "VAQ"}));
    EXPECT_EQ(std::vector<std::string>(players[1].begin(), players[1].begin() + 4),
              (std::vector<std::string>{"be.ta", "3", "70", "CON"}));
}

TEST_F(QueryToolTest, GameSpyQueryReadsAFullServerOfLongNamesWhole) {
    for (int32_t i = 1; i <= 20; ++i)
        AddPlayer(i, (std::string(61, static_cast<char>('a' + i)) + (i < 10 ? "0" : "") + std::to_string(i)).c_str(), i % 2);
    const auto lines = Query("-gps");
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0][5], "20");
    const auto players = Players(lines);
    ASSERT_EQ(players.size(), 20u);
    for (int32_t i = 1; i <= 20; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(players[static_cast<size_t>(i - 1)][0].size(), 63u);
        EXPECT_EQ(players[static_cast<size_t>(i - 1)][0].substr(61), (i < 10 ? "0" : "") + std::to_string(i));
    }
}

// Frags 12345 reads as 1234 and team -1 as NONE, as in the ASE reply itself.
TEST_F(QueryToolTest, EyeQueryReadsNameMapPlayersAndRules) {
    AddPlayer(1, "alpha", 0, 12345, 2, 40);
    AddPlayer(2, "watcher", -1, 3, 4, 70);
    const auto lines = Query("-eye");
    ASSERT_GE(lines.size(), 4u);
    ASSERT_GE(lines[0].size(), 6u);
    EXPECT_EQ(lines[0][0], "EYE");
    EXPECT_EQ(lines[0][2], "Loopback test server");
    EXPECT_EQ(lines[0][3], "?No map name");
    EXPECT_EQ(lines[0][4], "24");
    EXPECT_EQ(lines[0][5], "2");
    for (const char* rule : {"gamename=dorozidozo2d", "gametype=teams", "teamdamage=1", "maptime=0", "dedicated=0"})
        EXPECT_NE(std::find(lines[1].begin(), lines[1].end(), rule), lines[1].end()) << rule;
    const auto players = Players(lines);
    ASSERT_EQ(players.size(), 2u);
    // Name, score, ping, team.
    EXPECT_EQ(std::vector<std::string>(players[0].begin(), players[0].begin() + 4),
              (std::vector<std::string>{"alpha", "1234", "40", "VAQ"}));
    EXPECT_EQ(std::vector<std::string>(players[1].begin(), players[1].begin() + 4),
              (std::vector<std::string>{"watcher", "3", "70", "NONE"}));
}

}  // namespace
