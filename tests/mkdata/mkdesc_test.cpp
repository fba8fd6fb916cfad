// Text descriptions give the same bytes as the writers given the same data,
// and every broken description is refused with its line and reason.
#include "mkdata/mkdesc.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <string>
#include <vector>

#include "foundation/resource.h"
#include "mkdata/animwriter.h"
#include "mkdata/mefwriter.h"
#include "mkdata/mtpwriter.h"
#include "mkdata/packwriter.h"

namespace {

// Reports failure through the test but still returns the image, which is empty on failure.
std::vector<uint8_t> Build(const std::string& text) {
    std::vector<uint8_t> image;
    std::string error;
    EXPECT_TRUE(MkDesc_Build("t.desc", text, &image, &error)) << error;
    return image;
}

// Seeds the image with bytes so the emptiness check proves a refused build clears it.
std::string BuildError(const std::string& text) {
    std::vector<uint8_t> image{1, 2, 3};
    std::string error;
    EXPECT_FALSE(MkDesc_Build("t.desc", text, &image, &error)) << text;
    EXPECT_TRUE(image.empty()) << text;
    return error;
}

constexpr char kSkinnedModel[] = R"(
kind 1   # skinned
bound 1 2 3 40.5
inner -1 -2 -3 20
outer 41
lodsize 4096
bones 2 0 1 0
bone root 0 0 0
bone a 1 0 0
bone b 0 1 0
bone lower right fing 0 0 1
attach A 1 2 3
attach B 4 5 6 2 0 1 0 -1 0 0 0 0 1
magic 7 8 9
magic 1 1 1 3
collision 0
material 0xFFFF 0xFFFF
material 5 12
vertex 0 0 0 bone 1
vertex 1 0 0 bone 2
vertex 0 1 0 bone 3
face 0 1 2
face 2 1 0 1 7
sphere 0 0 0 2 0 2 1 0
sphere 0 0 0 1 0 1
collision 1
material 0xFFFF 0xFFFF
vertex 0 0 0
vertex 1 0 0
vertex 0 1 0
face 0 1 2
sphere 0 0 0 2 0 1
)";

MkModel SkinnedModel() {
    MkModel m;
    m.nKind = 1;
    m.vSphereCentre = {1, 2, 3};
    m.vSphereRadius = 40.5f;
    m.vInnerCentre = {-1, -2, -3};
    m.vInnerRadius = 20;
    m.vOuterRadius = 41;
    m.vLODSize = 4096;
    m.atTopology = {2, 0, 1, 0};
    m.azBoneNames = {"root", "a", "b", "lower right fing"};  // blanks, and all 16 bytes
    m.atRestOffsets = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    MkAttachPoint a;
    a.zName = "A";
    a.vPosition = {1, 2, 3};
    MkAttachPoint b;
    b.zName = "B";
    b.vPosition = {4, 5, 6};
    b.nBone = 2;
    b.vOrientation = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    m.atAttachPoints = {a, b};
    m.atMagicVertices = {{{7, 8, 9}, 0}, {{1, 1, 1}, 3}};
    m.hasCollision = true;
    MkCollisionMesh& c0 = m.atCollision[0];
    c0.atMaterials = {{0xFFFF, 0xFFFF}, {5, 12}};
    // "vertex X Y Z bone N" puts N in the vertex's last field, here 1, 2 and 3.
    c0.atVertices = {{{0, 0, 0}, 0, 0, 1}, {{1, 0, 0}, 0, 0, 2}, {{0, 1, 0}, 0, 0, 3}};
    c0.atFaces = {{{0, 1, 2}, 0, 0xFFFF}, {{2, 1, 0}, 1, 7}};
    c0.atSpheres = {{{0, 0, 0}, 2, 0, 2, 1, 0}, {{0, 0, 0}, 1, 0, 1, 0, 0}};
    MkCollisionMesh& c1 = m.atCollision[1];
    c1.atMaterials = {{0xFFFF, 0xFFFF}};
    // Vertices of mesh 1 give no bone or uv, so those fields stay zero.
    c1.atVertices = {{{0, 0, 0}}, {{1, 0, 0}}, {{0, 1, 0}}};
    c1.atFaces = {{{0, 1, 2}, 0, 0xFFFF}};
    c1.atSpheres = {{{0, 0, 0}, 2, 0, 1, 0, 0}};
    return m;
}

TEST(MkDesc, AModelIsTheWritersModel) {
    EXPECT_EQ(Build(std::string("model\n") + kSkinnedModel), MkModel_Write(SkinnedModel()));
    // Lightmap coordinates in a rigid model; nothing else given leaves the defaults.
    MkModel rigid;
    rigid.hasCollision = true;
    // Only collision mesh 1 is described; mesh 0 keeps its defaults while hasCollision is set.
    rigid.atCollision[1].atMaterials = {{1, 2}};
    rigid.atCollision[1].atVertices = {{{1, 2, 3}, 0.25f, 0.5f, 0}};
    EXPECT_EQ(Build("model\ncollision 1\nmaterial 1 2\nvertex 1 2 3 uv 0.25 0.5\n"), MkModel_Write(rigid));
}

// A portal is a polygon whose faces fan out from its first vertex.
TEST(MkDesc, PortalsAreFannedPolygons) {
    MkModel m;
    // By these values each portal records where its vertices and faces start and how many, then
    // its number: portal 63's four vertices start at 3 and its two faces at 1.
    m.atPortals = {{0, 3, 0, 1, 5}, {3, 4, 1, 2, 63}};
    m.atPortalVertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 2}, {1, 0, 2}, {1, 1, 2}, {0, 1, 2}};
    // An n-vertex polygon fans into n - 2 faces from its first vertex: vertices 3,4,5,6 give
    // (3,4,5) and (3,5,6).
    m.atPortalFaces = {{0, 1, 2}, {3, 4, 5}, {3, 5, 6}};
    EXPECT_EQ(Build("model\nportal 5 0 0 0 1 0 0 0 1 0\nportal 63 0 0 2 1 0 2 1 1 2 0 1 2\n"), MkModel_Write(m));
    EXPECT_EQ(BuildError("model\nportal 64 0 0 0 1 0 0 0 1 0\n"),
              "t.desc:2: the portal number must be an integer from 0 to 63, not \"64\"");
    // A portal needs at least three X Y Z points after its number; eight or six coordinates are
    // refused with the same usage message.
    EXPECT_EQ(BuildError("model\nportal 1 0 0 0 1 0 0 0 1\n"),
              "t.desc:2: expected \"portal NUMBER X Y Z X Y Z X Y Z [X Y Z ...]\"");
    EXPECT_EQ(BuildError("model\nportal 1 0 0 0 1 0 0\n"),
              "t.desc:2: expected \"portal NUMBER X Y Z X Y Z X Y Z [X Y Z ...]\"");
}

// Reals read the same in every process, whatever rounding it runs in.
TEST(MkDesc, RealsAreReadToTheNearestFloat) {
    // The mode is saved and restored right after each build, before the check, so no failure
    // leaves the process in another rounding mode.
    const int rounding = std::fegetround();
    MkModel m;
    m.vOuterRadius = 0.258819f;
    // Each mode must parse "0.258819" to the same float as the literal 0.258819f.
    for (const int mode : {FE_TONEAREST, FE_TOWARDZERO, FE_UPWARD}) {
        std::fesetround(mode);
        const std::vector<uint8_t> image = Build("model\nouter 0.258819\n");
        std::fesetround(rounding);
        EXPECT_EQ(image, MkModel_Write(m)) << mode;
    }
}

TEST(MkDesc, AnArchiveHoldsEachModelAsAMember) {
    MkPack pack;
    MkModel plain;
    plain.vLODSize = 2;
    // Each archive member is stored under "LOCAL:models/" plus the model's name and ".mef", with
    // the first field false.
    pack.atMembers.push_back({false, "LOCAL:models/plain.mef", MkModel_Write(plain)});
    pack.atMembers.push_back({false, "LOCAL:models/skin.mef", MkModel_Write(SkinnedModel())});
    const std::vector<uint8_t> image =
        Build(std::string("models\n\nmodel plain\nlodsize 2\nmodel skin\n") + kSkinnedModel);
    EXPECT_EQ(image, MkPack_Write(pack));
    // The test takes a null result from the pack check as acceptance.
    EXPECT_EQ(Resource_CheckPack(image.data(), static_cast<int32_t>(image.size())), nullptr);
    // An archive may be empty.
    EXPECT_EQ(Build("models\n"), MkPack_Write(MkPack{}));
}

TEST(MkDesc, APackageResolvesModelNamesToIndexes) {
    MkPackage p;
    p.azModels = {"box", "skin3"};
    p.azShadowVolumes = {"shadow"};
    p.azAnims = {"idle", "walk"};
    p.azTextures = {"t0"};
    p.azPalettes = {"p0"};
    p.azVirModels = {"v1", "v2", "v3", "v4"};
    // With box at 0 and skin3 at 1, "virtual v1 skin3" resolves to 1 even though it comes before
    // the models, "virtual v4 box 1" to 0 with texture-table index 1, "none" is written as 2 here,
    // and a raw 8192 stays 8192.
    p.atInstances = {{1, {}}, {2, {}}, {8192, {0, 1}}, {0, {1}}};
    // "gtt 0x2001 5" shows hex is accepted: 0x2001 is 8193.
    p.atTextureTable = {{0, -1}, {8193, 5}};
    EXPECT_EQ(Build("package\n"
                    "virtual v1 skin3        # named before the model: resolved at the end\n"
                    "model box\nmodel skin3\nshadow shadow\nanim idle\nanim walk\ntexture t0\npalette p0\n"
                    "virtual v2 none\nvirtual v3 8192 0 1\nvirtual v4 box 1\n"
                    "gtt 0 -1\ngtt 0x2001 5\n"),
              MkPackage_Write(p));
}

TEST(MkDesc, AnAnimationStreamsItsKeysInTimeOrder) {
    MkAnim a;
    a.zName = "idle";
    a.isRepeat = 1;
    a.nTotalTime = 4800;
    a.nAnimatedBones = 3;
    a.atTopology = {2, 0, 0};
    const Quat32 unit{0, 0, 0, 1, 0};
    const Quat32 turned{0.5f, 0, 0, 0.75f, 0};
    // Keys are sorted by time and ties keep description order: at time 0 the translation, then
    // bone 1's rotation, then bone 2's; then 100, 2400 and 4800, although 4800 was written first.
    // A rotation of twelve numbers gives three quaternions, and each quaternion's fifth field is
    // 0.
    a.atEvents = {MkAnim_RootKey(0, {1, 2, 3}),
                  MkAnim_RotationKey(0, 1, unit),
                  MkAnim_RotationKey(0, 2, unit, turned, unit),
                  MkAnim_TriggerKey(100, -1, -7, {0, 0, 1}),
                  MkAnim_TriggerKey(2400, 2, 9, {1, 0, 0}),
                  MkAnim_RotationKey(4800, 1, turned)};
    // Keys of one time keep the description's order.
    EXPECT_EQ(Build("animation idle\nrepeat 1\ntime 4800\nbones 2 0 0\n"
                    "rotation 4800 1 0.5 0 0 0.75\n"
                    "translation 0 1 2 3\n"
                    "rotation 0 1 0 0 0 1\n"
                    "trigger 2400 2 9 1 0 0\n"
                    "rotation 0 2 0 0 0 1 0.5 0 0 0.75 0 0 0 1\n"
                    "trigger 100 -1 -7 0 0 1\n"),
              MkAnim_Write(a));
    a.atEvents.clear();
    a.nAnimatedBones = 1;
    a.isRepeat = 0;
    // Without an "animated" statement the count equals the bones: "bones 2 0 0" is a root with two
    // leaf children, so 3 bones. Here "animated 1" sets 1, and no "repeat" leaves isRepeat 0.
    EXPECT_EQ(Build("animation idle\ntime 4800\nbones 2 0 0\nanimated 1\n"), MkAnim_Write(a));
}

// A statement's error carries its own line; errors found only when the whole text is read, such as
// a missing "time", "bones" or "capacity", carry the line of the header.
TEST(MkDesc, BrokenDescriptionsAreRefusedWithTheirLine) {
    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"", "t.desc: empty description"},
        {"# only a comment\n\n", "t.desc: empty description"},
        {"\n\nmesh\n", "t.desc:3: unknown kind \"mesh\""},
        {"model\nkind 1 2\n", "t.desc:2: expected \"kind N"},
        {"model\nkind 1\nkind 0\n", "t.desc:3: \"kind\" is given twice"},
        {"model\nkind x\n", "t.desc:2: the mesh kind must be an integer from -2147483648 to 2147483647, not \"x\""},
        {"model\nkind 0x\n", "t.desc:2: the mesh kind must be an integer"},
        {"model\nkind 99999999999\n", "t.desc:2: the mesh kind must be an integer"},
        {"model\nouter 1e999\n", "t.desc:2: a radius must be a finite real, not \"1e999\""},
        {"model\nouter nan\n", "t.desc:2: a radius must be a finite real"},
        {"model\nouter 1.5.\n", "t.desc:2: a radius must be a finite real"},
        {"model\nouter 1\xC3\xA9\n", "t.desc:2: unexpected character 0xC3"},
        {std::string("model\nlodsize 1\0\n", 17), "t.desc:2: unexpected character 0x00"},
        {"model\nshadow x\n", "t.desc:2: unknown statement \"shadow\" in a model description"},
        {"model box\n", "t.desc:1: expected \"model\""},
        {"model\nbones 1 0 0\n", "t.desc:2: the topology ends after 2 bones; the rest has no parent"},
        {"model\nbones 2 0\n", "t.desc:2: the topology gives 1 more bones than it lists"},
        {"model\nbones 128 0\n", "t.desc:2: a child count must be an integer from 0 to 127"},
        {"model\nbone a 0 0 0\n", "t.desc:2: \"bone\" needs the \"bones\" statement before it"},
        {"model\nbones 1 0\nbone a 0 0 0\n", "t.desc:2: 2 bones need 2 \"bone NAME X Y Z\" statements, not 1"},
        {"model\nbones 0\nbone a 0 0 0\nbone b 0 0 0\n", "t.desc:4: more \"bone\" statements than the 1 bones"},
        {"model\nbones 0\nbone abcdefghijklmnopq 0 0 0\n", "t.desc:3: the bone name \"abcdefghijklmnopq\" is longer than 16"},
        {"model\nbones 0\nbone lower left fingers 0 0 0\n",
         "t.desc:3: the bone name \"lower left fingers\" is longer than 16"},
        {"model\nkind 1\n", "t.desc:1: a skinned model (kind 1) needs \"bones\""},
        {"model\nattach A 0 0 0 0\n", "t.desc:2: a bone index needs the \"bones\" statement before it"},
        {"model\nbones 0\nbone r 0 0 0\nattach A 0 0 0 1\n", "t.desc:4: a bone index must be an integer from -1 to 0"},
        {"model\nattach A 0 0 0 -1 1 0 0\n", "t.desc:2: expected \"attach NAME X Y Z [BONE [M00"},
        {"model\nvertex 0 0 0\n", "t.desc:2: \"vertex\" needs a \"collision N\" statement before it"},
        {"model\ncollision 2\n", "t.desc:2: the collision mesh must be an integer from 0 to 1"},
        {"model\ncollision 1\ncollision 0\n", "t.desc:3: collision mesh 0 comes after mesh 1"},
        {"model\ncollision 0\nvertex 0 0 0 bone\n", "t.desc:3: expected \"vertex X Y Z [bone BONE | uv U V]\""},
        {"model\ncollision 0\nvertex 0 0 0 uv 1\n", "t.desc:3: expected \"vertex X Y Z [bone BONE | uv U V]\""},
        {"model\ncollision 0\nface 0 0 0\n", "t.desc:3: a face needs the vertices it uses before it"},
        {"model\ncollision 0\nvertex 0 0 0\nface 0 0 0\n", "t.desc:4: a face needs a \"material\" statement"},
        {"model\ncollision 0\nmaterial 1 1\nvertex 0 0 0\nface 0 0 1\n",
         "t.desc:5: a vertex index must be an integer from 0 to 0, not \"1\""},
        {"model\ncollision 0\nmaterial 1 1\nvertex 0 0 0\nface 0 0 0 1\n",
         "t.desc:5: a material index must be an integer from 0 to 0"},
        {"model\ncollision 0\nmaterial 0x10000 1\n", "t.desc:3: the face attribute must be an integer from 0 to 65535"},
        {"model\ncollision 0\nsphere 0 0 0 1 0 1\n", "t.desc:3: the face count must be an integer from 0 to 0"},
        {"model\ncollision 0\nsphere 0 0 0 1 0 0 0 1\n",
         "t.desc:3: a sphere's child and sibling are later nodes of its mesh"},
        {"model\ncollision 0\nsphere 0 0 0 1 0 0 1 0\nsphere 0 0 0 1 0 0 1 0\n",
         "t.desc:4: a sphere's child and sibling are later nodes"},
        {"model\ncollision 0\nvertex 0 0 0 uv 1 1\nkind 1\nbones 0\nbone r 0 0 0\n",
         "t.desc:3: a skinned model (kind 1) has no lightmap coordinates"},
        {"model\nbones 0\nbone r 0 0 0\ncollision 0\nvertex 0 0 0 bone 0\n",
         "t.desc:5: only a skinned model (kind 1) carries vertices on bones"},
        {"models\nkind 0\n", "t.desc:2: a model archive's statements follow a \"model NAME\""},
        {"models\nmodel a\nmodel b\nmodel a\n", "t.desc:4: model \"a\" is given twice"},
        {"models\nmodel\n", "t.desc:2: expected \"model NAME\""},
        {"models\nmodel a\nkind 0\nmodel b\nkind 1\n", "t.desc:4: a skinned model (kind 1) needs \"bones\""},
        {"models\nmodel a\nkind 0\nmodel b\nkind 0\nkind 1\n", "t.desc:6: \"kind\" is given twice"},
        {"package common\n", "t.desc:1: expected \"package\""},
        {"package\nmodel a\nmodel a\n", "t.desc:3: the model \"a\" is given twice"},
        {"package\nvirtual v\n", "t.desc:2: expected \"virtual NAME MODEL|none|INDEX"},
        {"package\nvirtual v box\n", "t.desc:2: the package has no model \"box\""},
        {"package\nvirtual v -1\n", "t.desc:2: a model index must be an integer from 0 to 2147483647"},
        {"package\nvirtual v none 0\n", "t.desc:2: a texture-table index (\"gtt\" entries) must be an integer from 0 to -1"},
        {"package\ngtt 0 -2\n", "t.desc:2: the palette index must be an integer from -1"},
        {"package\nbone x 0 0 0\n", "t.desc:2: unknown statement \"bone\" in a package description"},
        {"animation\n", "t.desc:1: expected \"animation NAME\""},
        {"animation a\nbones 0\n", "t.desc:1: an animation needs \"time\""},
        {"animation a\ntime 1\n", "t.desc:1: an animation needs \"bones\""},
        {"animation a\ntime 0\n", "t.desc:2: the total time must be an integer from 1 to 2147483647"},
        {"animation a\ntime 10\nbones 0\nanimated 2\n", "t.desc:4: more animated bones than the 1 bones"},
        {"animation a\ntime 10\nrotation 0 0 0 0 0 1\n", "t.desc:3: a bone index needs the \"bones\" statement"},
        {"animation a\ntime 10\nbones 0\nrotation 0 1 0 0 0 1\n", "t.desc:4: a bone index must be an integer from 0 to 0"},
        {"animation a\ntime 10\nbones 0\nrotation 0 0 0 0 0 1 0\n", "t.desc:4: expected \"rotation TIME BONE"},
        {"animation a\ntime 10\nbones 0\ntranslation 11 0 0 0\n", "t.desc:4: a key after the total time"},
        {"animation a\ntime 10\nbones 0\ntranslation -1 0 0 0\n", "t.desc:4: the key time must be an integer from 0"},
        {"animation a\ntime 10\nbones 0\ntrigger 0 -1 40000 0 0 0\n", "t.desc:4: the trigger id must be an integer"},
    };
    for (const Case& c : cases) {
        const std::string error = BuildError(c.text);
        // Only the expected prefix must match, so text after it may change.
        EXPECT_EQ(error.compare(0, c.error.size(), c.error), 0) << "got: " << error << "\nwanted: " << c.error;
    }
}

// The root lists 127 children: 125 are leaves, the 126th has 127 children and the 127th has one,
// giving 1 + 127 + 127 + 1 = 256 bones.
TEST(MkDesc, TopologiesAndNamesAtTheirLimitsAreTaken) {
    // 256 bones: the root's 127 children, 127 grandchildren under its 126th
    // child and one under its 127th.
    std::string bones = "bones 127";
    for (int i = 1; i <= 125; ++i) bones += " 0";
    bones += " 127 1";
    // These 128 zeros are the leaf grandchildren: 127 under child 126 plus one under child 127.
    for (int i = 128; i <= 255; ++i) bones += " 0";
    std::string text = "model\n" + bones + "\n";
    for (int i = 0; i < 256; ++i) text += "bone b" + std::to_string(i) + " 0 0 0\n";
    EXPECT_FALSE(Build(text).empty());
    // One more listed count makes 257 bones, which is refused.
    EXPECT_NE(BuildError("model\n" + bones + " 0\n").find("at most 256 bones"), std::string::npos);
    // A model name of 127 characters is taken and one of 128 refused.
    EXPECT_FALSE(Build("models\nmodel " + std::string(127, 'm') + "\n").empty());
    EXPECT_NE(BuildError("models\nmodel " + std::string(128, 'm') + "\n").find("longer than 127"), std::string::npos);
}

}  // namespace
