/*
 * Tests for the resource registry behind Resource_Load. A loaded file is either registered as one
 * raw resource or, when it is an "IRES" TVF pack or a "RESOURCE" legacy pack, registered together
 * with every member by case-insensitive name, with each member's data pointing into the pack's
 * buffer. Other tests cover ROM resources, unloading and flushing, name lists, file times,
 * aliases, async loads and the fatal stops for broken input. ResourceEnv gives each test a
 * temporary working directory with the File and Resource layers opened. PackBuilder writes real
 * packs through the TVF writer, and LegacyPack lays out legacy bytes by hand.
 */
#include "foundation/resource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "foundation/app.h"
#include "foundation/memory.h"
#include "foundation/tvf.h"

namespace {

// File layer and registry on a fresh working directory.
struct ResourceEnv {
    // Member order matters. The directory exists before the working directory moves into it, and
    // the move is undone first on destruction.
    vaq2test::TempDir dir;
    vaq2test::ScopedCwd cwd{dir.path()};
    ResourceEnv() {
        // File_Open comes before Resource_Open, and the destructor closes them in the reverse
        // order.
        File_Open();
        Resource_Open();
        // Clears any TVF error left from an earlier test so each test starts fresh.
        TVF_ResetError();
    }
    ~ResourceEnv() {
        Resource_Close();
        File_Close();
    }
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        vaq2test::WriteFile(dir.file(name), std::string(bytes.begin(), bytes.end()));
    }
};

// Builds "IRES" packs with the project's own writer. The texts it is given
// stay alive in the builder until the image is written.
struct PackBuilder {
    // A deque never moves its existing elements on push_back. So each c_str pointer handed to
    // TVF_SetChunkData stays valid as more texts are added.
    std::deque<std::string> texts;
    TVFContainerNode* root = TVF_NewContainterNode(TVF_ID_CONTAINER, TVF_MakeId("IRES"));
    ~PackBuilder() { TVF_DeleteContainerNode(root); }

    // A chunk holding the text, with its terminator when asked.
    void Chunk(TVFContainerNode* into, const char (&id)[5], const std::string& text, bool terminated,
               uint32_t alignment = 0) {
        texts.push_back(text);
        TVFChunkNode* c = TVF_NewChunkNode(TVF_MakeId(id));
        // A terminated chunk is one byte longer so that it carries the NUL. Unterminated chunks
        // hold the bare bytes.
        TVF_SetChunkData(c, texts.back().c_str(), static_cast<uint32_t>(text.size() + (terminated ? 1 : 0)), alignment);
        TVF_AddChunk(into, c);
    }
    // Writes the NAME chunk, then the body chunk of the given kind aligned to 16. With a source,
    // it adds a DBUG container of two CSTR chunks. The lookup tests expect the second one to be
    // reported.
    void Member(TVFContainerNode* into, const std::string& name, const char (&kind)[5], const std::string& bytes,
                const char* source = nullptr) {
        Chunk(into, "NAME", name, true);
        Chunk(into, kind, bytes, false, 16);
        if (source) {
            TVFContainerNode* debug = TVF_NewContainterNode(TVF_ID_CONTAINER, TVF_MakeId("DBUG"));
            TVF_AddContainer(into, debug);
            Chunk(debug, "CSTR", "stale.txt", true);
            Chunk(debug, "CSTR", source, true);
        }
    }
    // Returns the nested IRES container so the caller can add members under the given name.
    TVFContainerNode* Nested(TVFContainerNode* into, const std::string& name) {
        Chunk(into, "NAME", name, true);
        TVFContainerNode* nested = TVF_NewContainterNode(TVF_ID_CONTAINER, TVF_MakeId("IRES"));
        TVF_AddContainer(into, nested);
        return nested;
    }
    std::vector<uint8_t> Image() {
        // The buffer is sized from TVF_GetImageSize, and a successful write returns 1.
        std::vector<uint8_t> image(TVF_GetImageSize(root));
        EXPECT_EQ(TVF_WriteToBuffer(root, image.data(), image.size()), 1);
        return image;
    }
};

void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    if (b.size() < at + 4) b.resize(at + 4);
    // Writes the value little-endian, growing the buffer as needed. For example 0xDEADBEEF becomes
    // EF BE AD DE.
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Copies the bytes without any terminator.
void PutText(std::vector<uint8_t>& b, size_t at, const std::string& text) {
    if (b.size() < at + text.size()) b.resize(at + text.size());
    std::memcpy(b.data() + at, text.data(), text.size());
}

struct LegacyEntry {
    std::string name;
    std::string data;
};

// A legacy pack laid out by hand: 32-byte header, entries on 32-byte steps.
std::vector<uint8_t> LegacyPack(const std::vector<LegacyEntry>& entries, std::vector<size_t>* dataOffsets = nullptr) {
    // The header is 32 bytes: "RESOURCE" at 0 and the entry count at 8. Each entry holds a marker
    // word, then the data size at +4, the name size at +8 and the name at +12.
    std::vector<uint8_t> b(32, 0);
    PutText(b, 0, "RESOURCE");
    PutU32(b, 8, static_cast<uint32_t>(entries.size()));
    size_t at = 32;
    for (const LegacyEntry& e : entries) {
        PutU32(b, at, 0xDEADBEEF);
        PutU32(b, at + 4, static_cast<uint32_t>(e.data.size()));
        PutU32(b, at + 8, static_cast<uint32_t>(e.name.size()));
        PutText(b, at + 12, e.name);
        // (x + 31) / 32 * 32 rounds up to the next 32-byte step and leaves exact multiples
        // unchanged. For example, a name ending at 47 puts the data at 64.
        size_t data = (at + 12 + e.name.size() + 31) / 32 * 32;
        PutText(b, data, e.data);
        if (dataOffsets) dataOffsets->push_back(data);
        at = (data + e.data.size() + 31) / 32 * 32;
        // Pads with zeros up to the next step. An entry with empty data still ends on a step.
        b.resize(at, 0);
    }
    return b;
}

bool Inside(const void* p, const void* base, size_t size) {
    auto* b = static_cast<const uint8_t*>(base);
    auto* q = static_cast<const uint8_t*>(p);
    // The range is half-open, so a pointer at base + size counts as outside.
    return q >= b && q < b + size;
}

}  // namespace

TEST(ResourcePack, MembersAreFoundWithoutLetterCaseAndPointIntoThePack) {
    ResourceEnv env;
    PackBuilder pack;
    pack.Member(pack.root, "LOCAL:Models/Crate.MDL", "BODY", "crate bytes", "src/crate.max");
    pack.Member(pack.root, "LOCAL:readme.txt", "CSTR", "hello");
    TVFContainerNode* nested = pack.Nested(pack.root, "LOCAL:inner.res");
    pack.Member(nested, "LOCAL:Inner/Deep.bin", "BODY", "deep");
    pack.Member(pack.root, "LOCAL:after.bin", "BODY", "after");
    std::vector<uint8_t> image = pack.Image();
    env.Write("pack.res", image);

    int32_t size = 0;
    void* packData = Resource_Load("LOCAL:pack.res", &size);
    ASSERT_NE(packData, nullptr);
    EXPECT_EQ(size, static_cast<int32_t>(image.size()));
    EXPECT_EQ(std::memcmp(packData, image.data(), image.size()), 0);

    // Already registered: no file is read (the file goes away to prove it).
    std::remove(env.dir.file("pack.res").c_str());
    // The lookup differs from the registered name only in letter case. It must still return the
    // member's pointer inside the pack.
    void* crate = Resource_Load("local:models/crate.mdl", &size);
    EXPECT_TRUE(Inside(crate, packData, image.size()));
    EXPECT_EQ(size, 11);
    EXPECT_EQ(std::memcmp(crate, "crate bytes", 11), 0);
    // The body chunk was asked for with 16-byte alignment. The member's data is required to start
    // on an 8-byte boundary.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(crate) % 8, 0u);
    EXPECT_STREQ(Resource_GetOriginalFilename("LOCAL:MODELS/CRATE.MDL"), "src/crate.max");
    // A member without a DBUG container has no original name.
    EXPECT_EQ(Resource_GetOriginalFilename("LOCAL:readme.txt"), nullptr);

    void* deep = Resource_Load("LOCAL:inner/deep.BIN", &size);
    EXPECT_EQ(size, 4);
    EXPECT_EQ(std::memcmp(deep, "deep", 4), 0);
    // A nested pack is registered under its NAME with size 0. Its pointer is the IRES container
    // itself.
    void* inner = Resource_Load("LOCAL:inner.res", &size);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(TVF_GetContainerType(inner), TVF_MakeId("IRES"));
    EXPECT_TRUE(Resource_IsLoaded("LOCAL:AFTER.bin"));
    // The name comes back in its registered spelling, not the spelling of the lookup.
    EXPECT_EQ(Resource_GetFilenameByPointer(deep), std::string("LOCAL:Inner/Deep.bin"));
    // The hash ignores letter case, like every lookup here.
    EXPECT_EQ(Resource_GetHashValue("LOCAL:Inner/Deep.bin"), Resource_GetHashValue("local:inner/deep.bin"));
}

TEST(ResourcePack, UnloadingAMemberKeepsItAndUnloadingThePackRemovesAll) {
    ResourceEnv env;
    PackBuilder pack;
    pack.Member(pack.root, "LOCAL:a.bin", "BODY", "aaaa");
    TVFContainerNode* nested = pack.Nested(pack.root, "LOCAL:n.res");
    pack.Member(nested, "LOCAL:b.bin", "BODY", "bb");
    env.Write("pack.res", pack.Image());
    void* data = Resource_Load("LOCAL:pack.res", nullptr);

    // Unloading members, or flushing a member's pointer, leaves them registered, because their
    // data belongs to the pack.
    Resource_Unload("LOCAL:a.bin");
    Resource_Unload("LOCAL:n.res");
    Resource_Flush(Resource_Load("LOCAL:b.bin", nullptr));
    EXPECT_TRUE(Resource_IsLoaded("LOCAL:a.bin"));
    EXPECT_TRUE(Resource_IsLoaded("LOCAL:n.res"));
    EXPECT_TRUE(Resource_IsLoaded("LOCAL:b.bin"));

    // Flushing the pack's own buffer removes the pack and every member, including members of the
    // nested pack.
    Resource_Flush(data);
    for (const char* name : {"LOCAL:pack.res", "LOCAL:a.bin", "LOCAL:n.res", "LOCAL:b.bin"})
        EXPECT_FALSE(Resource_IsLoaded(name)) << name;
    EXPECT_EQ(File_EnumerateLoadedFiles(nullptr, nullptr), 0);  // the pack's buffer went back

    // Unknown names and pointers change nothing.
    Resource_Unload("LOCAL:nothing");
    int32_t local = 0;
    Resource_Flush(&local);
}

TEST(ResourcePack, EarlierRegistrationWins) {
    ResourceEnv env;
    static const char rom[] = "rom";
    // The ROM resource is registered before any pack, so the pack's Shared.BIN is passed over.
    Resource_NewROMResource("LOCAL:shared.bin", sizeof rom, rom);
    PackBuilder first;
    first.Member(first.root, "LOCAL:Shared.BIN", "BODY", "from pack");
    first.Member(first.root, "LOCAL:one.bin", "BODY", "one");
    env.Write("first.res", first.Image());
    PackBuilder second;
    second.Member(second.root, "local:ONE.bin", "BODY", "two");
    TVFContainerNode* nested = second.Nested(second.root, "LOCAL:one.bin");  // taken: passed over with its contents
    second.Member(nested, "LOCAL:hidden.bin", "BODY", "hidden");
    second.Member(second.root, "LOCAL:two.bin", "BODY", "2");
    env.Write("second.res", second.Image());

    Resource_Load("LOCAL:first.res", nullptr);
    Resource_Load("LOCAL:second.res", nullptr);
    int32_t size = 0;
    // The ROM pointer comes back, not pack data.
    EXPECT_EQ(Resource_Load("LOCAL:shared.bin", &size), rom);
    EXPECT_EQ(std::memcmp(Resource_Load("LOCAL:one.bin", &size), "one", 3), 0);
    EXPECT_FALSE(Resource_IsLoaded("LOCAL:hidden.bin"));
    EXPECT_TRUE(Resource_IsLoaded("LOCAL:two.bin"));
    // Registering a name that is already taken returns null.
    EXPECT_EQ(Resource_Register("LOCAL:TWO.BIN", nullptr, nullptr, 0, RESOURCE_TYPE_ROM, nullptr), nullptr);
}

TEST(ResourcePack, SkipsDebugContainersWhereAGroupStarts) {
    ResourceEnv env;
    PackBuilder pack;
    TVFContainerNode* debug = TVF_NewContainterNode(TVF_ID_CONTAINER, TVF_MakeId("DBUG"));
    TVF_AddContainer(pack.root, debug);
    // The DBUG container comes before any NAME. It is skipped and is not attached to the member
    // that follows.
    pack.Chunk(debug, "CSTR", "lonely.c", true);
    pack.Member(pack.root, "LOCAL:m.bin", "BODY", "m");
    env.Write("pack.res", pack.Image());
    Resource_Load("LOCAL:pack.res", nullptr);
    EXPECT_TRUE(Resource_IsLoaded("LOCAL:m.bin"));
    EXPECT_EQ(Resource_GetOriginalFilename("LOCAL:m.bin"), nullptr);
}

TEST(ResourcePack, NameListIsListedLikeADirectory) {
    ResourceEnv env;
    PackBuilder pack;
    pack.Member(pack.root, "LOCAL:fonts/a.fnt", "BODY", "aaa");
    pack.Member(pack.root, "LOCAL:fonts/b.fnt", "BODY", "bbbbb");
    // A PATH body lists names separated by semicolons. Names that are not registered, such as
    // missing.fnt, are left out of the listing.
    pack.Member(pack.root, "LOCAL:fonts", "PATH", "LOCAL:fonts/a.fnt;LOCAL:fonts/missing.fnt;LOCAL:FONTS/B.FNT");
    env.Write("fonts.res", pack.Image());
    Resource_Load("LOCAL:fonts.res", nullptr);

    std::vector<std::pair<std::string, int32_t>> seen;
    auto collect = [](FileDirEntry* e, void* user) {
        EXPECT_EQ(e->isDirectory, 0);
        static_cast<std::vector<std::pair<std::string, int32_t>>*>(user)->emplace_back(e->zName, e->nSize);
    };
    // Lookup of the list itself ignores case. Each entry keeps the spelling used in the list and
    // gets the registered member's size.
    EXPECT_EQ(Resource_DirList("local:fonts", collect, &seen), 2);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(std::string("LOCAL:fonts/a.fnt"), 3));
    EXPECT_EQ(seen[1], std::make_pair(std::string("LOCAL:FONTS/B.FNT"), 5));

    // Anything else is a directory on disk.
    vaq2test::WriteFile(env.dir.file("disk/x.txt"), "x");
    seen.clear();
    EXPECT_EQ(Resource_DirList("LOCAL:disk", collect, &seen), 1);
}

TEST(ResourceFile, OtherFilesAreOneRawResource) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    // None of these is a pack. The near-misses are "RESOURCE" cut short, a TVF header cut one byte
    // short of its type, and a container of another type.
    const Case cases[] = {
        {"five bytes beginning with RES", "RESOU"},
        {"seven bytes", "RESOURC"},
        {"text", "just some text"},
        {"container header cut short", std::string("TVFF\x14\0\0\0\x04\0\0\0\0\0\0\0IRE", 19)},
        {"container of another type", std::string("TVFF\x14\0\0\0\x04\0\0\0\0\0\0\0FONT", 20)},
        {"empty file", ""},
    };
    for (const Case& c : cases) {
        ResourceEnv env;
        vaq2test::WriteFile(env.dir.file("raw.bin"), c.bytes);
        // The size is pre-set to −1 so that the empty file's 0 shows it was written.
        int32_t size = -1;
        void* data = Resource_Load("LOCAL:raw.bin", &size);
        ASSERT_NE(data, nullptr) << c.what;
        EXPECT_EQ(size, static_cast<int32_t>(c.bytes.size())) << c.what;
        EXPECT_EQ(std::memcmp(data, c.bytes.data(), c.bytes.size()), 0) << c.what;
        Resource* r = nullptr;
        ASSERT_TRUE(Resource_IsLoadedInternal("LOCAL:raw.bin", &r)) << c.what;
        // Each case must be registered as a single loaded resource of the FILE type.
        EXPECT_EQ(r->nType, RESOURCE_TYPE_FILE) << c.what;
        EXPECT_EQ(r->isLoaded, 1) << c.what;
        Resource_Flush(data);
        EXPECT_FALSE(Resource_IsLoaded("LOCAL:raw.bin")) << c.what;
    }
}

TEST(ResourceFile, LoadsThroughAliasAlternatives) {
    ResourceEnv env;
    // PACKS: tries LOCAL:a/ first, then LOCAL:b/. x.bin exists only under b, so it is registered
    // under LOCAL:b/x.bin and is reachable by either name.
    File_RegisterAlias("PACKS:", "LOCAL:a/;LOCAL:b/");
    vaq2test::WriteFile(env.dir.file("b/x.bin"), "xx");
    int32_t size = 0;
    void* data = Resource_Load("PACKS:x.bin", &size);
    EXPECT_EQ(size, 2);
    EXPECT_TRUE(Resource_IsLoaded("LOCAL:b/x.bin"));
    EXPECT_TRUE(Resource_IsLoaded("PACKS:X.BIN"));
    EXPECT_FALSE(Resource_IsLoaded("LOCAL:a/x.bin"));
    // A second load returns the same buffer rather than reading again.
    EXPECT_EQ(Resource_Load("PACKS:x.bin", nullptr), data);
    EXPECT_TRUE(Resource_Exists("PACKS:x.bin"));
    vaq2test::WriteFile(env.dir.file("a/disk.bin"), "d");
    // Exists also finds files on disk that were never loaded.
    EXPECT_TRUE(Resource_Exists("PACKS:disk.bin"));
    EXPECT_FALSE(Resource_Exists("PACKS:none.bin"));
}

TEST(ResourceFile, MembersCarryThePackFileTime) {
    ResourceEnv env;
    PackBuilder pack;
    pack.Member(pack.root, "LOCAL:m.bin", "BODY", "m");
    env.Write("pack.res", pack.Image());
    FileTime onDisk = 0;
    ASSERT_EQ(File_GetFileTime(&onDisk, "LOCAL:pack.res"), 0);
    Resource_Load("LOCAL:pack.res", nullptr);
    FileTime member = 0;
    // Members report the pack file's time. A known name returns 0, and an unknown one returns −1.
    EXPECT_EQ(Resource_GetFileTime(&member, "LOCAL:M.BIN"), 0);
    EXPECT_EQ(member, onDisk);
    EXPECT_EQ(Resource_CompareFileTime(member, onDisk), 0);
    EXPECT_EQ(Resource_GetFileTime(&member, "LOCAL:none.bin"), -1);
}

TEST(ResourceLegacy, LaysOutEntriesOn32ByteSteps) {
    ResourceEnv env;
    std::string longName(40, 'n');
    longName.replace(0, 6, "LOCAL:");
    std::vector<size_t> offsets;
    std::vector<uint8_t> pack = LegacyPack({{"abc", "0123456789"}, {longName, std::string(33, 'z')}}, &offsets);
    // Entry 1 at 32, its data at 64; entry 2 at 96, its data at 160; the pack ends at 224.
    ASSERT_EQ(offsets, (std::vector<size_t>{64, 160}));
    ASSERT_EQ(pack.size(), 224u);
    env.Write("old.res", pack);

    void* buffer = Resource_Load("LOCAL:old.res", nullptr);
    int32_t size = 0;
    // "ABC" finds the entry written as "abc". The pointer is the entry's data inside the loaded
    // buffer.
    auto* first = static_cast<uint8_t*>(Resource_Load("ABC", &size));
    EXPECT_EQ(first, static_cast<uint8_t*>(buffer) + 64);
    EXPECT_EQ(size, 10);
    auto* second = static_cast<uint8_t*>(Resource_Load(longName.c_str(), &size));
    EXPECT_EQ(second, static_cast<uint8_t*>(buffer) + 160);
    EXPECT_EQ(size, 33);

    // As with IRES packs, unloading a member keeps it, and unloading the pack removes every entry.
    Resource_Unload("abc");
    EXPECT_TRUE(Resource_IsLoaded("abc"));
    Resource_Unload("LOCAL:old.res");
    EXPECT_FALSE(Resource_IsLoaded("abc"));
    EXPECT_FALSE(Resource_IsLoaded(longName.c_str()));
}

TEST(ResourceLegacy, EntryWithATakenNameIsPassedOver) {
    ResourceEnv env;
    // "SAME" clashes with "same" without regard to case. The first entry keeps the name, and the
    // entries after the clash are still registered.
    env.Write("old.res", LegacyPack({{"same", "1"}, {"SAME", "2"}, {"other", "3"}}));
    Resource_Load("LOCAL:old.res", nullptr);
    EXPECT_EQ(*static_cast<char*>(Resource_Load("same", nullptr)), '1');
    EXPECT_TRUE(Resource_IsLoaded("other"));
}

TEST(ResourceROM, VersionHoldsTheTextAndItsTerminator) {
    ResourceEnv env;
    // sizeof includes the terminator, so the resource holds the text and its NUL.
    ASSERT_NE(Resource_NewROMResource("GLOBAL:version", sizeof APP_VERSION, APP_VERSION), nullptr);
    int32_t size = 0;
    void* data = Resource_Load("GLOBAL:version", &size);
    ASSERT_EQ(size, 4);
    EXPECT_EQ(std::memcmp(data, "1.2\0", 4), 0);

    // Read-only: neither unloading nor flushing removes it; deleting does.
    Resource_Unload("GLOBAL:version");
    Resource_Flush(data);
    EXPECT_TRUE(Resource_IsLoaded("global:VERSION"));
    Resource_DeleteROMResource("GLOBAL:version");
    EXPECT_FALSE(Resource_IsLoaded("GLOBAL:version"));
}

TEST(ResourceRegistry, EnumeratesInRegistrationOrder) {
    ResourceEnv env;
    static const char a[] = "a", b[] = "bb";
    Resource_NewROMResource("GLOBAL:a", 1, a);
    Resource_NewROMResource("GLOBAL:b", 2, b);
    Resource_Load("GLOBAL:b", nullptr);
    std::vector<std::string> seen;
    Resource_EnumerateLoadedResources(
        [](ResourceInfo* info, void* user) {
            auto* out = static_cast<std::vector<std::string>*>(user);
            out->push_back(std::string(info->zName) + ":" + std::to_string(info->nSize) + ":" +
                           std::to_string(info->isLoaded) + ":" + std::to_string(info->nType));
        },
        &seen);
    // Each record is name, size, isLoaded and type. Only b was loaded, and the order is the order
    // of registration.
    EXPECT_EQ(seen, (std::vector<std::string>{"GLOBAL:a:1:0:3", "GLOBAL:b:2:1:3"}));
    // After Resource_Clean nothing is left to enumerate, not even ROM resources.
    Resource_Clean();
    seen.clear();
    Resource_EnumerateLoadedResources([](ResourceInfo*, void* user) { static_cast<std::vector<std::string>*>(user)->push_back("x"); }, &seen);
    EXPECT_TRUE(seen.empty());
}

TEST(ResourceRegistry, CloseGivesEveryBufferBack) {
    vaq2test::TempDir dir;
    vaq2test::ScopedCwd cwd(dir.path());
    {
        PackBuilder pack;
        pack.Member(pack.root, "LOCAL:m.bin", "BODY", "m");
        std::vector<uint8_t> image = pack.Image();
        vaq2test::WriteFile(dir.file("pack.res"), std::string(image.begin(), image.end()));
    }
    vaq2test::WriteFile(dir.file("raw.bin"), "raw");
    // A legacy pack with a zero count and no entries.
    vaq2test::WriteFile(dir.file("old.res"), std::string("RESOURCE\0\0\0\0", 12));
    // The count is taken before either layer opens, so anything left allocated by opening, loading
    // or closing shows up in the final comparison.
    int32_t before = Mem_GetCurrentAllocations();
    File_Open();
    Resource_Open();
    Resource_Load("LOCAL:pack.res", nullptr);
    Resource_Load("LOCAL:raw.bin", nullptr);
    Resource_Load("LOCAL:old.res", nullptr);
    EXPECT_TRUE(Resource_IsLoaded("LOCAL:m.bin"));
    // One buffer each for the IRES pack, the raw file and the legacy pack.
    EXPECT_EQ(File_EnumerateLoadedFiles(nullptr, nullptr), 3);
    Resource_Close();
    EXPECT_EQ(File_EnumerateLoadedFiles(nullptr, nullptr), 0);
    File_Close();
    EXPECT_EQ(Mem_GetCurrentAllocations(), before);
}

TEST(ResourceAsync, RegisteredNameIsCompleteAtOnce) {
    ResourceEnv env;
    static const char text[] = "async";
    Resource_NewROMResource("GLOBAL:async", sizeof text, text);
    int32_t size = 0;
    // A name that is already registered needs no reading. The handle is complete at once, and
    // finishing returns the ROM pointer itself.
    File* handle = Resource_LoadAsync("GLOBAL:async", &size);
    ASSERT_NE(handle, nullptr);
    // 6 bytes: "async" and its terminator.
    EXPECT_EQ(size, 6);
    EXPECT_EQ(Resource_IsAsyncReadComplete(handle), 1);
    EXPECT_EQ(Resource_GetAsyncBytesRead(handle), 6);
    EXPECT_EQ(Resource_FinishAsyncRead(handle), text);
    // The handle is free again.
    EXPECT_EQ(Resource_FinishAsyncRead(Resource_LoadAsync("GLOBAL:async", nullptr)), text);
}

TEST(ResourceAsync, FileIsRegisteredWhenFinished) {
    ResourceEnv env;
    vaq2test::WriteFile(env.dir.file("late.bin"), "late");
    int32_t size = 0;
    // A file that is not registered yet is read through the handle and registered only when the
    // read is finished.
    File* handle = Resource_LoadAsync("LOCAL:late.bin", &size);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(Resource_IsAsyncReadComplete(handle), 1);
    void* data = Resource_FinishAsyncRead(handle);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::memcmp(data, "late", 4), 0);
    // After finishing, a plain load finds the registered buffer.
    EXPECT_EQ(Resource_Load("LOCAL:late.bin", nullptr), data);
}

TEST(ResourceDeathTest, FatalStops) {
    ResourceEnv env;
    static const char text[] = "t";
    // EXPECT_EXIT matches stderr against a regular expression. That is why parentheses and the
    // full stop are escaped below.
    EXPECT_EXIT(Resource_Load("LOCAL:missing.bin", nullptr), testing::ExitedWithCode(1),
                "Failed to load resource: 'LOCAL:missing.bin'");
    int32_t local = 0;
    EXPECT_EXIT(Resource_GetFilenameByPointer(&local), testing::ExitedWithCode(1),
                "Resource_GetFilenameByPointer\\(\\) : Couldn't locate resource at");
    EXPECT_EXIT(Resource_GetOriginalFilename("LOCAL:none"), testing::ExitedWithCode(1),
                "Resource_GetOriginalFilename\\(\\) : Resource LOCAL:none is not loaded\\.");
    Resource_NewROMResource("GLOBAL:t", 2, text);
    // This handle is never finished, so the second request goes past the limit and stops.
    Resource_LoadAsync("GLOBAL:t", nullptr);
    EXPECT_EXIT(Resource_LoadAsync("GLOBAL:t", nullptr), testing::ExitedWithCode(1),
                "Too many simultaneous async resources\\.");
}

// Broken packs: each is refused by the check and stops the program when parsed.
TEST(ResourceDeathTest, BrokenPacksStop) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    {
        PackBuilder p;
        p.Chunk(p.root, "NAME", "LOCAL:x", true);
        p.Chunk(p.root, "WHAT", "?", false);
        cases.push_back({"body of an unknown kind", p.Image()});
    }
    {
        PackBuilder p;
        p.Chunk(p.root, "NAME", "LOCAL:x", true);
        cases.push_back({"name with nothing after it", p.Image()});
    }
    {
        PackBuilder p;
        p.Chunk(p.root, "BODY", "x", false);
        cases.push_back({"group without a name", p.Image()});
    }
    {
        PackBuilder p;
        p.Chunk(p.root, "NAME", "LOCAL:x", false);
        p.Chunk(p.root, "BODY", "x", false);
        cases.push_back({"unterminated name", p.Image()});
    }
    {
        PackBuilder p;
        p.Chunk(p.root, "NAME", "", false);
        p.Chunk(p.root, "BODY", "x", false);
        cases.push_back({"empty name chunk", p.Image()});
    }
    {
        PackBuilder p;
        p.Chunk(p.root, "NAME", "LOCAL:x", true);
        TVFContainerNode* font = TVF_NewContainterNode(TVF_ID_CONTAINER, TVF_MakeId("FONT"));
        TVF_AddContainer(p.root, font);
        cases.push_back({"nested container of another type", p.Image()});
    }
    {
        PackBuilder p;
        TVFContainerNode* nested = p.Nested(p.root, "LOCAL:n");
        p.Chunk(nested, "NAME", "LOCAL:x", true);
        cases.push_back({"broken nested pack", p.Image()});
    }
    {
        PackBuilder p;
        p.Member(p.root, "LOCAL:x", "BODY", "x");
        TVFContainerNode* debug = TVF_NewContainterNode(TVF_ID_CONTAINER, TVF_MakeId("DBUG"));
        TVF_AddContainer(p.root, debug);
        p.Chunk(debug, "CSTR", "no end", false);
        cases.push_back({"unterminated source file name", p.Image()});
    }
    {
        PackBuilder p;
        p.Member(p.root, "LOCAL:x", "BODY", "0123456789");
        std::vector<uint8_t> image = p.Image();
        image.resize(image.size() - 1);
        cases.push_back({"pack cut short", image});
        image = p.Image();
        // Per the case name, the word at offset 8 of the image is the pack alignment. Writing 3
        // makes it not a power of two.
        PutU32(image, 8, 3);
        cases.push_back({"pack alignment not a power of two", image});
    }
    // "RESOURCE" and one byte, too short to hold the count at offset 8.
    cases.push_back({"legacy without its count", {'R', 'E', 'S', 'O', 'U', 'R', 'C', 'E', 1}});
    {
        std::vector<uint8_t> b = LegacyPack({{"a", "1"}});
        PutU32(b, 8, 1000000);
        cases.push_back({"legacy count past the end", b});
        b = LegacyPack({{"a", "1"}});
        // The first entry starts at 32. So offset 36 is its data size and offset 40 its name size.
        PutU32(b, 40, 512);
        cases.push_back({"legacy name too long", b});
        b = LegacyPack({{"a", "1"}});
        PutU32(b, 36, 0xFFFFFFFF);
        cases.push_back({"legacy data past the end", b});
        b = LegacyPack({{"abc", "1"}});
        // The name "abc" occupies 44 to 46, so cutting at 46 loses its last byte.
        b.resize(46);
        cases.push_back({"legacy name cut", b});
    }

    for (Case& c : cases) {
        // Resource_CheckPack returns a reason text for a broken pack and null otherwise.
        const char* why = Resource_CheckPack(c.bytes.data(), static_cast<int32_t>(c.bytes.size()));
        EXPECT_NE(why, nullptr) << c.what;
        // Each case gets a fresh environment. Resource_ParseFile must stop with the file's name in
        // the message.
        ResourceEnv env;
        EXPECT_EXIT(Resource_ParseFile("LOCAL:broken.res", c.bytes.data(), static_cast<int32_t>(c.bytes.size())),
                    testing::ExitedWithCode(1), "Error in resource file: 'LOCAL:broken.res'")
            << c.what;
    }
}

TEST(ResourceCheck, SoundPacksAndOtherFilesPass) {
    PackBuilder p;
    p.Member(p.root, "LOCAL:x", "BODY", "x", "x.c");
    std::vector<uint8_t> image = p.Image();
    EXPECT_EQ(Resource_CheckPack(image.data(), static_cast<int32_t>(image.size())), nullptr);
    // A legacy entry with an empty name and empty data still passes the check.
    std::vector<uint8_t> legacy = LegacyPack({{"a", "1"}, {"", ""}});
    EXPECT_EQ(Resource_CheckPack(legacy.data(), static_cast<int32_t>(legacy.size())), nullptr);
    const char text[] = "RESOURC";
    // Seven bytes that are not a full "RESOURCE" header are treated as a plain file and pass.
    EXPECT_EQ(Resource_CheckPack(text, 7), nullptr);
}
