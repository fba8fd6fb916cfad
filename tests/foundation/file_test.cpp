/*
 * Drives the file layer over the standard LOCAL: device, each test in a fresh temporary directory
 * used as the working directory. A path names a device or an alias before the colon. An alias
 * lists alternative prefixes separated by semicolons, which loads, existence checks and listings
 * try in order. Whole-file loads hand out a buffer with a trailing zero that stays listed until
 * File_Flush. Paths that climb out of the directory, are absolute or are too long are refused
 * rather than cut, and misuse such as an unknown open mode, a bad seek origin or a missing device
 * ends the process with status 1.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "foundation/file.h"
#include "foundation/memory.h"
#include "foundation/pc_devstd.h"

namespace {

using vaq2test::ReadFile;
using vaq2test::ScopedCwd;
using vaq2test::TempDir;
using vaq2test::WriteFile;

// A fresh file layer with "LOCAL:" on a temporary working directory.
class FileTest : public testing::Test {
protected:
    // Declared before cwd, so it exists when cwd switches into it and is destroyed only after cwd
    // has switched back.
    TempDir dir;
    ScopedCwd cwd{dir.path()};
    void SetUp() override {
        // The file layer is opened inside the memory layer's lifetime and closed before it.
        Mem_Open();
        File_Open();
    }
    void TearDown() override {
        File_Close();
        Mem_Close();
    }
};

std::string ReadAll(const char* path) {
    int32_t size = -1;
    // A null buffer marks a missing or refused path and maps to "<null>"; otherwise the bytes are
    // copied and the buffer is released with File_Flush.
    void* buffer = File_Load(path, &size);
    if (!buffer) return "<null>";
    std::string text(static_cast<const char*>(buffer), static_cast<size_t>(size));
    File_Flush(buffer);
    return text;
}

struct Listed {
    std::vector<std::string> names;
    std::vector<int32_t> dirs;
    std::vector<int32_t> sizes;
};

void Collect(FileDirEntry* entry, void* user) {
    auto* l = static_cast<Listed*>(user);
    l->names.emplace_back(entry->zName);
    l->dirs.push_back(entry->isDirectory);
    l->sizes.push_back(entry->nSize);
}

TEST_F(FileTest, StandardDeviceIsLocalAndDefault) {
    // The standard device is registered as id 1 and is used when a path has no device prefix.
    EXPECT_EQ(File_GetDefaultDeviceID(), 1);
    EXPECT_STREQ(File_GetDeviceName(1), "LOCAL:");
    int32_t id = 0;
    EXPECT_EQ(File_IsValidDevicename(&id, "LOCAL:a.txt"), 1);
    EXPECT_EQ(id, 1);
    EXPECT_EQ(File_IsValidDevicename(nullptr, "local:a.txt"), 0);  // names keep their case
    EXPECT_EQ(File_GetDeviceID("nodevice.txt"), 1);
}

TEST_F(FileTest, WriteThenReadBackThroughBothSpellings) {
    File* f = File_New("LOCAL:hello.txt", "w");
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->zFilename, "LOCAL:hello.txt");
    // File_Write answers 1 on success, while File_printf answers the number of characters written,
    // here 4 for "42-x".
    EXPECT_EQ(File_Write(f, "abc", 3), 1);
    EXPECT_EQ(File_printf(f, "%d-%s", 42, "x"), 4);
    File_Delete(f);
    EXPECT_EQ(ReadFile(dir.file("hello.txt")), "abc42-x");
    EXPECT_EQ(ReadAll("hello.txt"), "abc42-x");
    EXPECT_EQ(ReadAll("LOCAL:hello.txt"), "abc42-x");
    // The written file and both loads have released their handles.
    EXPECT_EQ(devSTD_GetOpenCount(), 0);
}

TEST_F(FileTest, RealsArePrintedToNearestAndTheModeStays) {
    File* f = File_New("LOCAL:reals.txt", "w");
    ASSERT_NE(f, nullptr);
    File_printf(f, "%f %f", 0.3, -2.9999999);
    File_Delete(f);
    // -2.9999999 comes out as -3.000000, which only rounding to nearest gives; the next check
    // expects the floating-point mode to read toward zero after the call.
    EXPECT_EQ(ReadFile(dir.file("reals.txt")), "0.300000 -3.000000");
    EXPECT_EQ(std::fegetround(), FE_TOWARDZERO);
}

TEST_F(FileTest, WritingCreatesTheDirectoryTree) {
    File* f = File_New("LOCAL:t1/t2/f", "w");
    ASSERT_NE(f, nullptr);
    File_Delete(f);
    EXPECT_TRUE(vaq2test::FileExists(dir.file("t1/t2/f")));
    // Back-slashes are separators too.
    f = File_New("LOCAL:u1\\u2\\g", "w");
    ASSERT_NE(f, nullptr);
    File_Delete(f);
    EXPECT_TRUE(vaq2test::FileExists(dir.file("u1/u2/g")));
}

TEST_F(FileTest, ShortReadAtEndOfFileAnswersZero) {
    WriteFile(dir.file("ten.bin"), "0123456789");
    File* f = File_New("LOCAL:ten.bin", "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(File_GetSize(f), 10);
    File_Seek(f, 5, FILE_SEEK_SET);
    EXPECT_EQ(File_GetPos(f), 5);
    char buf[10];
    // Only 5 bytes remain after position 5, so a 10-byte read answers 0 and sets end of file; a
    // read that fits, and a zero-length read, answer 1.
    EXPECT_EQ(File_Read(f, buf, 10), 0);
    EXPECT_EQ(File_IsEOF(f), 1);
    File_Seek(f, -3, FILE_SEEK_END);
    EXPECT_EQ(File_Read(f, buf, 3), 1);
    EXPECT_EQ(std::string(buf, 3), "789");
    EXPECT_EQ(File_Read(f, buf, 0), 1);
    File_Delete(f);
}

TEST_F(FileTest, AliasAlternativesAreTriedInTurn) {
    WriteFile(dir.file("b/only.txt"), "second");
    // Alternatives are separated by ';'. Only b/ holds only.txt, so loading and the existence
    // check fall through to the second alternative.
    ASSERT_EQ(File_RegisterAlias("DATA:", "LOCAL:a/;LOCAL:b/"), 1);
    EXPECT_EQ(ReadAll("DATA:only.txt"), "second");
    EXPECT_EQ(File_Exists("DATA:only.txt"), 1);
    EXPECT_EQ(File_Exists("DATA:none.txt"), 0);

    char out[FILE_MAX_PATH];
    EXPECT_EQ(File_SubstituteAlias(out, "DATA:x\\y.txt", 0, 0), 1);
    EXPECT_STREQ(out, "LOCAL:a/x/y.txt");
    // The third argument selects the alternative. This call takes alternative 1, and its result
    // comes back in upper case, with back-slashes turned into slashes as in the first call.
    EXPECT_EQ(File_SubstituteAlias(out, "DATA:x\\y.txt", 1, 1), 0);
    EXPECT_STREQ(out, "LOCAL:B/X/Y.TXT");
    EXPECT_STREQ(File_GetLastSubstitutedFilename(), "LOCAL:B/X/Y.TXT");
    // Only alternatives 0 and 1 exist, so asking for 2 is fatal.
    EXPECT_EXIT(File_SubstituteAlias(out, "DATA:x", 2, 0), testing::ExitedWithCode(1),
                "Error in alias path: LOCAL:a/;LOCAL:b/");
}

TEST_F(FileTest, AliasTableStaysUnbroken) {
    File_RegisterAlias("ONE:", "LOCAL:1/");
    File_RegisterAlias("TWO:", "LOCAL:2/");
    File_RegisterAlias("THREE:", "LOCAL:3/");
    File_RegisterAlias("TWO:", "LOCAL:22/");  // replaces
    char out[FILE_MAX_PATH];
    File_SubstituteAlias(out, "TWO:f", 0, 0);
    EXPECT_STREQ(out, "LOCAL:22/f");
    // Removing the first entry must leave THREE: still reachable.
    File_RemoveAlias("ONE:");
    File_SubstituteAlias(out, "ONE:f", 0, 0);
    EXPECT_STREQ(out, "ONE:f");  // no alias: copied as it stands
    File_SubstituteAlias(out, "THREE:f", 0, 0);
    EXPECT_STREQ(out, "LOCAL:3/f");
    File_CleanAlias();
    File_SubstituteAlias(out, "TWO:f", 0, 0);
    EXPECT_STREQ(out, "TWO:f");
}

TEST_F(FileTest, FullAliasTableIsFatal) {
    char name[16];
    // Fills every alias slot so the next registration finds none left.
    for (int i = 0; i < FILE_MAX_ALIASES; ++i) {
        std::snprintf(name, sizeof(name), "A%d:", i);
        ASSERT_EQ(File_RegisterAlias(name, "LOCAL:x/"), 1);
    }
    EXPECT_EXIT(File_RegisterAlias("FULL:", "LOCAL:y/"), testing::ExitedWithCode(1),
                "Failed to register alias: FULL:");
}

TEST_F(FileTest, DirectoryListingNamesEntriesWithDevice) {
    WriteFile(dir.file("d/.hidden"), "h");
    WriteFile(dir.file("d/file.txt"), "12345");
    WriteFile(dir.file("d/sub/inner"), "");
    Listed l;
    // The hidden dot-file is skipped, and the sub-directory is listed but not entered, giving two
    // entries, each named with its device and directory.
    EXPECT_EQ(File_DirList("LOCAL:d", Collect, &l), 2);
    ASSERT_EQ(l.names.size(), 2u);
    EXPECT_EQ(l.names[0], "LOCAL:d/file.txt");
    EXPECT_EQ(l.dirs[0], 0);
    EXPECT_EQ(l.sizes[0], 5);
    EXPECT_EQ(l.names[1], "LOCAL:d/sub");
    EXPECT_EQ(l.dirs[1], 1);
    // A trailing "/" gives no doubled separator; the root lists without one.
    Listed l2;
    EXPECT_EQ(File_DirList("LOCAL:d/", Collect, &l2), 2);
    EXPECT_EQ(l2.names[0], "LOCAL:d/file.txt");
    Listed root;
    // The root holds only d, which is listed as LOCAL:d.
    EXPECT_EQ(File_DirList("LOCAL:", Collect, &root), 1);
    EXPECT_EQ(root.names[0], "LOCAL:d");
    // A missing directory lists nothing and answers 0.
    EXPECT_EQ(File_DirList("LOCAL:missing", nullptr, nullptr), 0);
}

TEST_F(FileTest, DirectoryListingAddsEveryAlternative) {
    WriteFile(dir.file("a/1"), "");
    WriteFile(dir.file("b/2"), "");
    WriteFile(dir.file("b/3"), "");
    File_RegisterAlias("BOTH:", "LOCAL:a;LOCAL:b");
    Listed l;
    // Each alternative is listed in turn, and a prefix without a trailing slash still gets one
    // between the directory and the name.
    EXPECT_EQ(File_DirList("BOTH:", Collect, &l), 3);
    EXPECT_EQ(l.names, (std::vector<std::string>{"LOCAL:a/1", "LOCAL:b/2", "LOCAL:b/3"}));
}

// Paths from outside can never leave the working directory, and names that do
// not fit are refused rather than cut.
TEST_F(FileTest, PathsOutsideTheRootAreRefused) {
    WriteFile(dir.file("inside.txt"), "in");
    const std::string longName(FILE_MAX_PATH, 'n');
    const std::string longPath = "LOCAL:" + longName;
    // The refused paths include those that climb with .. through either separator, absolute paths,
    // a name of FILE_MAX_PATH characters, and the bare device.
    const char* refused[] = {
        "LOCAL:../escape.txt", "../escape.txt", "LOCAL:a/../../escape.txt", "LOCAL:a\\..\\..\\escape.txt",
        "LOCAL:/tmp/escape.txt", "/tmp/escape.txt", "\\tmp\\escape.txt", "LOCAL:..", longPath.c_str(),
        "LOCAL:",
    };
    for (const char* path : refused) {
        SCOPED_TRACE(path);
        EXPECT_EQ(File_New(path, "w"), nullptr);
        EXPECT_EQ(File_New(path, "r"), nullptr);
        EXPECT_EQ(File_Load(path, nullptr), nullptr);
        // t starts non-zero so the check can see that the call resets it to 0 on refusal.
        FileTime t = 1;
        EXPECT_EQ(File_GetFileTime(&t, path), -1);
        EXPECT_EQ(t, 0);
        EXPECT_EQ(File_Remove(path), 0);
    }
    EXPECT_EQ(File_DirList("LOCAL:..", nullptr, nullptr), 0);
    EXPECT_EQ(File_DirList("LOCAL:/", nullptr, nullptr), 0);
    EXPECT_EQ(devSTD_GetOpenCount(), 0);
    // Dots inside names are fine.
    File* ok = File_New("LOCAL:a..b/..c", "w");
    EXPECT_NE(ok, nullptr);
    File_Delete(ok);
}

TEST_F(FileTest, OverLongAliasExpansionIsRefusedNotCut) {
    const std::string dirName(200, 'd');
    // Expands to LOCAL: plus 201 characters of directory before the 64-character file name.
    File_RegisterAlias("LONG:", ("LOCAL:" + dirName + "/").c_str());
    const std::string name = "LONG:" + std::string(60, 'f') + ".txt";
    char out[FILE_MAX_PATH];
    File_SubstituteAlias(out, name.c_str(), 0, 0);
    // An expansion that does not fit leaves an empty string rather than a cut path.
    EXPECT_STREQ(out, "");
    EXPECT_EQ(File_New(name.c_str(), "w"), nullptr);
    EXPECT_EQ(File_IsFilenameValid(name.c_str()), 0);
    // Too long to register at all.
    EXPECT_EQ(File_RegisterAlias("TOOLONGPREFIX12345:", "LOCAL:"), 0);
    EXPECT_EQ(File_RegisterAlias("P:", std::string(FILE_MAX_PATH, 'p').c_str()), 0);
}

TEST_F(FileTest, DirectoriesAreNotOpenedAsFiles) {
    WriteFile(dir.file("sub/x"), "");
    EXPECT_EQ(File_New("LOCAL:sub", "r"), nullptr);
    EXPECT_EQ(File_New("LOCAL:sub", "w"), nullptr);
    EXPECT_EQ(File_Load("LOCAL:sub", nullptr), nullptr);
}

TEST_F(FileTest, EmptyFileLoadsAsEmptyBuffer) {
    WriteFile(dir.file("empty.txt"), "");
    int32_t size = -1;
    void* buffer = File_Load("LOCAL:empty.txt", &size);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(size, 0);
    // Even an empty file gets a buffer holding the trailing zero byte.
    EXPECT_EQ(static_cast<char*>(buffer)[0], 0);
    File_Flush(buffer);
}

TEST_F(FileTest, LoadedBuffersAreListedUntilFlushed) {
    WriteFile(dir.file("a.txt"), "aa");
    WriteFile(dir.file("b.txt"), "bbb");
    int32_t size = 0;
    void* a = File_Load("LOCAL:a.txt", &size);
    void* b = File_Load("LOCAL:b.txt", &size);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(static_cast<char*>(b)[3], 0);  // zero byte after the data
    // Both loads stay listed until they are flushed.
    EXPECT_EQ(File_EnumerateLoadedFiles(nullptr, nullptr), 2);
    const FileLoadInfo* info = File_GetLoadInfo(b);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->zName, "LOCAL:b.txt");
    EXPECT_EQ(info->nSize, 3);
    File_Flush(a);
    EXPECT_EQ(File_EnumerateLoadedFiles(nullptr, nullptr), 1);
    // A second flush of a finds no loaded file at that address and is fatal.
    EXPECT_EXIT(File_Flush(a), testing::ExitedWithCode(1), "No files loaded at address");
    File_Flush(b);
    int32_t untouched = 77;
    EXPECT_EQ(File_Load("LOCAL:missing.txt", &untouched), nullptr);
    // A failed load leaves the size argument untouched.
    EXPECT_EQ(untouched, 77);
}

TEST_F(FileTest, DirectLoadStandsInForAsyncLoad) {
    WriteFile(dir.file("a.txt"), "async");
    int32_t size = 0;
    File* f = File_LoadAsync("LOCAL:a.txt", &size);
    ASSERT_NE(f, nullptr);
    // The direct-load device satisfies the load at once, so it is complete and the byte count is
    // known immediately.
    EXPECT_EQ(f->nDeviceID, FILE_DIRECT_LOAD_DEVICE);
    EXPECT_EQ(File_IsAsyncReadComplete(f), 1);
    EXPECT_EQ(File_GetAsyncBytesRead(f), 5);
    EXPECT_EQ(size, 5);
    // A second asynchronous load while the first File is still alive is fatal.
    EXPECT_EXIT(File_LoadAsync("LOCAL:a.txt", &size), testing::ExitedWithCode(1),
                "Cannot load more than one file at a time asynchronously.");
    // The buffer pointer is read before File_Delete, since f cannot be used after it; the buffer
    // itself is then released separately with File_Flush.
    void* buffer = f->pBuffer;
    File_Delete(f);
    File_Flush(buffer);
    // Once the first load is deleted and flushed, a new one is allowed.
    f = File_LoadAsync("LOCAL:a.txt", &size);
    ASSERT_NE(f, nullptr);
    buffer = f->pBuffer;
    File_Delete(f);
    File_Flush(buffer);
    EXPECT_EQ(File_LoadAsync("LOCAL:missing", &size), nullptr);
}

TEST_F(FileTest, SeventeenthOpenFails) {
    std::vector<File*> open;
    for (int i = 0; i < DEVSTD_MAX_FILES; ++i) {
        File* f = File_New(("LOCAL:f" + std::to_string(i)).c_str(), "w");
        ASSERT_NE(f, nullptr);
        open.push_back(f);
    }
    // All DEVSTD_MAX_FILES handles are in use, so the device refuses one more.
    EXPECT_EQ(File_New("LOCAL:one-more", "w"), nullptr);
    for (File* f : open) File_Delete(f);
    EXPECT_EQ(devSTD_GetOpenCount(), 0);
}

TEST_F(FileTest, AccessCodesAndBadOpenMode) {
    struct Case {
        const char* access;
        int32_t code;
    };
    // Read answers 1, write 2 and either update mode 3; anything else, including "rb" and append,
    // answers 0.
    const Case cases[] = {{"r", 1}, {"w", 2}, {"w+", 3}, {"r+", 3}, {"rb", 0}, {"", 0}, {"a", 0}};
    for (const Case& c : cases) EXPECT_EQ(File_GetCreationMode(c.access), c.code) << c.access;
    // The message carries the mode code and the name without its device.
    EXPECT_EXIT(File_New("LOCAL:x.txt", "a"), testing::ExitedWithCode(1), "Illegal openmode \\(0\\) for file x.txt.");
}

TEST_F(FileTest, BadSeekOriginIsFatal) {
    File* f = File_New("LOCAL:s.txt", "w");
    ASSERT_NE(f, nullptr);
    // A seek origin the layer does not know is fatal.
    EXPECT_EXIT(File_Seek(f, 0, 3), testing::ExitedWithCode(1), "Unkown seek origin");
    File_Delete(f);
}

TEST_F(FileTest, NoDeviceIsFatal) {
    File_RemoveDevices();
    // With no devices registered, both an explicit device and a path relying on the default device
    // fail.
    EXPECT_EXIT(File_New("LOCAL:x", "r"), testing::ExitedWithCode(1), "Illegal device name in path: \"LOCAL:x\".");
    EXPECT_EXIT(File_DirList("d", nullptr, nullptr), testing::ExitedWithCode(1), "Illegal device name in path: \"d\".");
    File_SetDefaultDeviceID(2);
    // Device id 2 was never registered, so a path without a device reports that device as not
    // present.
    EXPECT_EXIT(File_New("x", "r"), testing::ExitedWithCode(1), "Device not present: ");
}

TEST_F(FileTest, RemoveAndFileTimes) {
    WriteFile(dir.file("old.txt"), "x");
    FileTime t = 0;
    EXPECT_EQ(File_GetFileTime(&t, "LOCAL:old.txt"), 0);
    // A file that exists yields 0 and a positive time; File_CompareFileTime answers -1, 0 or 1.
    EXPECT_GT(t, 0);
    EXPECT_EQ(File_CompareFileTime(t, t), 0);
    EXPECT_EQ(File_CompareFileTime(t, t + 1), -1);
    EXPECT_EQ(File_CompareFileTime(t + 1, t), 1);
    // Remove answers 1 on success, and 0 when it refuses, as for the directory below.
    EXPECT_EQ(File_Remove("LOCAL:old.txt"), 1);
    EXPECT_FALSE(vaq2test::FileExists(dir.file("old.txt")));
    EXPECT_EQ(File_GetFileTime(&t, "LOCAL:old.txt"), -1);
    // Directories are not removed through the layer.
    WriteFile(dir.file("keep/x"), "");
    EXPECT_EQ(File_Remove("LOCAL:keep"), 0);
    EXPECT_TRUE(vaq2test::FileExists(dir.file("keep")));
}

TEST_F(FileTest, RenameReplacesTheTargetOnTheSameDevice) {
    WriteFile(dir.file("new.tmp"), "new");
    WriteFile(dir.file("out/file.bin"), "old");
    File_RegisterAlias("OUT:", "LOCAL:missing/;LOCAL:out/");
    // The target's first alternative is on the same device: the rename creates it there.
    EXPECT_EQ(File_Rename("LOCAL:new.tmp", "LOCAL:out/file.bin"), 0);
    EXPECT_EQ(ReadFile(dir.file("out/file.bin")), "new");
    EXPECT_FALSE(vaq2test::FileExists(dir.file("new.tmp")));
    // Through an alias whose second alternative holds the file.
    EXPECT_EQ(File_Rename("OUT:file.bin", "LOCAL:back.bin"), 0);
    EXPECT_EQ(ReadFile(dir.file("back.bin")), "new");
    // Missing sources, directories and unsafe paths are refused.
    EXPECT_EQ(File_Rename("LOCAL:none", "LOCAL:x"), -1);
    EXPECT_EQ(File_Rename("LOCAL:out", "LOCAL:x"), -1);
    // A target outside the working directory is refused, and the source stays in place.
    EXPECT_EQ(File_Rename("LOCAL:back.bin", "LOCAL:../x"), -1);
    EXPECT_TRUE(vaq2test::FileExists(dir.file("back.bin")));
}

TEST_F(FileTest, FilenameValidityNeedsAPresentDevice) {
    File_RegisterAlias("S:", "LOCAL:s/");
    EXPECT_EQ(File_IsFilenameValid("LOCAL:x"), 1);
    EXPECT_EQ(File_IsFilenameValid("S:x"), 1);
    // A bare name resolves to the default device in File_GetDeviceID, yet it counts as invalid
    // here: validity needs an explicit device or alias prefix.
    EXPECT_EQ(File_IsFilenameValid("x"), 0);
}

TEST(FileNames, Helpers) {
    char out[64];
    // The extension runs from the last dot, dot included; a name without a dot comes back whole.
    EXPECT_STREQ(File_GetFilenameExtension(out, sizeof(out), "LOCAL:scripts/a.qsc"), ".qsc");
    EXPECT_STREQ(File_GetFilenameExtension(out, sizeof(out), "noext"), "noext");
    EXPECT_STREQ(File_GetFilenameExtension(out, sizeof(out), ".rc"), ".rc");
    EXPECT_STREQ(File_GetFilenameExtension(nullptr, 0, "x.tar.gz"), ".gz");
    // The path is everything before the last separator of either kind; with no separator it is
    // empty.
    EXPECT_STREQ(File_GetFilenamePath(out, sizeof(out), "LOCAL:a/b/c"), "LOCAL:a/b");
    EXPECT_STREQ(File_GetFilenamePath(out, sizeof(out), "LOCAL:a\\b\\c"), "LOCAL:a\\b");
    EXPECT_STREQ(File_GetFilenamePath(out, sizeof(out), "c"), "");
    EXPECT_STREQ(File_GetFilenameNoPath(out, sizeof(out), "LOCAL:a/b/c"), "c");
    EXPECT_STREQ(File_GetFilenameNoPath(nullptr, 0, "LOCAL:c"), "c");
    EXPECT_STREQ(File_GetFilenameNoExtension(out, sizeof(out), "dir/name.qsc"), "dir/name");
    EXPECT_STREQ(File_GetFilenameNoExtension(out, sizeof(out), "name"), "name");
    // Results are cut to fit the given size including the terminator: a size of 4 gives three
    // characters, a size of 3 gives two.
    EXPECT_STREQ(File_GetFilenameNoExtension(out, 4, "abcdefg.qsc"), "abc");
    EXPECT_STREQ(File_GetFilenamePath(out, 3, "LOCAL:a/b"), "LO");
}

TEST_F(FileTest, DeviceNameRemoval) {
    char out[8];
    EXPECT_STREQ(File_RemoveDeviceNameFromPath(nullptr, 0, "LOCAL:dir/f"), "dir/f");
    // A buffer of 8 holds seven characters of "directory/f" once the device is removed.
    EXPECT_STREQ(File_RemoveDeviceNameFromPath(out, sizeof(out), "LOCAL:directory/f"), "directo");
    // A name whose device is unknown is returned as it stands.
    EXPECT_STREQ(File_GetRealFilename("OTHER:f"), "OTHER:f");
}

TEST(FileSafePath, Table) {
    struct Case {
        const char* path;
        int32_t safe;
    };
    // A path is unsafe when it is absolute or has .. as a whole component between either kind of
    // separator; the empty path counts as safe.
    const Case cases[] = {
        {"", 1},       {"a", 1},       {"a/b.c", 1},  {"..a", 1},   {"a..", 1},      {"./a", 1},
        {"..", 0},     {"../a", 0},    {"a/..", 0},   {"a/../b", 0}, {"a\\..\\b", 0}, {"/a", 0},
        {"\\a", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(File_IsSafeRelativePath(c.path), c.safe) << c.path;
    // FILE_MAX_PATH - 1 characters leave room for the terminator; FILE_MAX_PATH characters do not.
    EXPECT_EQ(File_IsSafeRelativePath(std::string(FILE_MAX_PATH - 1, 'a').c_str()), 1);
    EXPECT_EQ(File_IsSafeRelativePath(std::string(FILE_MAX_PATH, 'a').c_str()), 0);
}

}  // namespace

namespace {

// A fatal error ends a death test's child without destructors, so a scratch
// directory it made is never removed by its owner: it must lie inside the
// program's own scratch directory, which the program removes as it ends.
TEST(TestScratch, ADyingChildsTemporaryDirectoryLiesInsideTheProgramsScratchDirectory) {
    const char* tmp = std::getenv("TMPDIR");
    // The program must run with TMPDIR set and with that directory as its working directory.
    ASSERT_NE(tmp, nullptr);
    EXPECT_EQ(std::filesystem::current_path().string(), tmp) << "the program runs in its scratch directory";
    // The child makes a TempDir, prints its path and leaves through _Exit, which skips the
    // destructor; the printed path must begin under TMPDIR.
    EXPECT_EXIT(
        {
            TempDir dir;
            std::fprintf(stderr, "made %s\n", dir.path().c_str());
            std::_Exit(1);
        },
        testing::ExitedWithCode(1), "made " + std::string(tmp) + "/vaq2test-");
}

}  // namespace
