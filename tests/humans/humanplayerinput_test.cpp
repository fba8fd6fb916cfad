// Player input: a played-back file of whole frames before live input, the
// frozen fire button, and what live input puts in the channels.
#include "humans/player/humanplayerinput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "common/stream_world.h"
#include "common/test_support.h"
#include "foundation/file.h"
#include "foundation/ldebug.h"
#include "foundation/memory.h"
#include "level/parameterlist.h"
#include "game/config.h"
#include "game/game.h"
#include "level/inputport.h"
#include "level/level.h"
#include "humans/player/humanplayer.h"
#include "foundation/qreference.h"
#include "multiplayer/client.h"
#include "multiplayer/clientupdate.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/network/network.h"
#include "multiplayer/networkcommand.h"
#include "multiplayer/networkconfig.h"
#include "world/dyncubeobj.h"
#include "world/world.h"

namespace {

// Each test runs in a fresh temporary directory that is also the working directory, so playback
// and record files written by relative name land there. The world, the file module and the input
// module are opened in that order, and port 0 starts cleared.
class HumanPlayerInputTest : public testing::Test {
protected:
    // The single-player mode is set before anything opens; the multiplayer fixture below switches
    // it afterwards. Port 0 is cleared so that buttons held by an earlier test do not reach this
    // one.
    void SetUp() override {
        GameState_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
        world_.Open();
        File_Open();
        HumanPlayerInput_Open();
        InputPort_atInputPort[0].tInput = Input{};
    }
    // The root's children, which include any player and its input task, are deleted while the
    // input and file modules are still open; the modules then close in the reverse of their
    // opening order.
    void TearDown() override {
        QTask_DeleteChildren(world_.ptRoot);
        HumanPlayerInput_Close();
        File_Close();
        world_.Close();
        InputPort_atInputPort[0].tInput = Input{};
    }
    // Makes a human player at the origin with heading 0 and finds its input child task. Playback
    // and record options must be set before this call, because the tests set them first and then
    // expect the player made next to use them. input_ stays null if the player has no input child,
    // which is why the tests assert on it.
    QTask* NewPlayer() {
        ModelObjCreateRecord record{};
        record.ptWorld = world_.ptWorld;
        const Real64x3 at{};
        player_ = HumanPlayer_New(world_.ptRoot, &at, 0.0f, nullptr, 0, &record);
        input_ = QTask_GetFirstChildOfType(player_, HumanPlayerInput_GetQTaskType());
        return player_;
    }
    // A playback file of the bytes for the player that is made next (level id 0).
    void Playback(const std::string& bytes) {
        // The file name is stem + "_Human0_Mission" + the current mission number + ".bin", written
        // in the temporary directory; the stem alone is then handed over as the command-line
        // argument.
        const std::string stem = "humanplayerinput_test";
        vaq2test::WriteFile(dir_.file(stem + "_Human0_Mission" + std::to_string(GameState_GetGameMission()) + ".bin"),
                            bytes);
        HumanPlayerInput_ParsePlaybackCmdLineArgs(stem.c_str());
    }
    // Builds one frame of HUMANPLAYERINPUT_FRAME_SIZE zero bytes with a single channel's float
    // bits stored little-endian at byte 4 × channel. For example, channel 4 with 1.0f (bits
    // 0x3F800000) puts 00 00 80 3F at bytes 16 to 19. The channel must lie inside the frame.
    static std::string Frame(int32_t channel, float value) {
        std::string bytes(HUMANPLAYERINPUT_FRAME_SIZE, '\0');
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        for (int32_t i = 0; i < 4; ++i) bytes[size_t(4 * channel + i)] = char(bits >> (8 * i));
        return bytes;
    }
    // The body's channel array, which the input handler fills on each run.
    const float* Channels() const { return Human_Get(player_)->avChannel; }

    vaq2test::TempDir dir_;
    // Declared after dir_ because it is built from dir_.path(), and members are constructed in
    // declaration order.
    vaq2test::ScopedCwd cwd_{dir_.path()};
    vaq2test::StreamWorld world_;
    QTask* player_ = nullptr;
    QTask* input_ = nullptr;
};

TEST_F(HumanPlayerInputTest, WholeFramesPlayBackThenLiveInputTakesOver) {
    // Two whole frames: channel 4 at 1 in the first, and a quiet NaN in channel 5 of the second.
    Playback(Frame(4, 1.0f) + Frame(5, std::numeric_limits<float>::quiet_NaN()));
    NewPlayer();
    ASSERT_NE(input_, nullptr);
    // The first tick plays the first frame as recorded. Channel 13 keeps the frame's 0 instead of
    // the live value of -1.
    HumanPlayerInput_RunHandler(input_);
    EXPECT_EQ(Channels()[4], 1.0f);
    EXPECT_EQ(Channels()[13], 0.0f) << "the recorded frame as it was";
    // The second tick plays the second frame. Channel 4 falls back to the frame's 0, and the NaN
    // is read as 0.
    HumanPlayerInput_RunHandler(input_);
    EXPECT_EQ(Channels()[4], 0.0f);
    EXPECT_EQ(Channels()[5], 0.0f) << "a value that is no number reads 0";
    // The file holds no more frames, so from this tick on, live input fills the channels.
    HumanPlayerInput_RunHandler(input_);
    EXPECT_EQ(Channels()[13], -1.0f) << "live input: no weapon requested";
}

TEST_F(HumanPlayerInputTest, APartFramePlaysNothing) {
    // One whole frame followed by a single stray byte. The test expects not even the whole first
    // frame to be played, so live input drives the very first tick.
    Playback(Frame(4, 1.0f) + std::string(1, '\0'));
    NewPlayer();
    HumanPlayerInput_RunHandler(input_);
    EXPECT_EQ(Channels()[4], 0.0f);
    EXPECT_EQ(Channels()[13], -1.0f);
}

TEST_F(HumanPlayerInputTest, AFrozenFireStaysOffUntilReleasedOnce) {
    NewPlayer();
    Input& port = InputPort_atInputPort[0].tInput;
    port.uiCurrent = 0x80000u | 0x4u;  // fire and forwards held
    // Freezing is asked for while fire is already held, so the hold that is in progress must not
    // fire.
    HumanPlayerInput_SetFreezeFire();
    HumanPlayerInput_RunHandler(input_);
    // Only the fire channel is held back; forwards, held at the same moment, still reads 1.
    EXPECT_EQ(Channels()[6], 0.0f);
    EXPECT_EQ(Channels()[4], 1.0f);
    HumanPlayerInput_RunHandler(input_);
    EXPECT_EQ(Channels()[6], 0.0f) << "still held";
    // One tick with nothing held is the release that lifts the freeze. Pressing fire on the next
    // tick then reaches channel 6.
    port.uiCurrent = 0;
    HumanPlayerInput_RunHandler(input_);
    port.uiCurrent = 0x80000u;
    HumanPlayerInput_RunHandler(input_);
    EXPECT_EQ(Channels()[6], 1.0f);
}

// With both options each frame is recorded as played (a value that is no
// number as the 0 it read), live frames after them, and the map-computer
// clearing comes after the recording.
TEST_F(HumanPlayerInputTest, PlayedBackAndLiveFramesAreRecordedBeforeTheMapComputerClearing) {
    // Channel 44 is one of the map-computer channels that the expression clears. Infinity in
    // channel 5 is expected to be recorded as 0, like NaN.
    Playback(Frame(44, 1.0f) + Frame(5, std::numeric_limits<float>::infinity()));
    // The record option is set before the player is made, so that player both plays back and
    // records.
    HumanPlayerInput_ParseRecordCmdLineArgs("recorded");
    NewPlayer();
    // The record file follows the same naming rule as the playback file, with the record stem.
    const std::string file = dir_.file("recorded_Human0_Mission" + std::to_string(GameState_GetGameMission()) + ".bin");
    EXPECT_TRUE(vaq2test::FileExists(file)) << "created empty at once";
    EXPECT_EQ(vaq2test::ReadFile(file).size(), 0u);
    // "Mapcomputer unavailable expression" 1: the computer channels read 0.
    LevelExpression& unavailable = reinterpret_cast<HumanPlayerInput*>(input_)->tMapComputerUnavailable;
    // Two bytes hold "1" and its terminating zero. The source is put straight into the expression,
    // and the update-internal-data event is then triggered so that the task takes it in before the
    // ticks run.
    unavailable.zSource = static_cast<char*>(Mem_Alloc(2));
    std::memcpy(unavailable.zSource, "1", 2);
    QTask_TriggerQTaskEvent(input_, ParameterList_GetUpdateInternalDataQTaskEvent(), nullptr);
    // Three ticks: the two played-back frames, then one tick of live input.
    for (int32_t tick = 0; tick < 3; ++tick) HumanPlayerInput_RunHandler(input_);
    // The last live tick also has channel 44 cleared by the expression, so it reads 0.
    EXPECT_EQ(Channels()[44], 0.0f);
    const std::string bytes = vaq2test::ReadFile(file);
    // One frame is appended per tick, so three ticks give exactly 3 × HUMANPLAYERINPUT_FRAME_SIZE
    // bytes.
    ASSERT_EQ(bytes.size(), size_t(3 * HUMANPLAYERINPUT_FRAME_SIZE));
    // The first frame still holds channel 44 at 1, which shows the frame is written before the
    // map-computer clearing takes place.
    EXPECT_EQ(bytes.substr(0, HUMANPLAYERINPUT_FRAME_SIZE), Frame(44, 1.0f)) << "before the clearing";
    EXPECT_EQ(bytes.substr(HUMANPLAYERINPUT_FRAME_SIZE, HUMANPLAYERINPUT_FRAME_SIZE), Frame(5, 0.0f));
    EXPECT_EQ(bytes.substr(2 * HUMANPLAYERINPUT_FRAME_SIZE), Frame(13, -1.0f)) << "then live input";
    EXPECT_EQ(reinterpret_cast<HumanPlayerInput*>(input_)->nRecordFrames, 3);
}

TEST_F(HumanPlayerInputTest, AStemTooLongForTheNameRecordsNothing) {
    std::vector<std::string> warnings;
    // The warning hook receives a lambda without captures, so the vector is reached through a
    // static pointer, which such a lambda may use.
    static std::vector<std::string>* sink = nullptr;
    sink = &warnings;
    LDebug_SetWarning([](const char* text) { sink->emplace_back(text); });
    // A 240-character stem leaves no room for the rest of the file name. The test expects
    // recording to be switched off, no frames to be written and exactly one warning.
    const std::string stem(240, 'r');
    HumanPlayerInput_ParseRecordCmdLineArgs(stem.c_str());
    NewPlayer();
    HumanPlayerInput_RunHandler(input_);
    // Unhooked while warnings, a local, is still alive.
    LDebug_SetWarning(nullptr);
    EXPECT_EQ(reinterpret_cast<HumanPlayerInput*>(input_)->isRecord, 0);
    EXPECT_EQ(reinterpret_cast<HumanPlayerInput*>(input_)->nRecordFrames, 0);
    EXPECT_EQ(warnings.size(), 1u);
}

// Live input: the held and pressed words of port 0 and its axes.
TEST_F(HumanPlayerInputTest, LiveControlsFillTheirChannels) {
    NewPlayer();
    Input& port = InputPort_atInputPort[0].tInput;
    // Each row gives a held word, a pressed word and the one channel expected at 1. Rows with a
    // pressed word test the press-only channels.
    const struct {
        uint64_t current, pressed;
        int32_t channel;
    } cases[] = {
        {0x1, 0, 2},           {0x8, 0, 5},          {0x80000, 0, 6},           {0x40000, 0, 8},
        {0x800, 0, 11},        {0x4000000, 0, 15},   {0x80000000u, 0, 18},      {0x4000, 0, 23},
        {0x400000, 0, 25},     {0x10000000, 0, 35},  {0x1000000, 0, 37},        {0x1000, 0, 39},
        {0x8000000, 0, 43},    {0x1000ull << 32, 0, 44}, {0x4000ull << 32, 0, 46}, {0x20000ull << 32, 0, 48},
        {0x400000ull << 32, 0, 49}, {0, 0x1ull << 32, 26}, {0, 0x40ull << 32, 32}, {0, 0x80ull << 32, 33},
        {0, 0x100ull << 32, 34},    {0, 0x40000ull << 32, 47},
    };
    for (const auto& c : cases) {
        port.uiCurrent = c.current;
        port.uiPressed = c.pressed;
        HumanPlayerInput_RunHandler(input_);
        // Channels 0 and 1 are the axes, checked further down. Every other channel must be 0,
        // except 13, whose live idle value is -1.
        for (int32_t channel = 2; channel < HUMAN_NUM_CHANNELS; ++channel) {
            // The pressed channels hold the pressed word itself (read back below), not 0 or 1
            // values, so they are skipped here.
            if (channel >= HUMANPLAYERINPUT_CHANNEL_PRESSED &&
                channel < HUMANPLAYERINPUT_CHANNEL_PRESSED + HUMANPLAYERINPUT_PRESSED_CHANNELS)
                continue;
            EXPECT_EQ(Channels()[channel], channel == c.channel ? 1.0f : channel == 13 ? -1.0f : 0.0f)
                << "channel " << channel << " for control of channel " << c.channel;
        }
        // The pressed words travel whole in their own channels, for a recording.
        EXPECT_EQ(HumanPlayerInput_GetPressed(Channels()), c.pressed) << "control of channel " << c.channel;
    }
    // A held category is not a press; the sensitivity scales both axes, the
    // turn buttons add to the first, the mouse flag turns the second.
    PlayerProfile* profile = Config_GetActivePlayerProfile();
    ASSERT_NE(profile, nullptr);
    // The profile is changed per row and copied back at the end so that later tests see the
    // original.
    const PlayerProfile saved = *profile;
    const struct {
        float sensitivity;
        int32_t normal;
        uint64_t turn;
        float turnChannel, lookChannel;
    } axes[] = {{0.5f, 1, 0x200, 0.3f, -0.25f}, {2.0f, 0, 0x100, 0.45f, 0.5f}, {0.0f, 0, 0, 0.025f, 0.025f}};
    for (const auto& a : axes) {
        profile->fMouseSensitivity = a.sensitivity;
        profile->iMouseLookNormal = a.normal;
        // The bit above bit 31 whose pressed form drives channel 26 is held here, and channel 26
        // must stay 0.
        port.uiCurrent = (0x1ull << 32) | a.turn;
        port.uiPressed = 0;
        port.afAxis[0] = port.afAxis[1] = 0.5f;
        HumanPlayerInput_RunHandler(input_);
        EXPECT_EQ(Channels()[26], 0.0f);
        EXPECT_FLOAT_EQ(Channels()[0], a.turnChannel) << a.sensitivity;
        EXPECT_FLOAT_EQ(Channels()[1], a.lookChannel) << a.sensitivity;
    }
    *profile = saved;
}

TEST_F(HumanPlayerInputTest, UpdateStatsReadsTheInputsCounters) {
    NewPlayer();
    // The counters are written directly; the stats callback only formats them into the eval
    // response.
    reinterpret_cast<HumanPlayerInput*>(input_)->nTimeSends = 4;
    reinterpret_cast<HumanPlayerInput*>(input_)->nDiffSends = 2;
    HumanPlayer_PrintUpdateStatsCB(0, nullptr);
    EXPECT_STREQ(NetworkCommand_GetEvalResponse(), "#time-sends=4, #diff-sends=2");
}

// The player update of a client: id 3 is this machine, id 4 another client
// that watches it (so this player is high priority to it) when asked.
std::vector<std::vector<uint8_t>> g_updates;
// The fake clock that the input module reads once the clock function below is installed.
int32_t g_now = 0;

// Multiplayer fixture in which this machine is client 3. Sends are captured through the observer,
// and the clock is g_now, starting at 100000.
class HumanPlayerUpdateTest : public HumanPlayerInputTest {
protected:
    void SetUp() override {
        HumanPlayerInputTest::SetUp();
        // The network is opened after the base SetUp and closed after the base TearDown, so the
        // player is made and deleted while it is open.
        Network_Open();
        g_updates.clear();
        g_now = 100000;
        GameState_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
        NetManager_SetLocalNetworkID(3);
        // The server configuration is copied so that TearDown can restore it whatever a test
        // changed.
        savedConfig_ = ServerConfig_tServerConfig;
        HumanPlayerInput_SetClockFn([] { return g_now; });
        NetManager_SetSendObserver([](int32_t destination, int32_t sender, int32_t unreliable,
                                      const uint8_t* message, int32_t size) {
            // Only player updates count: messages starting with these four bytes, sent by 3 to
            // destination 0 with the unreliable argument 2. Other traffic passes by.
            if (size >= 4 && std::memcmp(message, "PUNH", 4) == 0 && destination == 0 && sender == 3 &&
                unreliable == 2)
                g_updates.emplace_back(message, message + size);
        });
        local_ = world_.AddClient(3, QTASK_TYPE_UNDEFINED, {}, false, 0);
        local_->bFlags |= CLIENT_FLAG_LOCAL;
        NewPlayer();
        // Updates go only for a player that is shown (see the not-shown test), so the fixture
        // turns this on.
        HumanPlayer_Get(player_)->isDisplayPlayer = 1;
        ref_ = QTask_NewQTaskRef(player_);
        // The local client refers to the player through a reference. TearDown clears this pointer
        // before deleting the reference.
        local_->ptHuman = ref_;
        const Real64x3 at{};
        // Registration is done only if making the player has not already placed it in the world.
        if (!DynCubeObj_IsRegistered(player_))
            World_RegisterDynCubeObjFirstTimeRadius(world_.ptWorld, player_, &at, 100.0f, 2);
    }
    void TearDown() override {
        // The client's pointer is dropped before the reference it points to is deleted.
        local_->ptHuman = nullptr;
        QTask_DeleteQTaskRef(ref_);
        NetManager_SetSendObserver(nullptr);
        HumanPlayerInput_SetClockFn(nullptr);
        ServerConfig_tServerConfig = savedConfig_;
        NetManager_SetLocalNetworkID(0);
        GameState_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
        HumanPlayerInputTest::TearDown();
        Network_Close();
    }
    // Another client that spectates this player: the player is high priority.
    void Watched() { world_.AddClient(4, QTASK_TYPE_UNDEFINED, {}, false, 0)->nSpectateTarget = 3; }
    HumanPlayerInput* Input() const { return reinterpret_cast<HumanPlayerInput*>(input_); }
    Human* Body() const { return Human_Get(player_); }

    NetworkClient* local_ = nullptr;
    QReference* ref_ = nullptr;
    ServerConfig savedConfig_{};
};

// Each case sends once to prime the pacing and then sends again after c.elapsed ms. timeSends
// counts sends due to the interval; diffSends counts forced or velocity-driven sends.
TEST_F(HumanPlayerUpdateTest, TheFirstUpdateGoesAtOnceAndPacingDecidesTheRest) {
    // Bandwidth 0: 30 ms between high-priority sends, 450 ms between low
    // ones, a velocity change of 3 units forces one.
    const struct {
        const char* what;
        bool watched;
        int32_t elapsed;
        bool forced;
        float velocityChange;
        int32_t timeSends, diffSends;  // after the send under test; -1 -1: nothing sent
    } cases[] = {
        {"20 ms, same velocity", true, 20, false, 0.0f, -1, -1},
        {"20 ms, forced", true, 20, true, 0.0f, 0, 1},
        {"20 ms, velocity changed", true, 20, false, 3.5f, 0, 1},
        {"30 ms: the interval ran out", true, 30, false, 0.0f, 1, 0},
        {"no time passed", true, 0, true, 0.0f, -1, -1},
        {"low priority, 100 ms", false, 100, true, 0.0f, -1, -1},
        {"low priority, 450 ms", false, 450, false, 0.0f, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture is rebuilt by hand for each case so that counters, clients and the clock
        // start fresh. Test ends with a SetUp that the framework's own TearDown then undoes.
        TearDown();
        SetUp();
        if (c.watched) Watched();
        HumanPlayerInput_SendClientInformation(input_);
        // The first send on a fresh player goes regardless of elapsed time and priority, and it
        // increments neither counter.
        ASSERT_EQ(g_updates.size(), 1u) << "the first update goes whatever the pacing";
        EXPECT_EQ(Input()->nTimeSends + Input()->nDiffSends, 0);
        g_now += c.elapsed;
        HumanPlayer_Get(player_)->isForceUpdate = c.forced ? 1 : 0;
        // The velocity change is the body's move delta. Only its x part is set, and
        // tLastVelocity.x is checked against it after a send.
        Body()->tMoveDelta = Real32x3{c.velocityChange, 0.0f, 0.0f};
        HumanPlayerInput_SendClientInformation(input_);
        const bool sent = c.timeSends >= 0;
        EXPECT_EQ(g_updates.size(), sent ? 2u : 1u);
        if (sent) {
            EXPECT_EQ(Input()->nTimeSends, c.timeSends);
            EXPECT_EQ(Input()->nDiffSends, c.diffSends);
            EXPECT_EQ(Input()->nLastSendTime, g_now);
            EXPECT_EQ(Input()->tLastVelocity.x, c.velocityChange);
        }
        if (c.forced && sent) {
            // A forced send clears the force flag, so the next tick is paced normally again.
            EXPECT_EQ(HumanPlayer_Get(player_)->isForceUpdate, 0);
        }
    }
}

TEST_F(HumanPlayerUpdateTest, NothingGoesWhileThePlayerIsNotShown) {
    HumanPlayer_Get(player_)->isDisplayPlayer = 0;
    HumanPlayerInput_SendClientInformation(input_);
    EXPECT_TRUE(g_updates.empty());
}

TEST_F(HumanPlayerUpdateTest, TheModeAndABodyAtRestDecideWhetherTheTickSends) {
    const struct {
        int32_t mode;
        bool dead, atRest, sends;
    } cases[] = {
        {NETMANAGER_MODE_SPAWN, true, true, false},  {NETMANAGER_MODE_SPAWN, true, false, true},
        {NETMANAGER_MODE_DEAD, true, true, true},    {NETMANAGER_MODE_PLAY, false, true, true},
        {NETMANAGER_MODE_WARMUP, false, true, true}, {NETMANAGER_MODE_SHOP, false, true, true},
        {NETMANAGER_MODE_SHOP, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " dead " << c.dead << " at rest " << c.atRest);
        TearDown();
        SetUp();
        Body()->isDead = c.dead ? 1 : 0;  // before the mode: a dead body cannot enter play
        Body()->Damage.vMaxDamage = 100.0f;  // the tick's death check leaves an unhurt body alive
        Body()->isBodyAtRest = c.atRest ? 1 : 0;
        NetManager_SetMode(c.mode);
        // The assert makes sure the mode was really entered, so a mode that refuses the body's
        // state does not pass as a "no send" case.
        ASSERT_EQ(NetManager_GetMode(), c.mode);
        HumanPlayerInput_RunHandler(input_);
        EXPECT_EQ(g_updates.size(), c.sends ? 1u : 0u);
    }
}

// A recording drives a network player as the controls would: outside play the
// body's channels are not read, and the recorded keys stand in for the port's.
TEST_F(HumanPlayerUpdateTest, APlayedBackFrameMeetsTheNetworkRulesAndPressesItsKeys) {
    // A full frame built from a channel array: forwards at 1 and the pressed word 0x80000 stored
    // in the pressed channels by PutPressed. It is encoded the same way as Frame, one channel at a
    // time.
    float values[HUMAN_NUM_CHANNELS] = {};
    values[HUMANPLAYERINPUT_CHANNEL_MOVE_FORWARDS] = 1.0f;
    HumanPlayerInput_PutPressed(values, 0x80000);
    std::string frame(HUMANPLAYERINPUT_FRAME_SIZE, '\0');
    for (int32_t c = 0; c < HUMAN_NUM_CHANNELS; ++c) {
        uint32_t bits;
        std::memcpy(&bits, &values[c], sizeof bits);
        for (int32_t i = 0; i < 4; ++i) frame[size_t(4 * c + i)] = char(bits >> (8 * i));
    }
    Playback(frame + frame);
    // The playback file is taken up when a player is made, so the player is rebuilt. The client's
    // reference is released first so that it does not outlive the player it names.
    local_->ptHuman = nullptr;
    QTask_DeleteQTaskRef(ref_);
    QTask_Delete(player_);
    NewPlayer();
    ASSERT_EQ(reinterpret_cast<HumanPlayerInput*>(input_)->nPlaybackFrames, 2);
    ref_ = QTask_NewQTaskRef(player_);
    local_->ptHuman = ref_;
    Body()->isDead = 1;
    // Dead in spectate mode: the played frame's keys reach port 0, but the forwards channel is
    // left at 0.
    NetManager_SetMode(NETMANAGER_MODE_SPECTATE);
    HumanPlayerInput_RunHandler(input_);
    EXPECT_EQ(InputPort_atInputPort[0].tInput.uiPressed, 0x80000u);
    EXPECT_EQ(Channels()[HUMANPLAYERINPUT_CHANNEL_MOVE_FORWARDS], 0.0f);
    // Port 0 is cleared so that the next check shows the second frame writing the keys again.
    InputPort_atInputPort[0].tInput.uiPressed = 0;
    Body()->isDead = 0;
    Body()->Damage.vMaxDamage = 100.0f;
    NetManager_SetMode(NETMANAGER_MODE_PLAY);
    HumanPlayerInput_RunHandler(input_);
    // Alive in play mode: the second frame drives forwards, and its keys are pressed once more.
    EXPECT_EQ(Channels()[HUMANPLAYERINPUT_CHANNEL_MOVE_FORWARDS], 1.0f);
    EXPECT_EQ(InputPort_atInputPort[0].tInput.uiPressed, 0x80000u);
}

TEST_F(HumanPlayerUpdateTest, TheUpdateMessageBytes) {
    // 4096 world units per metre, so each coordinate is its metre value times 4096.
    const Real64x3 at{4096.0 * 2.5, -4096.0, 4096.0 * 0.25};  // metres 2.5, -1, 0.25
    World_MoveDynCubeObjRadius(world_.ptWorld, player_, &at, DynCubeObj_Get(player_)->tQObj.fRadius);
    // The timer is read on both sides of the send, so the stamp in the message must fall between
    // the two readings.
    const int32_t before = NetManager_GetTimer();
    HumanPlayerInput_SendClientInformation(input_);
    const int32_t after = NetManager_GetTimer();
    ASSERT_EQ(g_updates.size(), 1u);
    const std::vector<uint8_t>& m = g_updates[0];
    ASSERT_EQ(m.size(), size_t(HUMANPLAYERINPUT_HNUP_SIZE));
    const uint8_t head[] = {0x50, 0x55, 0x4E, 0x48};  // "HNUP" as a little-endian int32
    EXPECT_EQ(std::memcmp(m.data(), head, 4), 0);
    const int32_t stamp = int32_t(uint32_t(m[4]) | uint32_t(m[5]) << 8 | uint32_t(m[6]) << 16 | uint32_t(m[7]) << 24);
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);
    // A record count of one: this player's update is the only record.
    const uint8_t count[] = {1, 0, 0, 0};
    EXPECT_EQ(std::memcmp(m.data() + 8, count, 4), 0);
    EXPECT_EQ(m[12], 3) << "the record's first byte is this machine's id";
    // The position in centimetres, three little-endian int32 from byte 16.
    const uint8_t position[] = {0xFA, 0x00, 0x00, 0x00, 0x9C, 0xFF, 0xFF, 0xFF, 0x19, 0x00, 0x00, 0x00};
    EXPECT_EQ(std::memcmp(m.data() + 16, position, sizeof position), 0);
    ClientUpdate record{};
    // The record starting at byte 12 is parsed with the client's own reader, so the bytes written
    // and the reader must agree; the y of -100 cm matches -1 m.
    Client_ReadUpdate(m.data() + 12, &record);
    EXPECT_EQ(record.nNetworkID, 3);
    EXPECT_EQ(record.tPosition.y, -100);
    const uint8_t tail[] = {0, 0, 0, 0};
    // The last four bytes of the message are expected to be zero.
    EXPECT_EQ(std::memcmp(m.data() + 44, tail, 4), 0);
}

}  // namespace
