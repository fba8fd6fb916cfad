// Screen grabs (the name search over runs and sequences, the Targa header
// read back, the directory's separator, the last number), the capabilities
// viewer and child sorting by note.
#include "ui/screens/screengrab.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/chain_fixture.h"
#include "foundation/memory.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "presentation/display.h"
#include "presentation/rendermode.h"
#include "presentation/screen.h"
#include "presentation/tga.h"
#include "ui/screens/gfxcapsviewer.h"
#include "ui/screens/sortqtask.h"

namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty vector.
std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The 4 x 3 display at 24 bits makes each picture 18 header bytes plus 36 pixel bytes. The grab
// directory made here is where pictures under the default path LOCAL:grab appear.
class ScreenGrabTest : public vaq2test::ChainFixture {
protected:
    void SetUp() override {
        ChainFixture::SetUp();
        DisplayMode mode{};
        mode.nWidth = 4;
        mode.nHeight = 3;
        mode.nBitsPerPixel = 24;
        Display_SetActiveModeForTest(&mode);
        fs::create_directories(dir_.file("grab"));
    }
    void TearDown() override {
        // The grabbers and other tasks a test makes have no parent, so they are deleted here
        // before the display mode is cleared.
        for (QTask* t : tasks_) QTask_Delete(t);
        Display_SetActiveModeForTest(nullptr);
        ChainFixture::TearDown();
    }
    // A grabber as a level would hold it: path (null: the default), flags, updated.
    ScreenGrab* Grabber(const char* path, bool isSequence, bool isEditor = true) {
        // The grabber has no parent. A given path is copied into memory from Mem_Alloc, and the
        // flags take effect when Update runs, which is also when a null path becomes LOCAL:grab.
        QTask* t = QTask_NewFn(nullptr, ScreenGrab_GetQTaskType(), nullptr);
        tasks_.push_back(t);
        auto* g = reinterpret_cast<ScreenGrab*>(t);
        if (path) {
            g->zDestinationPath = static_cast<char*>(Mem_Alloc(std::strlen(path) + 1));
            std::strcpy(g->zDestinationPath, path);
        }
        g->isSaveSequenceFromStart = isSequence;
        g->isAllowEditorSequence = isEditor;
        Update(t);
        return g;
    }
    static void Update(QTask* t) {
        QTask_TriggerQTaskEvent(t, ParameterList_GetUpdateInternalDataQTaskEvent(), nullptr);
    }
    // Pictures are written only when the draw event reaches the grabber, while a sequence or a
    // single request is pending.
    static void Draw(ScreenGrab* g) { QTask_TriggerQTaskEventNoContext(&g->tQTask, Screen_GetDrawQTaskEvent()); }
    bool Has(const std::string& name) const { return fs::exists(dir_.file("grab/" + name)); }
    void Touch(const std::string& name) const { vaq2test::WriteFile(dir_.file("grab/" + name), "x"); }

    std::vector<QTask*> tasks_;
};

// A0000000 is taken, so the sequence starts at the next free multiple of 100000, which is 100000,
// then writes 100001. Afterwards the picture number is the next one, 100002, with a step of 1.
TEST_F(ScreenGrabTest, ASequenceStartsAtTheFirstFreeHundredThousandAndCountsOnByOne) {
    Touch("A0000000.tga");
    ScreenGrab* g = Grabber(nullptr, true);
    EXPECT_STREQ(g->zDestinationPath, "LOCAL:grab");
    EXPECT_EQ(ScreenGrab_InProgress(), 1);
    Draw(g);
    Draw(g);
    EXPECT_TRUE(Has("A0100000.tga"));
    EXPECT_TRUE(Has("A0100001.tga"));
    EXPECT_FALSE(Has("A0100002.tga"));
    EXPECT_EQ(ScreenGrab_GetPictureNumber(), 100002);
    EXPECT_EQ(ScreenGrab_GetDeltaPictureNumber(), 1);

    // Clearing the flag ends the sequence; setting it again starts a new one.
    g->isSaveSequenceFromStart = 0;
    // Update is what ends the sequence after the flag changes; the following draw writes nothing.
    Update(&g->tQTask);
    EXPECT_EQ(ScreenGrab_InProgress(), 0);
    Draw(g);
    EXPECT_FALSE(Has("A0100002.tga"));
    // Starting again searches for a free run once more; 0 and 100000 are in use, so the new run
    // begins at 200000.
    g->isSaveSequenceFromStart = 1;
    Update(&g->tQTask);
    Draw(g);
    EXPECT_TRUE(Has("A0200000.tga"));
    EXPECT_FALSE(Has("A0100002.tga"));
}

TEST_F(ScreenGrabTest, EachPictureHasTheTargaHeaderOfTheDisplayAndReadsBack) {
    ScreenGrab* g = Grabber(nullptr, true);
    Draw(g);
    const std::vector<uint8_t> file = ReadBytes(dir_.file("grab/A0000000.tga"));
    ASSERT_EQ(file.size(), 18u + 4u * 3u * 3u);
    const std::vector<uint8_t> header(file.begin(), file.begin() + 18);
    // The header is the 18-byte Targa form: image type 2, width 4 and height 3 as little-endian
    // words at bytes 12 and 14, 24 bits per pixel, and descriptor 32, the top-left origin bit.
    const std::vector<uint8_t> expected = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 3, 0, 24, 32};
    EXPECT_EQ(header, expected);
    uint32_t* pixels = nullptr;
    int32_t width = 0, height = 0;
    ASSERT_EQ(TGA_Read(&pixels, &width, &height, "LOCAL:grab/A0000000.tga"), 1);
    EXPECT_EQ(width, 4);
    EXPECT_EQ(height, 3);
    // No back end draws here: the snapshot leaves the fresh buffer's bytes.
    EXPECT_EQ(pixels[0] & 0xFFFFFFu, 0xABABABu);
    Mem_DeAlloc(pixels);
}

TEST_F(ScreenGrabTest, ATrailingSeparatorGivesOneSeparatorBeforeTheName) {
    fs::create_directories(dir_.file("shots"));
    // With or without a trailing slash or backslash, the picture lands in shots/A0000000.tga, and
    // nothing is left in progress once it is drawn.
    for (const char* path : {"LOCAL:shots/", "LOCAL:shots\\", "LOCAL:shots"}) {
        SCOPED_TRACE(path);
        // The directory is emptied for each path, so every pass starts its search from A0000000.
        fs::remove_all(dir_.file("shots"));
        fs::create_directories(dir_.file("shots"));
        ScreenGrab* g = Grabber(path, false);
        ScreenGrab_RequestSingle();
        Draw(g);
        EXPECT_EQ(ScreenGrab_InProgress(), 0);
        EXPECT_TRUE(fs::exists(dir_.file("shots/A0000000.tga")));
    }
}

// With editor sequences not allowed and the game paused, a sequence frame is skipped but the
// sequence stays in progress; once the pause mode is 0, the frame is written.
TEST_F(ScreenGrabTest, SequenceFramesWaitForTheGameUnlessTheEditorMayGrab) {
    ScreenGrab* g = Grabber(nullptr, true, false);
    Level_SetDynamicQTaskActivityMode(0);
    Level_SetDynamicQTaskPauseMode(1);
    Draw(g);
    EXPECT_FALSE(Has("A0000000.tga"));
    EXPECT_EQ(ScreenGrab_InProgress(), 1);
    Level_SetDynamicQTaskPauseMode(0);  // the game runs
    Draw(g);
    EXPECT_TRUE(Has("A0000000.tga"));
    Level_SetDynamicQTaskPauseMode(1);
    // A single picture is taken all the same, and ends the sequence.
    ScreenGrab_RequestSingle();
    // The single picture starts a new run at A0100000 even though the game is paused again, and it
    // ends the sequence.
    Draw(g);
    EXPECT_TRUE(Has("A0100000.tga"));
    EXPECT_EQ(ScreenGrab_InProgress(), 0);
}

// A regular file named blocked stands where the directory should be. The request is cleared, no
// number is used, and the file stays a file.
TEST_F(ScreenGrabTest, AnUnwritableDirectoryWritesNothingAndClearsTheRequest) {
    // A file where the directory should be.
    vaq2test::WriteFile(dir_.file("blocked"), "x");
    ScreenGrab* g = Grabber("LOCAL:blocked", false);
    ScreenGrab_RequestSingle();
    Draw(g);
    EXPECT_EQ(ScreenGrab_InProgress(), 0);
    EXPECT_EQ(ScreenGrab_GetPictureNumber(), 0);
    EXPECT_TRUE(fs::is_regular_file(dir_.file("blocked")));
}

// Each single request searches for a free run from 0, so 99 requests take 0, 100000 and so on up
// to 9800000.
TEST_F(ScreenGrabTest, ANameSearchPastTheLastNumberWritesNothing) {
    ScreenGrab* g = Grabber(nullptr, false);
    // Each single picture starts a new run of numbers: 0, 100000, ... 9800000.
    for (int32_t i = 0; i < 99; ++i) {
        ScreenGrab_RequestSingle();
        Draw(g);
    }
    ASSERT_TRUE(Has("A9800000.tga"));
    ASSERT_EQ(ScreenGrab_GetPictureNumber(), 9800001);
    // With 9,900,000 taken the search would step to 10,000,000.
    Touch("A9900000.tga");
    // The next free run would be 10,000,000, a name with eight digits. The grab writes nothing and
    // ends the request.
    ScreenGrab_RequestSingle();
    Draw(g);
    EXPECT_EQ(ScreenGrab_InProgress(), 0);
    EXPECT_FALSE(Has("A10000000.tga"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_.file("grab")), fs::directory_iterator{}), 101);
}

// The viewer answers the print-info event with the text from the active render mode's GetGFXCaps
// method. Before such a mode is pushed, the text holds no "caps".
TEST_F(ScreenGrabTest, TheCapabilitiesViewerAnswersTheBackEndsText) {
    QTask* viewer = QTask_NewFn(nullptr, GFXCapsViewer_GetQTaskType(), nullptr);
    tasks_.push_back(viewer);
    const char* text = nullptr;
    QTask_TriggerQTaskEvent(viewer, Level_GetPrintQTaskInfoQTaskEvent(), &text);
    ASSERT_NE(text, nullptr);
    const std::string before = text;

    const int32_t mode = RenderMode_New("Caps");
    // The method fills the buffer the viewer hands it; the test does not check its return value.
    RenderMode_SetMethod(mode, Display_GetGetGFXCapsMethod(), [](void* buffer) -> void* {
        std::strcpy(static_cast<char*>(buffer), "caps: lines");
        return nullptr;
    });
    RenderMode_PushRenderMode(mode);
    text = nullptr;
    QTask_TriggerQTaskEvent(viewer, Level_GetPrintQTaskInfoQTaskEvent(), &text);
    // The mode is popped and deleted only after the event, since the viewer queries it while it is
    // active.
    RenderMode_PopRenderMode();
    RenderMode_Delete(mode);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "caps: lines");
    EXPECT_EQ(before.find("caps"), std::string::npos);
}

// Notes compare without regard to case, and digit runs compare by value. The empty note comes
// first, a9 comes before a10 because 9 < 10, and B2 falls between a10 and b10 because the letters
// tie and 2 < 10. Every child stays under the same parent.
TEST_F(ScreenGrabTest, ChildrenSortByNoteWithDigitRunsByValue) {
    QTask* parent = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
    tasks_.push_back(parent);
    const char* notes[] = {"a10", "B2", "a9", "", "b10"};
    std::vector<QTask*> children;
    for (const char* n : notes) {
        QTask* c = QTask_NewFn(parent, QTask_GetBaseQTaskType(), nullptr);
        if (*n) Level_NewQTaskNoteNode(c, n);
        children.push_back(c);
    }
    SortQTask_SortChildren(parent);
    std::vector<std::string> order;
    for (QTask* c = QTask_GetFirstChild(parent); c; c = QTask_GetNextSibling(c)) {
        EXPECT_EQ(c->ptParent, parent);
        order.push_back(Level_GetQTaskNote(c));
    }
    EXPECT_EQ(order, (std::vector<std::string>{"", "a9", "a10", "B2", "b10"}));
    // A null parent is passed; the test only needs the call to return.
    SortQTask_SortChildren(nullptr);
}

}  // namespace
