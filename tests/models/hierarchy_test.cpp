/*
 * Checks the skeleton registry and the animation loader of models/hierarchy.h. Topology strings,
 * in which each byte is one bone's child count in depth-first order, are measured and turned into
 * bone masks. They are then registered into shared, reference-counted entries that carry bone
 * names, and animations built with MkAnim_Write attach to the entry of their skeleton. The fixture
 * publishes each image as a read-only resource and keeps the bytes alive; the tests load it with
 * Hierarchy_LoadAnim, read it event by event, and release it with Hierarchy_UnRegisterAnim and
 * Hierarchy_FreeAnim. The last test changes one valid description at a time and expects both
 * Hierarchy_CheckAnimImage and the loader to report the fault by name.
 */
#include "models/hierarchy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/anim_samples.h"
#include "common/test_support.h"
#include "foundation/file.h"
#include "foundation/memory.h"
#include "foundation/resource.h"
#include "foundation/tvf.h"
#include "models/chunk_order.h"
#include "mkdata/animwriter.h"

namespace {

// One root with one child: the two-bone skeleton that the walk animation loads onto.
const std::vector<uint8_t> kTwoBones = {1, 0};
// Each byte is one bone's child count in depth-first order: the root has two children, bone 1
// none, bone 2 one and bone 3 none.
const std::vector<uint8_t> kFourBones = {2, 0, 1, 0};

// Bone names as a model's "BNAM" chunk holds them: 16 bytes a bone.
std::string Names(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names) {
        // Longer names are cut to 16 characters and shorter ones are padded with NULs, so a
        // 16-character name is stored with no terminator.
        std::string field = n.substr(0, 16);
        field.resize(16, '\0');
        out += field;
    }
    return out;
}

// A shared sample description. The tests here expect it to load as a repeating two-bone animation
// named walk, with 11 events, one attach entry and a total time of 4800.
MkAnim Walk(const std::string& name = "walk") { return vaq2test::WalkAnim(name); }

// File layer, resource registry and hierarchy registry on a fresh directory.
// Images are published as read-only resources kept alive here.
class HierarchyTest : public testing::Test {
protected:
    vaq2test::TempDir dir;
    // The working directory for the test, so relative names such as walk.iff land in the temporary
    // directory.
    vaq2test::ScopedCwd cwd{dir.path()};
    // Each image stays here for the whole test because its resource points into its bytes. Growing
    // the outer vector moves the inner vectors without moving their buffers.
    std::vector<std::vector<uint8_t>> images;

    // Opened in this order and closed in reverse in TearDown; TVF_ResetError clears the chunk
    // reader's error state before anything is read.
    void SetUp() override {
        File_Open();
        Resource_Open();
        TVF_ResetError();
        Hierarchy_Open();
    }
    void TearDown() override {
        Hierarchy_Close();
        Resource_Close();
        File_Close();
    }

    // The resource name of the published image.
    std::string Publish(const MkAnim& anim, const std::string& name) {
        images.push_back(MkAnim_Write(anim));
        const std::string resource = "LOCAL:anims/" + name + ".iff";
        Resource_NewROMResource(resource.c_str(), static_cast<int32_t>(images.back().size()), images.back().data());
        return resource;
    }
    // The animation's own name comes from the description and not from name, so two loads may
    // share it.
    Anim* Load(const MkAnim& anim, const std::string& name) { return Hierarchy_LoadAnim(Publish(anim, name).c_str()); }
};

TEST(HierarchyTopology, LengthBonesAndMasks) {
    const uint8_t one[] = {0};
    EXPECT_EQ(Hierarchy_GetTopologyLength(one, 1), 1);
    EXPECT_EQ(Hierarchy_GetNumBones(one), 1);
    // Filled with 7 so that any byte the mask leaves alone shows up.
    uint8_t mask[256];
    std::memset(mask, 7, sizeof mask);
    Hierarchy_MarkSubHierarchy(one, 0, mask);
    EXPECT_EQ(mask[0], 1);
    EXPECT_EQ(mask[1], 7);  // nothing past the bones

    // Bones 1 and 2 are children of 0, bone 3 the child of 2.
    EXPECT_EQ(Hierarchy_GetTopologyLength(kFourBones.data(), 10), 4);
    EXPECT_EQ(Hierarchy_GetNumBones(kFourBones.data()), 4);
    // Marks bone 2 and everything below it, here bone 3, and clears the rest.
    Hierarchy_MarkSubHierarchy(kFourBones.data(), 2, mask);
    EXPECT_EQ(std::vector<uint8_t>(mask, mask + 4), (std::vector<uint8_t>{0, 0, 1, 1}));
    // A negative bone marks the opposite: every bone outside bone 2's subtree.
    Hierarchy_MarkSubHierarchy(kFourBones.data(), -2, mask);
    EXPECT_EQ(std::vector<uint8_t>(mask, mask + 4), (std::vector<uint8_t>{1, 1, 0, 0}));
    // From the root every bone is marked.
    Hierarchy_MarkSubHierarchy(kFourBones.data(), 0, mask);
    EXPECT_EQ(std::vector<uint8_t>(mask, mask + 4), (std::vector<uint8_t>{1, 1, 1, 1}));

    // A string that does not end within the bytes given, and one past 256 bones.
    EXPECT_EQ(Hierarchy_GetTopologyLength(kFourBones.data(), 3), -1);
    // Bytes 0 to 254 each give one child and byte 255 ends the chain: 256 bones, the longest chain
    // accepted here.
    std::vector<uint8_t> chain(300, 1);
    chain[255] = 0;
    EXPECT_EQ(Hierarchy_GetTopologyLength(chain.data(), chain.size()), 256);
    // Moving the end to byte 256 makes 257 bones, which is refused.
    chain[255] = 1;
    chain[256] = 0;
    EXPECT_EQ(Hierarchy_GetTopologyLength(chain.data(), chain.size()), -1);
}

TEST_F(HierarchyTest, SameTopologySharesOneEntryUntilTheLastUnRegister) {
    std::string names = Names({"root", "spine", "arm", "hand"});
    const std::string other = Names({"a", "b", "c", "d"});
    std::vector<uint8_t> copy = kFourBones;
    // Three registrations of one topology give one entry with three references; the copy is found
    // by its contents, not by its address.
    Hierarchy* first = Hierarchy_Register(kFourBones.data(), nullptr, nullptr);
    Hierarchy* second = Hierarchy_Register(copy.data(), nullptr, names.data());
    // The names from the first call that gives any, here the second call, are kept; the third
    // call's names are not used.
    Hierarchy* third = Hierarchy_Register(copy.data(), nullptr, other.data());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(second, first);
    EXPECT_EQ(third, first);
    // The registry keeps its own copies; the first names given stay.
    copy[0] = 9;
    names.assign(names.size(), 'x');
    EXPECT_EQ(std::memcmp(Hierarchy_GetTopology(first), kFourBones.data(), 4), 0);
    EXPECT_EQ(Hierarchy_GetBone(first, "arm"), 2);
    EXPECT_EQ(Hierarchy_GetBone(first, "root"), 0);

    // Walk has two bones, and no two-bone entry exists yet.
    Anim* anim = Load(Walk(), "walk");  // another skeleton: not found here
    EXPECT_EQ(anim->ptHierarchy, nullptr);
    Hierarchy* two = Hierarchy_Register(kTwoBones.data(), nullptr, nullptr);
    EXPECT_NE(two, first);
    // An animation loaded before its skeleton was registered is not attached afterwards.
    EXPECT_EQ(Hierarchy_GetAnim(two, "walk"), nullptr);  // loaded before its model
    Anim* walk = Load(Walk(), "walk2");
    EXPECT_EQ(walk->ptHierarchy, two);
    EXPECT_EQ(Hierarchy_GetAnim(two, "walk"), walk);

    Hierarchy_UnRegister(first);
    Hierarchy_UnRegister(first);
    EXPECT_EQ(Hierarchy_GetBone(first, "hand"), 3);  // one reference left
    // The last reference frees the entry: its animation lookups answer null and its bone lookups
    // exit.
    Hierarchy_UnRegister(first);
    EXPECT_EQ(Hierarchy_GetAnim(first, "walk"), nullptr);
    EXPECT_EXIT(Hierarchy_GetBone(first, "hand"), testing::ExitedWithCode(1), "Bone 'hand' could not be located");

    // The last model goes while the animation is loaded: the table goes, the
    // animation stays, and unregistering it later is harmless.
    Hierarchy_UnRegister(two);
    EXPECT_EQ(Hierarchy_GetAnim(two, "walk"), nullptr);
    EXPECT_EQ(Hierarchy_GetAnimTotalTime(two, "walk"), 0);
    Hierarchy_UnRegisterAnim(walk);
    Hierarchy_FreeAnim(walk);
    // The animation that was loaded without a skeleton is released in the same way.
    Hierarchy_UnRegisterAnim(anim);
    Hierarchy_FreeAnim(anim);
}

TEST_F(HierarchyTest, BoneNamesCompareOverSixteenCharacters) {
    const std::string names = Names({"root", "a_very_long_bone", "arm"});  // the middle one fills its 16 bytes
    // A root with two leaf children.
    const uint8_t topology[] = {2, 0, 0};
    Hierarchy* h = Hierarchy_Register(topology, nullptr, names.data());
    EXPECT_EQ(Hierarchy_GetBone(h, "a_very_long_bone"), 1);
    // Only the first 16 characters are compared, so the longer query still matches.
    EXPECT_EQ(Hierarchy_GetBone(h, "a_very_long_bone_and_more"), 1);
    EXPECT_EQ(Hierarchy_GetBone(h, "arm"), 2);
    // An unknown bone exits the process with code 1, and the message names the bone.
    EXPECT_EXIT(Hierarchy_GetBone(h, "leg"), testing::ExitedWithCode(1), "Bone 'leg' could not be located\n");
    // Registered without names: no bone can be found.
    Hierarchy* bare = Hierarchy_Register(kFourBones.data(), nullptr, nullptr);
    EXPECT_EXIT(Hierarchy_GetBone(bare, "root"), testing::ExitedWithCode(1), "Bone 'root' could not be located");
}

TEST_F(HierarchyTest, SixteenSkeletonsFitAndTheSeventeenthIsFatal) {
    // Chains of 1 to 16 bones are sixteen different topologies.
    std::vector<std::vector<uint8_t>> chains;
    std::vector<Hierarchy*> keys;
    for (int n = 1; n <= 16; ++n) {
        // n one-child bytes, then 0: a chain of n bones.
        std::vector<uint8_t> chain(static_cast<size_t>(n), 1);
        chain.back() = 0;
        chains.push_back(chain);
        keys.push_back(Hierarchy_Register(chains.back().data(), nullptr, nullptr));
        ASSERT_NE(keys.back(), nullptr);
    }
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(Hierarchy_GetNumBones(Hierarchy_GetTopology(keys[i])), static_cast<int32_t>(i + 1));
        // Each call adds a reference to the entry it finds.
        EXPECT_EQ(Hierarchy_Register(chains[i].data(), nullptr, nullptr), keys[i]);  // found, not added
    }
    // A seventeenth distinct topology exits with code 1.
    EXPECT_EXIT(Hierarchy_Register(kFourBones.data(), nullptr, nullptr), testing::ExitedWithCode(1),
                "more than 16 different skeletons");
    // A freed entry is taken again.
    Hierarchy_UnRegister(keys[3]);
    Hierarchy_UnRegister(keys[3]);
    Hierarchy* four = Hierarchy_Register(kFourBones.data(), nullptr, nullptr);
    // The four-bone skeleton takes the slot that was just freed.
    EXPECT_EQ(four, keys[3]);
    EXPECT_EQ(Hierarchy_GetNumBones(Hierarchy_GetTopology(four)), 4);
}

TEST_F(HierarchyTest, LoadedAnimationReadsItsFileInPlaceWithoutWritingIt) {
    Hierarchy* key = Hierarchy_Register(kTwoBones.data(), nullptr, nullptr);
    const std::string resource = Publish(Walk(), "walk");
    // The allocation count before the load; after FreeAnim it must be back at this value.
    const int32_t blocks = Mem_GetCurrentAllocations();
    Anim* anim = Hierarchy_LoadAnim(resource.c_str());
    // A second write of the same description gives the bytes that the loaded image must still
    // hold.
    const std::vector<uint8_t> written = MkAnim_Write(Walk());
    EXPECT_EQ(images.back(), written);  // the file's bytes are never written

    EXPECT_EQ(anim->ptHierarchy, key);
    EXPECT_EQ(Hierarchy_GetAnim(key, "walk"), anim);
    EXPECT_EQ(Hierarchy_GetAnim(key, "run"), nullptr);
    EXPECT_EQ(anim->isRepeat, 1);
    EXPECT_EQ(anim->nTotalTime, 4800);
    EXPECT_EQ(Hierarchy_GetAnimTotalTime(key, "walk"), 4800);
    EXPECT_EQ(Hierarchy_GetAnimTotalTime(key, "run"), 0);
    EXPECT_EQ(anim->nAnimatedBones, 2);
    EXPECT_EQ(anim->nEvents, 11);
    EXPECT_EQ(anim->nAttach, 1);
    EXPECT_STREQ(anim->zName, "walk");
    // As the only animation in its list, it has no next node.
    EXPECT_EQ(anim->tNode.ptNext, nullptr);

    // Stream order and the channels' chains.
    std::vector<const AnimEvent*> events;
    // GetFollowing walks the records in stream order, while GetNext follows one channel's chain of
    // keys, such as events 0, 6 and 9, the chain the displacement below is taken from.
    for (const AnimEvent* e = Anim_GetFirstEvent(anim); e; e = AnimEvent_GetFollowing(e)) events.push_back(e);
    ASSERT_EQ(events.size(), 11u);
    EXPECT_EQ(AnimEvent_GetKind(events[10]), ANIMEVENT_END);
    EXPECT_EQ(AnimEvent_GetNext(anim, events[0]), events[6]);
    EXPECT_EQ(AnimEvent_GetNext(anim, events[6]), events[9]);
    EXPECT_EQ(AnimEvent_GetNext(anim, events[9]), nullptr);
    EXPECT_EQ(AnimEvent_GetNext(anim, events[1]), nullptr);  // bone 0 has one key
    EXPECT_EQ(AnimEvent_GetNext(anim, events[2]), events[7]);
    EXPECT_EQ(Anim_GetAttachFirstKey(anim, 0), events[3]);
    EXPECT_EQ(AnimEvent_GetNext(anim, events[3]), events[8]);
    EXPECT_EQ(AnimEvent_GetNext(anim, events[8]), nullptr);

    // Field readers of each kind.
    EXPECT_EQ(AnimEvent_GetIndex(events[2]), 1);
    EXPECT_EQ(AnimEvent_GetTime(events[7]), 2400);
    const Quat32 rotation = AnimEvent_GetRotation(events[2]);
    EXPECT_EQ(rotation.x, 0.5f);
    EXPECT_EQ(rotation.nOperations, 3);
    EXPECT_EQ(AnimEvent_GetInTangent(events[2]).y, 1.0f);
    EXPECT_EQ(AnimEvent_GetOutTangent(events[2]).z, 1.0f);
    EXPECT_EQ(AnimEvent_GetBone(events[4]), 1);
    const Real32x9 pose = AnimEvent_GetAttachOrientation(events[4]);  // rows again
    EXPECT_EQ(pose.m01, 2.0f);
    EXPECT_EQ(pose.m10, 4.0f);
    EXPECT_EQ(pose.m22, 9.0f);
    EXPECT_EQ(pose.nOperations, 11);
    EXPECT_EQ(AnimEvent_GetAttachPosition(events[4]).z, 6.0f);
    EXPECT_EQ(AnimEvent_GetBone(events[5]), -1);
    EXPECT_EQ(AnimEvent_GetTriggerId(events[5]), -7);
    EXPECT_EQ(AnimEvent_GetTriggerOffset(events[5]).z, 1.0f);
    EXPECT_EQ(AnimEvent_GetAttachKeyPosition(events[8]).x, 2.0f);
    EXPECT_EQ(AnimEvent_GetAttachKeyRotation(events[8]).w, -1.0f);
    EXPECT_EQ(AnimEvent_GetAttachKeyRotation(events[8]).nOperations, 2);
    EXPECT_EQ(Anim_GetAttachBone(anim, 0), 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(Anim_GetAttachPoint(anim, 0)), "gun");

    // Root displacement: the last key of the chain minus the first.
    float delta[3] = {9, 9, 9};
    Hierarchy_GetAnimDeltaTranslation(delta, key, "walk");
    EXPECT_EQ(delta[0], 10.0f);
    EXPECT_EQ(delta[1], -4.0f);
    EXPECT_EQ(delta[2], 0.5f);
    // An unknown name gives zeros.
    Hierarchy_GetAnimDeltaTranslation(delta, key, "run");
    EXPECT_EQ(delta[0], 0.0f);

    // Unregistering takes the animation out of the skeleton's table; freeing it afterwards
    // releases what the load allocated.
    Hierarchy_UnRegisterAnim(anim);
    EXPECT_EQ(Hierarchy_GetAnim(key, "walk"), nullptr);
    Hierarchy_FreeAnim(anim);
    EXPECT_EQ(Mem_GetCurrentAllocations(), blocks);
}

TEST_F(HierarchyTest, ChunkIdsInEitherByteOrderLoadTheSameAnimation) {
    Hierarchy* key = Hierarchy_Register(kTwoBones.data(), nullptr, nullptr);
    // Written once and then copied for each case: every chunk id reversed, or every other id from
    // the first.
    const std::vector<uint8_t> written = MkAnim_Write(Walk());
    const struct {
        const char* zName;
        std::vector<uint8_t> image;
    } cases[] = {{"reversed", vaq2test::WithReversedChunkIds(written)},
                 {"mixed", vaq2test::WithReversedChunkIds(written, true)}};
    for (const auto& c : cases) {
        images.push_back(c.image);
        const std::string resource = std::string("LOCAL:anims/") + c.zName + ".iff";
        Resource_NewROMResource(resource.c_str(), static_cast<int32_t>(images.back().size()), images.back().data());
        // Neither byte order is a fault for the checker.
        ASSERT_EQ(Hierarchy_CheckAnimImage(images.back().data(), images.back().size()), nullptr) << c.zName;
        Anim* anim = Hierarchy_LoadAnim(resource.c_str());
        ASSERT_NE(anim, nullptr) << c.zName;
        EXPECT_EQ(anim->ptHierarchy, key) << c.zName;
        EXPECT_EQ(anim->nTotalTime, 4800) << c.zName;
        EXPECT_EQ(anim->nAnimatedBones, 2) << c.zName;
        EXPECT_EQ(anim->nEvents, 11) << c.zName;
        EXPECT_EQ(anim->nAttach, 1) << c.zName;
        EXPECT_STREQ(anim->zName, "walk") << c.zName;
        EXPECT_EQ(anim->isRepeat, 1) << c.zName;
        float delta[3] = {0, 0, 0};
        // The root displacement reads the same in either order.
        Hierarchy_GetAnimDeltaTranslation(delta, key, "walk");
        EXPECT_EQ(delta[0], 10.0f) << c.zName;
        Hierarchy_UnRegisterAnim(anim);
        Hierarchy_FreeAnim(anim);
    }
}

TEST_F(HierarchyTest, RootDisplacementOfOneKeyOrNoneIsZero) {
    Hierarchy* key = Hierarchy_Register(kTwoBones.data(), nullptr, nullptr);
    MkAnim still = Walk("still");  // the first root key only
    // Erasing index 9 before index 6 keeps index 6 pointing at the same record; what is left is
    // only the first root key.
    still.atEvents.erase(still.atEvents.begin() + 9);
    still.atEvents.erase(still.atEvents.begin() + 6);
    MkAnim none = still;  // no root key
    none.zName = "none";
    // Dropping record 0 as well leaves no root key at all.
    none.atEvents.erase(none.atEvents.begin());
    for (const MkAnim* description : {&still, &none}) {
        SCOPED_TRACE(description->zName);
        Anim* anim = Load(*description, description->zName);
        // Each description is found by its own name, so the two do not collide.
        ASSERT_EQ(Hierarchy_GetAnim(key, description->zName.c_str()), anim);
        float delta[3] = {9, 9, 9};
        Hierarchy_GetAnimDeltaTranslation(delta, key, description->zName.c_str());
        EXPECT_EQ(delta[0], 0.0f);
        EXPECT_EQ(delta[1], 0.0f);
        EXPECT_EQ(delta[2], 0.0f);
        Hierarchy_FreeAnim(anim);  // leaves its table too
        EXPECT_EQ(Hierarchy_GetAnim(key, description->zName.c_str()), nullptr);
    }
}

TEST_F(HierarchyTest, SameNameTwiceKeepsBothUntilEachIsUnRegistered) {
    Hierarchy* key = Hierarchy_Register(kTwoBones.data(), nullptr, nullptr);
    Anim* first = Load(Walk(), "walk");
    MkAnim longer = Walk();
    // The same animation name, walk, with a different total time, so the lookup result tells the
    // two apart.
    longer.nTotalTime = 9600;
    Anim* second = Load(longer, "walk_long");
    Anim* found = Hierarchy_GetAnim(key, "walk");
    // With two animations of one name, the lookup may answer either.
    EXPECT_TRUE(found == first || found == second);
    // Unregistering one leaves the other, whichever the table met first.
    Hierarchy_UnRegisterAnim(first);
    EXPECT_EQ(Hierarchy_GetAnim(key, "walk"), second);
    Hierarchy_FreeAnim(first);
    // Only the longer one is left, with 9600.
    EXPECT_EQ(Hierarchy_GetAnimTotalTime(key, "walk"), 9600);
    Hierarchy_UnRegisterAnim(second);
    EXPECT_EQ(Hierarchy_GetAnim(key, "walk"), nullptr);
    Hierarchy_FreeAnim(second);
}

TEST_F(HierarchyTest, FreeingReleasesTheFileAfterItsLastAnimation) {
    Hierarchy_Register(kTwoBones.data(), nullptr, nullptr);
    const std::vector<uint8_t> image = MkAnim_Write(Walk());
    // Written into the working directory, so the loader reads it as an ordinary file rather than
    // as a published resource.
    vaq2test::WriteFile(dir.file("walk.iff"), std::string(image.begin(), image.end()));
    Anim* first = Hierarchy_LoadAnim("walk.iff");
    Anim* second = Hierarchy_LoadAnim("walk.iff");  // the same file, a second record
    EXPECT_EQ(first->pFileData, second->pFileData);
    EXPECT_TRUE(Resource_IsLoaded("walk.iff"));
    // The file stays loaded while the second animation still reads from it.
    Hierarchy_FreeAnim(first);
    EXPECT_TRUE(Resource_IsLoaded("walk.iff"));
    EXPECT_EQ(AnimEvent_GetTime(Anim_GetFirstEvent(second)), 0);
    Hierarchy_FreeAnim(second);
    // Freeing the last animation releases the file.
    EXPECT_FALSE(Resource_IsLoaded("walk.iff"));
}

// Each row changes one thing of a valid description; the load is fatal with
// a message naming the file and the fault.
TEST_F(HierarchyTest, BrokenFilesAreFatalWithTheirFault) {
    struct Row {
        const char* zCase;
        std::function<void(MkAnim&)> fChange;
        const char* zFault;
    };
    // Gives a mutable reference to one event of the description, for rows that change a single
    // record.
    auto event = [](MkAnim& a, size_t i) -> MkAnimEvent& { return a.atEvents[i]; };
    const Row rows[] = {
        {"no header", [](MkAnim& a) { a.atOmitChunks = {"ANHD"}; }, "no \"ANHD\" chunk"},
        {"no stream", [](MkAnim& a) { a.atOmitChunks = {"EVNT"}; }, "no \"EVNT\" chunk"},
        {"no topology", [](MkAnim& a) { a.atOmitChunks = {"HIER"}; }, "no \"HIER\" chunk"},
        {"no attach entries", [](MkAnim& a) { a.atOmitChunks = {"ATTA"}; }, "no \"ATTA\" chunk"},
        {"short header", [](MkAnim& a) { a.nHeaderBytes = 52; }, "the \"ANHD\" chunk is too short"},
        {"name cut", [](MkAnim& a) { a.nHeaderBytes = 56; }, "the animation name is not terminated"},
        {"topology cut", [](MkAnim& a) { a.atTopology = {2, 0}; }, "the topology does not end"},
        {"topology of 257 bones",
         [](MkAnim& a) {
             // 257 bones, one more than the 256 the topology test accepts, so the string is
             // reported as not ending.
             a.atTopology.assign(257, 1);
             a.atTopology.back() = 0;
         },
         "the topology does not end"},
        {"total time 0", [](MkAnim& a) { a.nTotalTime = 0; }, "a total time below 1"},
        {"animated bones", [](MkAnim& a) { a.nAnimatedBones = 3; }, "more animated bones than the skeleton has"},
        {"negative event count", [](MkAnim& a) { a.nEventCount = -1; }, "a negative event count"},
        {"event count past the data", [](MkAnim& a) { a.nEventCount = 12; },
         "the event count runs past the \"EVNT\" data"},
        {"no end event", [](MkAnim& a) { a.isWithoutEnd = true; }, "the event stream has no end event"},
        {"length 0", [&](MkAnim& a) { event(a, 1).nLengthWords = 0; }, "an event record of length 0"},
        {"rotation too short", [&](MkAnim& a) { event(a, 2).nLengthWords = 17; },
         "an event record shorter than its kind"},
        {"trigger too short", [&](MkAnim& a) { event(a, 5).nLengthWords = 7; },
         "an event record shorter than its kind"},
        {"last record too long", [&](MkAnim& a) { event(a, 9).nLengthWords = 10; },
         "an event record runs past the \"EVNT\" data"},
        {"kind 8", [&](MkAnim& a) { event(a, 5).nKind = 8; }, "an unknown event kind"},
        {"kind 254", [&](MkAnim& a) { event(a, 5).nKind = 254; }, "an unknown event kind"},
        {"time going back", [&](MkAnim& a) { event(a, 5).nTime = 10; }, "event times not in ascending order"},
        {"next to itself", [&](MkAnim& a) { event(a, 1).nNext = 6; }, "a next key that is not a later event record"},
        {"next backwards", [&](MkAnim& a) { event(a, 2).nNext = 6; }, "a next key that is not a later event record"},
        {"next inside a record", [&](MkAnim& a) { event(a, 0).nNext = 7; },
         "a next key that is not a later event record"},
        {"next past the data", [&](MkAnim& a) { event(a, 0).nNext = 100000; },
         "a next key that is not a later event record"},
        {"next of another kind", [&](MkAnim& a) { event(a, 0).nNext = 24; }, "a next key of another kind"},
        {"rotation of bone 2", [&](MkAnim& a) { event(a, 7).nIndex = 2; },
         "a rotation key of a bone outside the skeleton"},
        {"trigger on bone 2",
         [&](MkAnim& a) { event(a, 5) = MkAnim_TriggerKey(100, 2, 1, {0, 0, 0}); },
         "an event on a bone outside the skeleton"},
        {"trigger on bone -2",
         [&](MkAnim& a) { event(a, 5) = MkAnim_TriggerKey(100, -2, 1, {0, 0, 0}); },
         "an event on a bone outside the skeleton"},
        {"attach pose on bone 5",
         [&](MkAnim& a) { event(a, 4) = MkAnim_AttachPoseKey(50, 0, 5, {}, {0, 0, 0}); },
         "an event on a bone outside the skeleton"},
        {"negative attach count", [](MkAnim& a) { a.nAttachCount = -1; }, "a negative attach entry count"},
        {"attach entries past the data", [](MkAnim& a) { a.nAttachCount = 2; },
         "the attach entries run past the \"ATTA\" data"},
        {"attach entry on bone 2", [](MkAnim& a) { a.atAttach[0].nBone = 2; },
         "an attach entry on a bone outside the skeleton"},
        {"first key inside a record", [](MkAnim& a) { a.atAttach[0].nFirstKey = 5; },
         "an attach entry's first key is not an event record"},
        {"first key past the data", [](MkAnim& a) { a.atAttach[0].nFirstKey = 1000; },
         "an attach entry's first key is not an event record"},
        {"first key on a trigger", [](MkAnim& a) { a.atAttach[0].nFirstKey = 70; },
         "an attach-object key shorter than 11 words"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.zCase);
        MkAnim a = Walk();
        row.fChange(a);
        images.push_back(MkAnim_Write(a));
        const std::vector<uint8_t>& image = images.back();
        // The checker returns the fault text, or null when it finds no fault.
        const char* fault = Hierarchy_CheckAnimImage(image.data(), image.size());
        if (!row.zFault) {
            EXPECT_EQ(fault, nullptr);
            continue;
        }
        ASSERT_NE(fault, nullptr);
        // The fault must start with the expected text; more text may follow it.
        EXPECT_EQ(std::string(fault).rfind(row.zFault, 0), 0u) << fault;
        const std::string name = std::string("LOCAL:anims/") + row.zCase + ".iff";
        // Published under the case name, which the fatal message quotes.
        Resource_NewROMResource(name.c_str(), static_cast<int32_t>(image.size()), image.data());
        // Loading exits with code 1 and prints the resource name and the fault.
        EXPECT_EXIT(Hierarchy_LoadAnim(name.c_str()), testing::ExitedWithCode(1),
                    "Animation \"" + name + "\": " + row.zFault);
    }
}

}  // namespace
