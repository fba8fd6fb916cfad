/*
 * Turns a plain-text description into a data file image. SplitStatements cuts the text into
 * numbered statements of words. MkDesc_Build takes the first as the head, picks a builder from
 * kKinds by its keyword and hands it the rest. Model, archive, package and animation builders pass
 * each statement through a Rule table with Apply into a state struct, while the others check
 * statements inline. Every builder fills Mk* or module structures and calls the matching writer;
 * any fault is thrown as DescFault and becomes a "file:line: text" message.
 */
#include "mkdata/mkdesc.h"

#include <algorithm>
#include <bit>
#include <array>
#include <cctype>
#include <cfenv>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <set>
#include <utility>

#include "ai/aigraphcover.h"
#include "ai/graph.h"
#include "environment/terrainmapfile.h"
#include "humans/human.h"
#include "humans/player/humanplayerinput.h"
#include "mkdata/animwriter.h"
#include "mkdata/mefwriter.h"
#include "mkdata/mtpwriter.h"
#include "mkdata/packwriter.h"
#include "mkdata/forestwriter.h"
#include "mkdata/terrainmaps.h"

namespace {

// Names end up in the loaders' 256-byte file-name buffers behind their
// directories; names stored in 16-byte fields keep their terminator.
constexpr size_t kMaxName = 127;
// Fifteen characters plus the terminator fill a 16-byte field, as attach point names use.
constexpr size_t kMaxShortName = 15;
// A bone name fills its 16-byte field and is compared over those 16 bytes, so
// it needs no terminator.
constexpr size_t kMaxBoneName = 16;
// Caps the words of a "bones" statement and the animated bone count of an animation.
constexpr size_t kMaxBones = 256;
// Collision indexes are 16-bit; attach points and magic vertices are counted in 16 bits.
constexpr size_t kMaxCollisionItems = 0xFFFF;
// The largest positive 16-bit signed value, since the MESH block writes these counts with I16.
constexpr size_t kMaxPoints = 0x7FFF;
// What the model loader accepts of a portal.
constexpr int64_t kMaxPortalNumber = 63;
// Together with the portal rule's minimum of ten words, a portal has from 3 to 100 vertices.
constexpr size_t kMaxPortalVertices = 100;

// A fault in the description and its line (0: the description as a whole).
struct DescFault {
    // When this is 0, MkDesc_Build leaves the line number out of the message.
    int nLine;
    std::string zText;
};

// Every validation error leaves the builders through this throw, and only MkDesc_Build catches it.
[[noreturn]] void Fault(int line, std::string text) { throw DescFault{line, std::move(text)}; }

// One nonempty source line split into words, keeping its line number for fault messages.
struct Statement {
    int nLine = 0;
    std::vector<std::string> azWords;  // the keyword first

    // Relies on every statement having its keyword, which SplitStatements ensures by dropping
    // lines without words; Arg(0) is the first word after the keyword.
    size_t Args() const { return azWords.size() - 1; }
    const std::string& Arg(size_t i) const { return azWords[i + 1]; }
};

std::string Quoted(const std::string& word) { return "\"" + word + "\""; }

// Words are printable ASCII separated by blanks, tabs or carriage returns; a
// word beginning with "#" comments out the rest of the line.
std::vector<Statement> SplitStatements(const std::string& text) {
    std::vector<Statement> statements;
    // Lines are counted at every newline, blank and comment lines included, so statement numbers
    // match the source text.
    Statement current;
    current.nLine = 1;
    std::string word;
    bool isComment = false;
    auto endWord = [&] {
        if (!word.empty()) current.azWords.push_back(std::move(word));
        word.clear();
    };
    auto endLine = [&] {
        endWord();
        if (!current.azWords.empty()) statements.push_back(std::move(current));
        // The number is read after the move; moving a Statement copies its int member, so it still
        // holds the finished line.
        const int next = current.nLine + 1;
        current = Statement{};
        current.nLine = next;
        isComment = false;
    };
    for (const char c : text) {
        if (c == '\n') {
            endLine();
        } else if (isComment) {
            continue;
        } else if (c == ' ' || c == '\t' || c == '\r') {
            endWord();
        } else if (c == '#' && word.empty()) {
            isComment = true;
        } else if (c > ' ' && c < 0x7F) {
            word += c;
        } else {
            // Any other byte, such as a control character or a byte of 0x80 and above, stops the
            // parse and reports its hex value and line.
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
            Fault(current.nLine, std::string("unexpected character ") + hex);
        }
    }
    // Flushes the last line when the text does not end in a newline.
    endLine();
    return statements;
}

// Reads argument i as a decimal integer with an optional leading minus, or as unsigned hex after
// "0x", and faults unless the whole word is a number within [min, max].
int64_t Integer(const Statement& s, size_t i, int64_t min, int64_t max, const char* what) {
    const std::string& word = s.Arg(i);
    const char* at = word.data();
    const char* end = at + word.size();
    bool isNegative = false;
    int base = 10;
    // A minus rules out hex: for "-0x10", from_chars reads base 10 up to the 'x', stop falls short
    // of the end, and the word faults. A leading '+' is not accepted at all.
    if (at != end && *at == '-') {
        isNegative = true;
        ++at;
    } else if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
        base = 16;
        at += 2;
    }
    uint64_t magnitude = 0;
    // An empty digit string, as in "-", becomes an invalid-argument result without calling
    // from_chars.
    const auto [stop, ec] = at == end ? std::from_chars_result{at, std::errc::invalid_argument}
                                      : std::from_chars(at, end, magnitude, base);
    // Capping the magnitude at 2^62 keeps the cast and the negation below within int64_t; anything
    // larger gets the same range message.
    const bool isNumber = ec == std::errc() && stop == end && magnitude <= (uint64_t{1} << 62);
    const int64_t value = isNegative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    if (!isNumber || value < min || value > max)
        Fault(s.nLine, std::string(what) + " must be an integer from " + std::to_string(min) + " to " +
                           std::to_string(max) + ", not " + Quoted(word));
    return value;
}

// Parsed to the nearest float whatever rounding the caller runs in (the
// server's modules round toward zero), so that every process reads the same bits.
float Real(const Statement& s, size_t i, const char* what) {
    const std::string& word = s.Arg(i);
    float value = 0;
    // The caller's mode is saved and restored, so the parse leaves the floating-point environment
    // as it found it.
    const int rounding = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const auto [stop, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    std::fesetround(rounding);
    // Trailing text, infinities, NaNs and values outside float range all fault here.
    if (ec != std::errc() || stop != word.data() + word.size() || !std::isfinite(value))
        Fault(s.nLine, std::string(what) + " must be a finite real, not " + Quoted(word));
    return value;
}

// Three consecutive reals starting at argument i; each fault uses the same description.
MkVec3 Vec3(const Statement& s, size_t i, const char* what) {
    return {Real(s, i, what), Real(s, i + 1, what), Real(s, i + 2, what)};
}

// Checks only the length; any word of printable characters is accepted as a name.
std::string Name(const Statement& s, size_t i, size_t maxLength, const char* what) {
    const std::string& word = s.Arg(i);
    if (word.size() > maxLength)
        Fault(s.nLine, std::string(what) + " " + Quoted(word) + " is longer than " + std::to_string(maxLength) +
                           " characters");
    return word;
}

// A topology: one child count a bone, breadth first; its walk must end exactly
// after the last byte.
std::vector<uint8_t> Topology(const Statement& s) {
    if (s.Args() > kMaxBones) Fault(s.nLine, "a skeleton has at most " + std::to_string(kMaxBones) + " bones");
    std::vector<uint8_t> topology;
    // pending counts bones announced by earlier child counts but not yet listed. For "bones 2 0 0"
    // it is 2, 1 and 0 after each addition and ends at -1, the only accepted end value.
    int64_t pending = 0;
    for (size_t i = 0; i < s.Args(); ++i) {
        topology.push_back(static_cast<uint8_t>(Integer(s, i, 0, 127, "a child count")));
        pending += topology.back();
        // Reaching zero before the last word means the tree closed early: "bones 1 0 0" faults
        // after 2 bones.
        if (pending <= 0 && i + 1 < s.Args())
            Fault(s.nLine, "the topology ends after " + std::to_string(i + 1) + " bones; the rest has no parent");
        --pending;
    }
    // A nonnegative end means children were promised but never listed: "bones 3 0" ends at 1 and
    // reports 2 more bones.
    if (pending >= 0)
        Fault(s.nLine, "the topology gives " + std::to_string(pending + 1) + " more bones than it lists");
    return topology;
}

// ---- Statement tables ----

template <typename State>
struct Rule {
    const char* zWord;
    size_t nMinArgs;
    size_t nMaxArgs;
    bool isOnce;  // at most once a description (a model, in an archive)
    // Called only after the argument count and the once-only check have passed.
    void (*fn)(State*, const Statement&);
    const char* zUsage;
};

// Applies the statement through the table; false when the table has no such word.
template <typename State, size_t N>
bool Apply(const Rule<State> (&rules)[N], State* state, std::set<std::string>* seen, const Statement& s) {
    // The first rule carrying the statement's keyword decides, and its usage text is what a count
    // fault shows.
    for (const Rule<State>& rule : rules) {
        if (s.azWords[0] != rule.zWord) continue;
        const size_t n = s.Args();
        // State::Fits is consulted only when a rule's count can vary, so fixed-count rules need no
        // case there.
        const bool fits = n >= rule.nMinArgs && n <= rule.nMaxArgs &&
                          // optional groups: only some lengths between the limits fit
                          (rule.nMinArgs == rule.nMaxArgs || state->Fits(rule.zWord, n));
        if (!fits) Fault(s.nLine, std::string("expected \"") + rule.zUsage + "\"");
        // The seen set comes from the caller; BuildArchive passes each model's own set, so
        // once-only words are allowed again after every "model NAME".
        if (rule.isOnce && !seen->insert(rule.zWord).second)
            Fault(s.nLine, Quoted(rule.zWord) + " is given twice");
        rule.fn(state, s);
        return true;
    }
    return false;
}

// ---- Models ----

struct ModelState {
    MkModel tModel;
    int nLine = 0;                    // where the model begins
    int nBonesLine = 0;               // the "bones" statement, 0 before it
    // Stays -1 until the first "collision" statement; Mesh() faults while it is negative.
    int nCollision = -1;              // the collision mesh being filled
    std::set<std::string> azSeen;     // once-only statements given
    // These two lines let FinishModel check vertex forms against the mesh kind, which may be given
    // after the vertices.
    int nBoneVertexLine = 0;          // first vertex carried by a bone
    int nMappedVertexLine = 0;        // first vertex with lightmap coordinates
    // One source line for each sphere of each collision mesh, indexed like atSpheres, so
    // FinishModel can point at the node whose link it refuses.
    std::array<std::vector<int>, 2> anSphereLines;

    // The bone count is the topology's length, 0 before "bones".
    size_t Bones() const { return tModel.atTopology.size(); }

    // Narrows rules whose count range has gaps: a portal needs 1 + 3k words, so 10 gives a
    // triangle and 11 is refused; a vertex with 4 words is refused.
    bool Fits(const std::string& word, size_t n) const {
        if (word == "attach") return n == 4 || n == 5 || n == 14;
        if (word == "vertex") return n == 3 || n == 5 || n == 6;
        if (word == "sphere") return n == 6 || n == 8;
        if (word == "portal") return (n - 1) % 3 == 0;
        return true;  // face: 3 to 5
    }

    // min is -1 where a bone may be absent (attach) and 0 elsewhere. The upper end is the last
    // bone index. Without "bones" it faults first, since the range would be empty.
    int64_t Bone(const Statement& s, size_t i, int64_t min) const {
        if (!nBonesLine) Fault(s.nLine, "a bone index needs the \"bones\" statement before it");
        return Integer(s, i, min, static_cast<int64_t>(Bones()) - 1, "a bone index");
    }

    MkCollisionMesh& Mesh(const Statement& s) {
        if (nCollision < 0) Fault(s.nLine, Quoted(s.azWords[0]) + " needs a \"collision N\" statement before it");
        return tModel.atCollision[static_cast<size_t>(nCollision)];
    }
};

// Any int32 is accepted here; only FinishModel's kind-1 checks depend on the value.
void ModelKind(ModelState* m, const Statement& s) {
    m->tModel.nKind = static_cast<int32_t>(Integer(s, 0, INT32_MIN, INT32_MAX, "the mesh kind"));
}

void ModelBound(ModelState* m, const Statement& s) {
    m->tModel.vSphereCentre = Vec3(s, 0, "a centre");
    m->tModel.vSphereRadius = Real(s, 3, "a radius");
}

void ModelInner(ModelState* m, const Statement& s) {
    m->tModel.vInnerCentre = Vec3(s, 0, "a centre");
    m->tModel.vInnerRadius = Real(s, 3, "a radius");
}

void ModelOuter(ModelState* m, const Statement& s) { m->tModel.vOuterRadius = Real(s, 0, "a radius"); }
void ModelLODSize(ModelState* m, const Statement& s) { m->tModel.vLODSize = Real(s, 0, "the size"); }

// Records its line so bone-index statements can require it, and so FinishModel can point at it
// when bone names are missing.
void ModelBones(ModelState* m, const Statement& s) {
    m->tModel.atTopology = Topology(s);
    m->nBonesLine = s.nLine;
}

void ModelBone(ModelState* m, const Statement& s) {
    if (!m->nBonesLine) Fault(s.nLine, "\"bone\" needs the \"bones\" statement before it");
    // Names and offsets are appended in step, one pair a statement, and never beyond the bone
    // count.
    if (m->tModel.azBoneNames.size() == m->Bones())
        Fault(s.nLine, "more \"bone\" statements than the " + std::to_string(m->Bones()) + " bones");
    // A bone name may hold blanks: every word before the three offsets is part of it.
    const size_t words = s.Args() - 3;
    // With the rule's 4 to 8 words, the name has 1 to 5 words joined by single blanks: "bone left
    // hand 0 1 0" gives two name words and the name "left hand". Runs of blanks or tabs in the
    // source become one blank.
    std::string name = s.Arg(0);
    for (size_t i = 1; i < words; ++i) name += " " + s.Arg(i);
    if (name.size() > kMaxBoneName)
        Fault(s.nLine, "the bone name " + Quoted(name) + " is longer than " + std::to_string(kMaxBoneName) +
                           " characters");
    m->tModel.azBoneNames.push_back(name);
    // The offset begins at the first word after the name.
    m->tModel.atRestOffsets.push_back(Vec3(s, words, "an offset"));
}

void ModelAttach(ModelState* m, const Statement& s) {
    if (m->tModel.atAttachPoints.size() == kMaxPoints) Fault(s.nLine, "too many attach points");
    MkAttachPoint a;
    a.zName = Name(s, 0, kMaxShortName, "the attach point name");
    a.vPosition = Vec3(s, 1, "a position");
    // Five words add a bone, which may be -1 for none. Fourteen add the bone and nine orientation
    // reals from arguments 5 to 13 in the order given; otherwise the identity from MkAttachPoint
    // stays.
    if (s.Args() >= 5) a.nBone = static_cast<int32_t>(m->Bone(s, 4, -1));
    for (size_t i = 0; s.Args() == 14 && i < 9; ++i) a.vOrientation[i] = Real(s, 5 + i, "an orientation element");
    m->tModel.atAttachPoints.push_back(a);
}

void ModelMagic(ModelState* m, const Statement& s) {
    if (m->tModel.atMagicVertices.size() == kMaxPoints) Fault(s.nLine, "too many magic vertices");
    MkMagicVertex v;
    v.vPosition = Vec3(s, 0, "a position");
    // Unlike an attach point, a magic vertex cannot take -1: its bone is 0 to the last bone, or 0
    // when omitted.
    if (s.Args() == 4) v.nBone = static_cast<uint32_t>(m->Bone(s, 3, 0));
    m->tModel.atMagicVertices.push_back(v);
}

// A convex polygon, its faces a fan from the first vertex.
void ModelPortal(ModelState* m, const Statement& s) {
    if (m->tModel.atPortals.size() == kMaxPoints) Fault(s.nLine, "too many portals");
    MkPortal p;
    p.nNumber = static_cast<int32_t>(Integer(s, 0, 0, kMaxPortalNumber, "the portal number"));
    // Vertices and faces go to the model's shared portal arrays; the portal records where its own
    // run starts in each.
    p.nFirstVertex = static_cast<int32_t>(m->tModel.atPortalVertices.size());
    p.nVertices = static_cast<int32_t>((s.Args() - 1) / 3);
    p.nFirstFace = static_cast<int32_t>(m->tModel.atPortalFaces.size());
    p.nFaces = p.nVertices - 2;
    for (int32_t i = 0; i < p.nVertices; ++i)
        m->tModel.atPortalVertices.push_back(Vec3(s, 1 + 3 * static_cast<size_t>(i), "a portal vertex"));
    // Fan triangulation: four vertices starting at index 8 give faces (8, 9, 10) and (8, 10, 11),
    // matching nFaces = 2.
    for (int32_t i = 1; i + 1 < p.nVertices; ++i)
        m->tModel.atPortalFaces.push_back({p.nFirstVertex, p.nFirstVertex + i, p.nFirstVertex + i + 1});
    m->tModel.atPortals.push_back(p);
}

void ModelCollision(ModelState* m, const Statement& s) {
    const int mesh = static_cast<int>(Integer(s, 0, 0, 1, "the collision mesh"));
    // Meshes must come in increasing order and each at most once: "collision 0" after mesh 0 or
    // mesh 1 faults, while "collision 1" alone leaves mesh 0 empty.
    if (m->tModel.hasCollision && mesh <= m->nCollision)
        Fault(s.nLine, "collision mesh " + std::to_string(mesh) + " comes after mesh " +
                           std::to_string(m->nCollision) + "; give mesh 0, then mesh 1");
    m->tModel.hasCollision = true;
    m->nCollision = mesh;
}

void ModelVertex(ModelState* m, const Statement& s) {
    MkCollisionMesh& mesh = m->Mesh(s);
    if (mesh.atVertices.size() == kMaxCollisionItems) Fault(s.nLine, "too many collision vertices");
    MkCollisionVertex v;
    v.vPosition = Vec3(s, 0, "a position");
    // Fits has already limited the count to 3, 5 or 6; this pairs 5 words with "bone" and 6 with
    // "uv".
    if (s.Args() > 3) {
        if (s.Arg(3) == "bone" && s.Args() == 5) {
            v.nBone = static_cast<int32_t>(m->Bone(s, 4, 0));
            // Only the first such line is kept, as the place FinishModel reports.
            if (!m->nBoneVertexLine) m->nBoneVertexLine = s.nLine;
        } else if (s.Arg(3) == "uv" && s.Args() == 6) {
            v.u = Real(s, 4, "u");
            v.v = Real(s, 5, "v");
            if (!m->nMappedVertexLine) m->nMappedVertexLine = s.nLine;
        } else {
            Fault(s.nLine, "expected \"vertex X Y Z [bone BONE | uv U V]\"");
        }
    }
    mesh.atVertices.push_back(v);
}

void ModelFace(ModelState* m, const Statement& s) {
    MkCollisionMesh& mesh = m->Mesh(s);
    if (mesh.atFaces.size() == kMaxCollisionItems) Fault(s.nLine, "too many collision faces");
    const int64_t vertices = static_cast<int64_t>(mesh.atVertices.size());
    if (!vertices) Fault(s.nLine, "a face needs the vertices it uses before it");
    MkCollisionFace f;
    // Indexes refer to vertices already given in this mesh, so each must be below the current
    // vertex count.
    for (size_t i = 0; i < 3; ++i) f.anVertex[i] = static_cast<uint16_t>(Integer(s, i, 0, vertices - 1, "a vertex index"));
    // Without an explicit material the face uses material 0, which must still exist.
    if (s.Args() >= 4) {
        const int64_t materials = static_cast<int64_t>(mesh.atMaterials.size());
        if (!materials) Fault(s.nLine, "a face's material needs the \"material\" statement before it");
        f.nMaterial = static_cast<uint16_t>(Integer(s, 3, 0, materials - 1, "a material index"));
    } else if (mesh.atMaterials.empty()) {
        Fault(s.nLine, "a face needs a \"material\" statement before it");
    }
    // Without a fifth word the lightmap stays at MkCollisionFace's 0xFFFF.
    if (s.Args() == 5) f.nLightmap = static_cast<uint16_t>(Integer(s, 4, 0, 0xFFFF, "the lightmap number"));
    mesh.atFaces.push_back(f);
}

void ModelMaterial(ModelState* m, const Statement& s) {
    MkCollisionMesh& mesh = m->Mesh(s);
    if (mesh.atMaterials.size() == kMaxCollisionItems) Fault(s.nLine, "too many collision materials");
    MkCollisionMaterial material;
    material.nAttribute = static_cast<uint16_t>(Integer(s, 0, 0, 0xFFFF, "the face attribute"));
    material.nSurface = static_cast<uint16_t>(Integer(s, 1, 0, 0xFFFF, "the surface material"));
    mesh.atMaterials.push_back(material);
}

void ModelSphere(ModelState* m, const Statement& s) {
    MkCollisionMesh& mesh = m->Mesh(s);
    if (mesh.atSpheres.size() == kMaxCollisionItems) Fault(s.nLine, "too many sphere-tree nodes");
    MkCollisionSphere node;
    node.vCentre = Vec3(s, 0, "a centre");
    node.vRadius = Real(s, 3, "a radius");
    const int64_t faces = static_cast<int64_t>(mesh.atFaces.size());
    // The first face may equal the face count, and the count may run to the end: with 10 faces, a
    // first face of 8 allows 0 to 2 faces.
    node.nFirstFace = static_cast<uint16_t>(Integer(s, 4, 0, faces, "the first face"));
    node.nFaces = static_cast<uint16_t>(Integer(s, 5, 0, faces - node.nFirstFace, "the face count"));
    if (s.Args() == 8) {
        // Links point forward only, so the tree cannot loop; the limits are checked with the model.
        node.nFirstChild = static_cast<uint16_t>(Integer(s, 6, 0, 0xFFFF, "the first child"));
        node.nNextSibling = static_cast<uint16_t>(Integer(s, 7, 0, 0xFFFF, "the next sibling"));
    }
    mesh.atSpheres.push_back(node);
    // Filed under the current mesh, at the same index as the node in atSpheres.
    m->anSphereLines[static_cast<size_t>(m->nCollision)].push_back(s.nLine);
}

// Apply checks these word-count limits before each handler runs; "bone" allows 4 to 8 words so
// names can have up to five words.
const Rule<ModelState> kModelRules[] = {
    {"kind", 1, 1, true, ModelKind, "kind N (1 skinned, 3 lightmapped, else rigid)"},
    {"bound", 4, 4, true, ModelBound, "bound X Y Z RADIUS"},
    {"inner", 4, 4, true, ModelInner, "inner X Y Z RADIUS"},
    {"outer", 1, 1, true, ModelOuter, "outer RADIUS"},
    {"lodsize", 1, 1, true, ModelLODSize, "lodsize SIZE"},
    {"bones", 1, SIZE_MAX, true, ModelBones, "bones CHILDREN..."},
    {"bone", 4, 8, false, ModelBone, "bone NAME X Y Z"},
    {"attach", 4, 14, false, ModelAttach, "attach NAME X Y Z [BONE [M00 M01 M02 M10 M11 M12 M20 M21 M22]]"},
    {"magic", 3, 4, false, ModelMagic, "magic X Y Z [BONE]"},
    {"portal", 10, 1 + 3 * kMaxPortalVertices, false, ModelPortal, "portal NUMBER X Y Z X Y Z X Y Z [X Y Z ...]"},
    {"collision", 1, 1, false, ModelCollision, "collision MESH (0 or 1)"},
    {"vertex", 3, 6, false, ModelVertex, "vertex X Y Z [bone BONE | uv U V]"},
    {"face", 3, 5, false, ModelFace, "face V0 V1 V2 [MATERIAL [LIGHTMAP]]"},
    {"material", 2, 2, false, ModelMaterial, "material ATTRIBUTE SURFACE"},
    {"sphere", 6, 8, false, ModelSphere, "sphere X Y Z RADIUS FIRSTFACE FACES [CHILD SIBLING]"},
};

// Checks that need the whole model, run once before writing, because kind, bones and vertices may
// come in any order.
void FinishModel(const ModelState& m) {
    const size_t bones = m.Bones();
    if (m.tModel.nKind == 1 && !bones) Fault(m.nLine, "a skinned model (kind 1) needs \"bones\"");
    // Reported at the "bones" line; with neither "bones" nor names, both counts are 0 and this
    // passes.
    if (m.tModel.azBoneNames.size() != bones)
        Fault(m.nBonesLine, std::to_string(bones) + " bones need " + std::to_string(bones) +
                                " \"bone NAME X Y Z\" statements, not " + std::to_string(m.tModel.azBoneNames.size()));
    if (m.nBoneVertexLine && m.tModel.nKind != 1)
        Fault(m.nBoneVertexLine, "only a skinned model (kind 1) carries vertices on bones");
    if (m.nMappedVertexLine && m.tModel.nKind == 1)
        Fault(m.nMappedVertexLine, "a skinned model (kind 1) has no lightmap coordinates");
    // A nonzero link must point to a later node of the same mesh: in a three-node mesh, node 1 may
    // link only to node 2, and node 2 to nothing.
    for (size_t c = 0; c < 2; ++c) {
        const std::vector<MkCollisionSphere>& nodes = m.tModel.atCollision[c].atSpheres;
        for (size_t i = 0; i < nodes.size(); ++i) {
            for (const uint16_t link : {nodes[i].nFirstChild, nodes[i].nNextSibling}) {
                if (link != 0 && (link <= i || link >= nodes.size()))
                    Fault(m.anSphereLines[c][i], "a sphere's child and sibling are later nodes of its mesh (0: none)");
            }
        }
    }
}

// MkModel_Write returns an empty image when the TVF write fails, which becomes a fault at the
// model's first line.
std::vector<uint8_t> ModelImage(const ModelState& m) {
    FinishModel(m);
    std::vector<uint8_t> image = MkModel_Write(m.tModel);
    if (image.empty()) Fault(m.nLine, "the model does not fit in a TVF image");
    return image;
}

// ---- Kinds ----

[[noreturn]] void Unknown(const Statement& s, const std::string& kind) {
    Fault(s.nLine, "unknown statement " + Quoted(s.azWords[0]) + " in " + kind + " description");
}

// A single model: every statement after the head goes through the model rules, with the once-only
// set kept in the state.
std::vector<uint8_t> BuildModel(const Statement& head, const std::vector<Statement>& statements) {
    if (head.Args() != 0) Fault(head.nLine, "expected \"model\" (the name is the output's)");
    ModelState m;
    m.nLine = head.nLine;
    for (const Statement& s : statements)
        if (!Apply(kModelRules, &m, &m.azSeen, s)) Unknown(s, "a model");
    return ModelImage(m);
}

// A model archive: "model NAME" begins each model.
std::vector<uint8_t> BuildArchive(const Statement& head, const std::vector<Statement>& statements) {
    if (head.Args() != 0) Fault(head.nLine, "expected \"models\"");
    MkPack pack;
    std::set<std::string> names;
    // Empty until the first "model NAME"; any statement before it faults.
    std::optional<ModelState> model;
    // Writes the model being filled into the member added for it, which is always the last one
    // pushed.
    auto finish = [&] {
        if (model) pack.atMembers.back().atBody = ModelImage(*model);
    };
    for (const Statement& s : statements) {
        if (s.azWords[0] == "model") {
            if (s.Args() != 1) Fault(s.nLine, "expected \"model NAME\"");
            finish();
            const std::string name = Name(s, 0, kMaxName, "the model name");
            if (!names.insert(name).second) Fault(s.nLine, "model " + Quoted(name) + " is given twice");
            // The member's body stays empty until the next "model" or the end of the description
            // fills it.
            pack.atMembers.push_back({false, "LOCAL:models/" + name + ".mef", {}});
            // A fresh state drops the previous model's bones, collision progress and once-only
            // words.
            model.emplace();
            model->nLine = s.nLine;
            continue;
        }
        if (!model) Fault(s.nLine, "a model archive's statements follow a \"model NAME\"");
        if (!Apply(kModelRules, &*model, &model->azSeen, s)) Unknown(s, "a model");
    }
    // Writes the last model; with no models at all, the pack has no members.
    finish();
    std::vector<uint8_t> image = MkPack_Write(pack);
    if (image.empty()) Fault(0, "the archive does not fit in a TVF image");
    return image;
}

// ---- Packages ----

struct PackageState {
    MkPackage tPackage;
    // Each virtual model's model: an index, or a model name resolved at the end.
    std::vector<std::pair<const Statement*, std::string>> atModelRefs;

    bool Fits(const std::string&, size_t) const { return true; }

    // Names are kept in statement order and must be unique within their list; their positions
    // serve as the indexes other statements resolve to.
    static void AddName(std::vector<std::string>* names, const Statement& s, const char* what) {
        const std::string name = Name(s, 0, kMaxName, what);
        if (std::find(names->begin(), names->end(), name) != names->end())
            Fault(s.nLine, std::string(what) + " " + Quoted(name) + " is given twice");
        names->push_back(name);
    }
};

void PackageModel(PackageState* p, const Statement& s) { p->AddName(&p->tPackage.azModels, s, "the model"); }
void PackageShadow(PackageState* p, const Statement& s) {
    p->AddName(&p->tPackage.azShadowVolumes, s, "the shadow-volume mesh");
}
void PackageAnim(PackageState* p, const Statement& s) { p->AddName(&p->tPackage.azAnims, s, "the animation"); }
void PackageTexture(PackageState* p, const Statement& s) { p->AddName(&p->tPackage.azTextures, s, "the texture"); }
void PackagePalette(PackageState* p, const Statement& s) { p->AddName(&p->tPackage.azPalettes, s, "the palette"); }

void PackageVirtual(PackageState* p, const Statement& s) {
    p->AddName(&p->tPackage.azVirModels, s, "the virtual model");
    MkVirModelInstance instance;
    // Here the indexes are only checked to be nonnegative; BuildPackage checks them against the
    // texture table once every "gtt" entry is known.
    for (size_t i = 2; i < s.Args(); ++i)
        instance.anTextures.push_back(static_cast<int32_t>(Integer(s, i, 0, INT32_MAX, "a texture-table index")));
    p->tPackage.atInstances.push_back(instance);
    // The reference is kept as text, with a pointer into the caller's statement vector, and
    // resolved after the loop, so a virtual model may name a model given after it. atInstances and
    // atModelRefs grow in step, so entry i matches in both.
    p->atModelRefs.emplace_back(&s, s.Arg(1));
}

void PackageGTT(PackageState* p, const Statement& s) {
    MkTextureEntry entry;
    entry.nTexture = static_cast<int32_t>(Integer(s, 0, 0, INT32_MAX, "the texture index"));
    // The palette index may be -1; the texture index may not.
    entry.nPalette = static_cast<int32_t>(Integer(s, 1, -1, INT32_MAX, "the palette index"));
    p->tPackage.atTextureTable.push_back(entry);
}

const Rule<PackageState> kPackageRules[] = {
    {"model", 1, 1, false, PackageModel, "model NAME"},
    {"shadow", 1, 1, false, PackageShadow, "shadow NAME"},
    {"anim", 1, 1, false, PackageAnim, "anim NAME"},
    {"texture", 1, 1, false, PackageTexture, "texture NAME"},
    {"palette", 1, 1, false, PackagePalette, "palette NAME"},
    {"virtual", 2, 1u << 16, false, PackageVirtual, "virtual NAME MODEL|none|INDEX [TEXTURE-TABLE-INDEX...]"},
    {"gtt", 2, 2, false, PackageGTT, "gtt TEXTURE PALETTE"},
};

std::vector<uint8_t> BuildPackage(const Statement& head, const std::vector<Statement>& statements) {
    if (head.Args() != 0) Fault(head.nLine, "expected \"package\" (the name is the output's)");
    PackageState p;
    std::set<std::string> seen;
    for (const Statement& s : statements)
        if (!Apply(kPackageRules, &p, &seen, s)) Unknown(s, "a package");
    const std::vector<std::string>& models = p.tPackage.azModels;
    const int64_t tableSize = static_cast<int64_t>(p.tPackage.atTextureTable.size());
    for (size_t i = 0; i < p.atModelRefs.size(); ++i) {
        const Statement& s = *p.atModelRefs[i].first;
        const std::string& ref = p.atModelRefs[i].second;
        int32_t& index = p.tPackage.atInstances[i].nModel;
        // A model name wins over the other forms, so a model named "none" or "12" is found by
        // name.
        const auto named = std::find(models.begin(), models.end(), ref);
        if (named != models.end()) {
            index = static_cast<int32_t>(named - models.begin());
        } else if (ref == "none") {
            index = static_cast<int32_t>(models.size());  // the first past the end: no model
        } else if (!ref.empty() && (ref[0] == '-' || std::isdigit(static_cast<unsigned char>(ref[0])))) {
            index = static_cast<int32_t>(Integer(s, 1, 0, INT32_MAX, "a model index"));
        } else {
            Fault(s.nLine, "the package has no model " + Quoted(ref));
        }
        // With no "gtt" entries the range is 0 to -1, so any texture index faults.
        for (size_t t = 2; t < s.Args(); ++t)
            Integer(s, t, 0, tableSize - 1, "a texture-table index (\"gtt\" entries)");
    }
    return MkPackage_Write(p.tPackage);
}

// ---- Animations ----

struct AnimState {
    MkAnim tAnim;
    int nBonesLine = 0;
    int nTimeLine = 0;
    int nAnimatedLine = 0;
    std::vector<std::pair<int, MkAnimEvent>> atKeys;  // with their lines

    bool Fits(const std::string& word, size_t n) const { return word != "rotation" || n == 6 || n == 14; }

    // A bone index fits in a byte, since a skeleton has at most 256 bones.
    uint8_t Bone(const Statement& s, size_t i) const {
        if (!nBonesLine) Fault(s.nLine, "a bone index needs the \"bones\" statement before it");
        return static_cast<uint8_t>(
            Integer(s, i, 0, static_cast<int64_t>(tAnim.atTopology.size()) - 1, "a bone index"));
    }
    static int32_t Time(const Statement& s) {
        return static_cast<int32_t>(Integer(s, 0, 0, INT32_MAX, "the key time"));
    }
};

Real32x3 R3(const Statement& s, size_t i, const char* what) {
    const MkVec3 v = Vec3(s, i, what);
    return {v[0], v[1], v[2]};
}

// Reads four reals in the order they are written, X Y Z W.
Quat32 Quat(const Statement& s, size_t i) {
    return {Real(s, i, "a quaternion element"), Real(s, i + 1, "a quaternion element"),
            Real(s, i + 2, "a quaternion element"), Real(s, i + 3, "a quaternion element"), 0};
}

void AnimRepeat(AnimState* a, const Statement& s) {
    a->tAnim.isRepeat = static_cast<int32_t>(Integer(s, 0, 0, 1, "the repeat flag"));
}

void AnimTime(AnimState* a, const Statement& s) {
    a->tAnim.nTotalTime = static_cast<int32_t>(Integer(s, 0, 1, INT32_MAX, "the total time"));
    a->nTimeLine = s.nLine;
}

void AnimBones(AnimState* a, const Statement& s) {
    a->tAnim.atTopology = Topology(s);
    a->nBonesLine = s.nLine;
}

void AnimAnimated(AnimState* a, const Statement& s) {
    a->tAnim.nAnimatedBones = static_cast<int32_t>(Integer(s, 0, 0, kMaxBones, "the animated bone count"));
    a->nAnimatedLine = s.nLine;
}

void AnimRotation(AnimState* a, const Statement& s) {
    const int32_t time = AnimState::Time(s);
    const uint8_t bone = a->Bone(s, 1);
    const Quat32 rotation = Quat(s, 2);
    // With 14 words, the quaternions at arguments 6 and 10 are the IN and OUT values of the usage
    // text.
    a->atKeys.emplace_back(s.nLine, s.Args() == 14 ? MkAnim_RotationKey(time, bone, rotation, Quat(s, 6), Quat(s, 10))
                                                   : MkAnim_RotationKey(time, bone, rotation));
}

void AnimTranslation(AnimState* a, const Statement& s) {
    a->atKeys.emplace_back(s.nLine, MkAnim_RootKey(AnimState::Time(s), R3(s, 1, "an offset")));
}

void AnimTrigger(AnimState* a, const Statement& s) {
    const int32_t time = AnimState::Time(s);
    int32_t bone = -1;
    // Only the exact word "-1" means no bone; anything else must be a valid bone index, so "-01"
    // faults.
    if (s.Arg(1) != "-1") bone = a->Bone(s, 1);
    const auto id = static_cast<int16_t>(Integer(s, 2, INT16_MIN, INT16_MAX, "the trigger id"));
    a->atKeys.emplace_back(s.nLine, MkAnim_TriggerKey(time, bone, id, R3(s, 3, "an offset")));
}

const Rule<AnimState> kAnimRules[] = {
    {"repeat", 1, 1, true, AnimRepeat, "repeat 0|1"},
    {"time", 1, 1, true, AnimTime, "time TICKS (4800 a second)"},
    {"bones", 1, SIZE_MAX, true, AnimBones, "bones CHILDREN..."},
    {"animated", 1, 1, true, AnimAnimated, "animated BONES"},
    {"rotation", 6, 14, false, AnimRotation, "rotation TIME BONE X Y Z W [IN-X IN-Y IN-Z IN-W OUT-X OUT-Y OUT-Z OUT-W]"},
    {"translation", 4, 4, false, AnimTranslation, "translation TIME X Y Z"},
    {"trigger", 6, 6, false, AnimTrigger, "trigger TIME BONE|-1 ID X Y Z"},
};

std::vector<uint8_t> BuildAnim(const Statement& head, const std::vector<Statement>& statements) {
    if (head.Args() != 1) Fault(head.nLine, "expected \"animation NAME\"");
    AnimState a;
    a.tAnim.zName = Name(head, 0, kMaxName, "the animation name");
    std::set<std::string> seen;
    for (const Statement& s : statements)
        if (!Apply(kAnimRules, &a, &seen, s)) Unknown(s, "an animation");
    if (!a.nBonesLine) Fault(head.nLine, "an animation needs \"bones\"");
    if (!a.nTimeLine) Fault(head.nLine, "an animation needs \"time\"");
    const auto bones = static_cast<int32_t>(a.tAnim.atTopology.size());
    // Without "animated", every bone counts as animated.
    if (!a.nAnimatedLine) a.tAnim.nAnimatedBones = bones;
    if (a.tAnim.nAnimatedBones > bones)
        Fault(a.nAnimatedLine, "more animated bones than the " + std::to_string(bones) + " bones");
    // The stream runs in time order; keys of one time keep the description's order.
    std::stable_sort(a.atKeys.begin(), a.atKeys.end(),
                     [](const auto& l, const auto& r) { return l.second.nTime < r.second.nTime; });
    for (auto& [line, key] : a.atKeys) {
        // A key at exactly the total time is allowed; a later one faults at its own line, which
        // travelled with it through the sort.
        if (key.nTime > a.tAnim.nTotalTime) Fault(line, "a key after the total time");
        a.tAnim.atEvents.push_back(std::move(key));
    }
    return MkAnim_Write(a.tAnim);
}

// ---- Terrain maps ----

// A terrain map pack: "heights ID WIDTH HEIGHT" begins a height map (every
// sample 0), "rows FIRST LAST FROM TO" sets rows of the last one.
std::vector<uint8_t> BuildTerrainMaps(const Statement& head, const std::vector<Statement>& statements) {
    if (head.Args() != 0) Fault(head.nLine, "expected \"terrainmaps\"");
    // Maps are collected here and converted only after all statements, so "rows" can keep editing
    // the last one.
    struct HeightMap {
        int32_t nID, nWidth, nHeight;
        std::vector<float> afHeights;
    };
    std::vector<HeightMap> maps;
    for (const Statement& s : statements) {
        if (s.azWords[0] == "heights") {
            if (s.Args() != 3) Fault(s.nLine, "expected \"heights ID WIDTH HEIGHT\"");
            HeightMap m;
            m.nID = static_cast<int32_t>(Integer(s, 0, 0, TERRAINMAP_IDS - 1, "the map ID"));
            m.nWidth = static_cast<int32_t>(Integer(s, 1, TERRAINMAP_MIN_SIZE, TERRAINMAP_MAX_SIZE, "the width"));
            m.nHeight =
                static_cast<int32_t>(Integer(s, 2, TERRAINMAP_MIN_SIZE, TERRAINMAP_MAX_SIZE, "the height"));
            // A map reads a file only of the size it rounds its own to.
            if (!std::has_single_bit(static_cast<uint32_t>(m.nWidth)) ||
                !std::has_single_bit(static_cast<uint32_t>(m.nHeight)))
                Fault(s.nLine, "map sizes are powers of two");
            for (const HeightMap& other : maps)
                if (other.nID == m.nID) Fault(s.nLine, "map " + std::to_string(m.nID) + " is given twice");
            // Width times height samples, row after row, each row nWidth long, all 0 at first.
            m.afHeights.assign(static_cast<size_t>(m.nWidth) * m.nHeight, 0.0f);
            maps.push_back(std::move(m));
            continue;
        }
        if (s.azWords[0] != "rows") Unknown(s, "a terrain map pack");
        if (maps.empty()) Fault(s.nLine, "\"rows\" follows a \"heights\"");
        if (s.Args() != 4) Fault(s.nLine, "expected \"rows FIRST LAST FROM TO\"");
        HeightMap& m = maps.back();
        const auto first = static_cast<int32_t>(Integer(s, 0, 0, m.nHeight - 1, "the first row"));
        // The last row may not come before the first.
        const auto last = static_cast<int32_t>(Integer(s, 1, first, m.nHeight - 1, "the last row"));
        const float from = Real(s, 2, "a height"), to = Real(s, 3, "a height");
        // Rounded to nearest whatever rounding the caller runs in, as Real reads.
        const int rounding = std::fegetround();
        // The double-to-float conversion of each height follows the current rounding mode, hence
        // the switch.
        std::fesetround(FE_TONEAREST);
        for (int32_t j = first; j <= last; ++j) {
            // Linear from `from` at the first row to `to` at the last: rows 0 4 0 8 give 0, 2, 4,
            // 6, 8; a single row gets `to`.
            const double t = last == first ? 1.0 : static_cast<double>(j - first) / (last - first);
            const auto h = static_cast<float>(from + t * (static_cast<double>(to) - from));
            std::fill_n(m.afHeights.begin() + static_cast<ptrdiff_t>(j) * m.nWidth, m.nWidth, h);
        }
        std::fesetround(rounding);
    }
    if (maps.empty()) Fault(head.nLine, "a terrain map pack needs a \"heights\"");
    MkPack pack;
    for (const HeightMap& m : maps) {
        char name[64];
        // Map 7 becomes "heightmap007.thm".
        std::snprintf(name, sizeof name, "MISSION:heightmaps/heightmap%03d.thm", m.nID);
        pack.atMembers.push_back({false, name, MkTerrainMap_Heights(m.nWidth, m.nHeight, m.afHeights)});
    }
    std::vector<uint8_t> image = MkPack_Write(pack);
    if (image.empty()) Fault(0, "the pack does not fit in a TVF image");
    return image;
}

// ---- Forests ----

// A forest data file: "tree X Y Z [AX AY AZ [SX SY SZ [COLOUR]]]" adds one
// tree, "scatter COUNT SIDE SEED Z" adds COUNT upright ones spread over a
// square of side SIDE centred on the forest.
std::vector<uint8_t> BuildForest(const Statement& head, const std::vector<Statement>& statements) {
    if (head.Args() != 0) Fault(head.nLine, "expected \"forest\"");
    // The cap is checked after every statement, so a single scatter can push the total over and
    // fault at its own line.
    constexpr int64_t kMaxTrees = 1 << 20;
    std::vector<ForestFileRecord> trees;
    for (const Statement& s : statements) {
        if (s.azWords[0] == "scatter") {
            if (s.Args() != 4) Fault(s.nLine, "expected \"scatter COUNT SIDE SEED Z\"");
            const auto count = Integer(s, 0, 1, kMaxTrees, "the count");
            const float side = Real(s, 1, "the side");
            const auto seed = static_cast<int32_t>(Integer(s, 2, INT32_MIN, INT32_MAX, "the seed"));
            // Scattered records keep their generated order and follow any trees already listed.
            for (const ForestFileRecord& r : MkForest_Scatter(static_cast<int32_t>(count), side, seed, Real(s, 3, "z")))
                trees.push_back(r);
        } else if (s.azWords[0] == "tree") {
            if (s.Args() != 3 && s.Args() != 6 && s.Args() != 9 && s.Args() != 10)
                Fault(s.nLine, "expected \"tree X Y Z [AX AY AZ [SX SY SZ [COLOUR]]]\"");
            // Defaults for the parts a short statement leaves out: no rotation, unit scale and the
            // default colour.
            ForestFileRecord r{{0, 0, 0}, {0, 0, 0}, {1, 1, 1}, FORESTFILE_DEFAULT_COLOUR};
            const MkVec3 p = Vec3(s, 0, "a position");
            r.vPosition = Real32x3{p[0], p[1], p[2]};
            if (s.Args() >= 6)
                for (size_t k = 0; k < 3; ++k) r.afAngles[k] = Real(s, 3 + k, "an angle");
            if (s.Args() >= 9) {
                const MkVec3 c = Vec3(s, 6, "a scale");
                r.vScale = Real32x3{c[0], c[1], c[2]};
            }
            // A 24-bit colour value.
            if (s.Args() == 10) r.nLightColour = static_cast<int32_t>(Integer(s, 9, 0, 0xFFFFFF, "the colour"));
            trees.push_back(r);
        } else {
            Unknown(s, "a forest");
        }
        if (static_cast<int64_t>(trees.size()) > kMaxTrees)
            Fault(s.nLine, "a forest has at most " + std::to_string(kMaxTrees) + " trees");
    }
    return MkForest_Write(trees);
}

// ---- Graphs ----

// A graph file: "capacity N" first, then "node ID X Y Z GAMMA RADIUS
// [CRITERIA]" (positions in world units, the radius in metres; no material,
// light 0, not on terrain) and "link ID1 ID2 [TYPE]", written by the graph
// module's own writer.
std::vector<uint8_t> BuildGraph(const Statement& head, const std::vector<Statement>& statements) {
    if (head.Args() != 0) Fault(head.nLine, "expected \"graph\"");
    GraphStream stream;
    // The stream begins with the magic word in little-endian byte order, followed by the items the
    // graph module's save functions append.
    const uint32_t magic = GRAPHSTREAM_MAGIC;
    for (int i = 0; i < 4; ++i) stream.aData.push_back(static_cast<uint8_t>(magic >> (8 * i)));
    std::set<int64_t> nodes;
    bool hasCapacity = false;
    for (const Statement& s : statements) {
        if (s.azWords[0] == "capacity") {
            // Capacity may appear only once and before any node; links need nodes, so it also
            // precedes every link.
            if (s.Args() != 1 || hasCapacity || !nodes.empty())
                Fault(s.nLine, "expected one \"capacity N\" before the nodes");
            const auto n = static_cast<int32_t>(Integer(s, 0, 0, GRAPH_MAX_NODES, "the capacity"));
            Graph_SaveGraphStreamItem(&stream, "nMaxNodes", GRAPHSTREAM_INT32, &n, 4);
            hasCapacity = true;
        } else if (s.azWords[0] == "node") {
            if (s.Args() != 6 && s.Args() != 7) Fault(s.nLine, "expected \"node ID X Y Z GAMMA RADIUS [CRITERIA]\"");
            const int64_t id = Integer(s, 0, 0, GRAPH_MAX_NODES - 1, "the node id");
            if (!nodes.insert(id).second) Fault(s.nLine, "node " + std::to_string(id) + " is given twice");
            const MkVec3 p = Vec3(s, 1, "a position");
            const Real64x3 at{p[0], p[1], p[2]};
            // Without a seventh word the node's criteria text is empty.
            const std::string criteria = s.Args() == 7 ? s.Arg(6) : std::string();
            if (criteria.size() > 254) Fault(s.nLine, "the criteria text has at most 254 characters");
            Graph_SaveGraphStreamNodeItems(&stream, static_cast<int32_t>(id), &at, Real(s, 4, "the gamma"),
                                           Real(s, 5, "the radius"), -1, 0.0f, 0, criteria.c_str());
        } else if (s.azWords[0] == "link") {
            if (s.Args() != 2 && s.Args() != 3) Fault(s.nLine, "expected \"link ID1 ID2 [TYPE]\"");
            const int64_t a = Integer(s, 0, 0, GRAPH_MAX_NODES - 1, "a node id");
            const int64_t b = Integer(s, 1, 0, GRAPH_MAX_NODES - 1, "a node id");
            // Both ends must be earlier nodes and must differ, so a link from a node to itself
            // faults.
            if (!nodes.count(a) || !nodes.count(b) || a == b) Fault(s.nLine, "a link joins two nodes given before it");
            const auto type = s.Args() == 3 ? static_cast<int32_t>(Integer(s, 2, INT32_MIN, INT32_MAX, "the type")) : 0;
            Graph_SaveGraphStreamLinkItems(&stream, static_cast<int32_t>(a), static_cast<int32_t>(b), type);
        } else {
            Unknown(s, "a graph");
        }
    }
    // Checked at the end, because a graph with no statements at all would otherwise pass.
    if (!hasCapacity) Fault(head.nLine, "a graph needs \"capacity N\"");
    return stream.aData;
}

// ---- Cover files ----

// A graph's cover file: "item NODE" begins a cover item (every direction's
// mask 0), "masks DIRECTION MASK..." sets the masks of the item given last
// from that direction on; written by the cover module's own writer.
std::vector<uint8_t> BuildCover(const Statement& head, const std::vector<Statement>& statements) {
    if (head.Args() != 0) Fault(head.nLine, "expected \"cover\"");
    std::vector<AIGraphCoverItem> items;
    // Reserved to the statement count, which no cover file's item count can exceed.
    items.reserve(statements.size());
    std::set<int64_t> nodes;
    for (const Statement& s : statements) {
        if (s.azWords[0] == "item") {
            if (s.Args() != 1) Fault(s.nLine, "expected \"item NODE\"");
            const int64_t node = Integer(s, 0, 0, GRAPH_MAX_NODES - 1, "the node id");
            if (!nodes.insert(node).second) Fault(s.nLine, "node " + std::to_string(node) + " has an item already");
            items.push_back(AIGraphCoverItem{});
            items.back().nNodeID = static_cast<int32_t>(node);
        } else if (s.azWords[0] == "masks") {
            if (s.Args() < 2) Fault(s.nLine, "expected \"masks DIRECTION MASK...\"");
            if (items.empty()) Fault(s.nLine, "masks belong to an item given before them");
            const int64_t first = Integer(s, 0, 0, AIGRAPH_COVER_DIRECTIONS - 1, "the direction");
            // The masks fill directions first, first+1 and so on, and must stop at the last one:
            // with N directions, a start of N-2 allows at most two masks.
            if (first + static_cast<int64_t>(s.Args()) - 1 > AIGRAPH_COVER_DIRECTIONS)
                Fault(s.nLine, "the masks run past direction " + std::to_string(AIGRAPH_COVER_DIRECTIONS - 1));
            // Each mask has one bit per cover height, so values run from 0 to
            // 2^AIGRAPH_COVER_HEIGHTS - 1.
            for (size_t i = 1; i < s.Args(); ++i)
                items.back().anDirectionMasks[first + static_cast<int64_t>(i) - 1] =
                    static_cast<int32_t>(Integer(s, i, 0, (1 << AIGRAPH_COVER_HEIGHTS) - 1, "a mask"));
        } else {
            Unknown(s, "a cover file");
        }
    }
    // The cover writer takes a list, so each item is linked through its own tNode in statement
    // order; the items vector must stay unchanged while the list is in use.
    List list;
    List_Init(&list);
    for (AIGraphCoverItem& item : items) List_AddTail(&list, &item.tNode);
    std::vector<uint8_t> image = AIGraph_WriteNodeCoverImage(&list);
    if (image.empty()) Fault(0, "the cover file cannot be laid out");
    return image;
}

// ---- Input recordings ----

// A player's input recording: "frames COUNT [CHANNEL VALUE]... [pressed WORD1
// WORD2]" adds COUNT frames, each with the channels given (the others as the
// live controls leave them) and the controls of the two words pressed; the
// frames are the player input's own, 63 little-endian reals each.
std::vector<uint8_t> BuildInput(const Statement& head, const std::vector<Statement>& statements) {
    if (head.Args() != 0) Fault(head.nLine, "expected \"input\"");
    // One float channel for every 4 bytes of a frame.
    constexpr int32_t kChannels = HUMANPLAYERINPUT_FRAME_SIZE / 4;
    std::vector<uint8_t> image;
    int64_t frames = 0;
    size_t mark = 0;  // where the frames a "repeat" repeats begin
    for (const Statement& s : statements) {
        if (s.azWords[0] == "repeat") {
            if (s.Args() != 1) Fault(s.nLine, "expected \"repeat COUNT\"");
            const int64_t times = Integer(s, 0, 1, HUMANPLAYERINPUT_MAX_RECORD_FRAMES, "the repeat count");
            // The block is everything since the last repeat or the start. "frames 10" followed by
            // "repeat 3" yields 30 frames, and a second "repeat" right after faults because the
            // block is then empty.
            const size_t block = image.size() - mark;
            if (block == 0) Fault(s.nLine, "a repeat needs frames before it");
            const int64_t blockFrames = static_cast<int64_t>(block / HUMANPLAYERINPUT_FRAME_SIZE);
            // Checked before copying, so an oversized repeat faults without growing the image.
            if (frames + blockFrames * (times - 1) > HUMANPLAYERINPUT_MAX_RECORD_FRAMES)
                Fault(s.nLine, "a recording has at most " + std::to_string(HUMANPLAYERINPUT_MAX_RECORD_FRAMES) + " frames");
            frames += blockFrames * (times - 1);
            const std::vector<uint8_t> copy(image.begin() + static_cast<std::ptrdiff_t>(mark), image.end());
            for (int64_t t = 1; t < times; ++t) image.insert(image.end(), copy.begin(), copy.end());
            // Moving the mark past the copies means a later repeat repeats only frames added after
            // this one.
            mark = image.size();
            continue;
        }
        if (s.azWords[0] != "frames") Unknown(s, "an input recording");
        if (s.Args() < 1) Fault(s.nLine, "expected \"frames COUNT [CHANNEL VALUE]... [pressed WORD1 WORD2]\"");
        const int64_t count = Integer(s, 0, 1, HUMANPLAYERINPUT_MAX_RECORD_FRAMES, "the frame count");
        // The total is checked before the frame is built and counts every frame added or repeated
        // so far.
        frames += count;
        if (frames > HUMANPLAYERINPUT_MAX_RECORD_FRAMES)
            Fault(s.nLine, "a recording has at most " + std::to_string(HUMANPLAYERINPUT_MAX_RECORD_FRAMES) + " frames");
        // Channels the statement does not name stay 0.
        float frame[kChannels] = {};
        // The weapon asked for is a weapon id, so 0 would ask for the first
        // weapon type every tick and put it in hand whatever was chosen.
        frame[HUMAN_CHANNEL_SELECT_WEAPON] = -1.0f;
        size_t i = 1;
        // Channel and value pairs run until the word "pressed" or the end of the statement.
        while (i < s.Args() && s.Arg(i) != "pressed") {
            if (i + 1 >= s.Args()) Fault(s.nLine, "channel " + Quoted(s.Arg(i)) + " needs its value");
            // Channels from HUMANPLAYERINPUT_CHANNEL_PRESSED on hold the pressed words and cannot
            // be set as channels.
            const int64_t channel = Integer(s, i, 0, HUMANPLAYERINPUT_CHANNEL_PRESSED - 1, "the channel");
            frame[channel] = Real(s, i + 1, "the channel's value");
            i += 2;
        }
        if (i < s.Args()) {
            // "pressed" must be followed by exactly two words and end the statement.
            if (i + 3 != s.Args()) Fault(s.nLine, "expected \"pressed WORD1 WORD2\" at the end");
            for (size_t w = 0; w < 2; ++w) {
                const auto word = static_cast<uint64_t>(Integer(s, i + 1 + w, 0, UINT32_MAX, "a pressed word"));
                // Each 32-bit word is split into two 16-bit halves, each exact as a float: 70000
                // gives 4464 and 1.
                frame[HUMANPLAYERINPUT_CHANNEL_PRESSED + 2 * w] = static_cast<float>(word & 0xFFFFu);
                frame[HUMANPLAYERINPUT_CHANNEL_PRESSED + 2 * w + 1] = static_cast<float>(word >> 16);
            }
        }
        uint8_t bytes[HUMANPLAYERINPUT_FRAME_SIZE];
        // Written bit for bit, low byte first, so the image is the same on every host.
        for (int32_t c = 0; c < kChannels; ++c) {
            const uint32_t bits = std::bit_cast<uint32_t>(frame[c]);
            for (int32_t b = 0; b < 4; ++b) bytes[4 * c + b] = static_cast<uint8_t>(bits >> (8 * b));
        }
        for (int64_t n = 0; n < count; ++n) image.insert(image.end(), bytes, bytes + sizeof bytes);
    }
    if (frames == 0) Fault(head.nLine, "a recording needs frames");
    return image;
}

struct Kind {
    const char* zWord;
    std::vector<uint8_t> (*fn)(const Statement& head, const std::vector<Statement>& statements);
};

// Each keyword appears once, so the order of the table does not change which builder runs.
const Kind kKinds[] = {
    {"package", BuildPackage},
    {"model", BuildModel},
    {"animation", BuildAnim},
    {"models", BuildArchive},
    {"terrainmaps", BuildTerrainMaps},
    {"forest", BuildForest},
    {"graph", BuildGraph},
    {"cover", BuildCover},
    {"input", BuildInput},
};

}  // namespace

// Returns true with the image filled in, or false with the image empty and error set to
// "file:line: text", or "file: text" when the fault has no line. Only DescFault is caught, so
// other exceptions propagate.
bool MkDesc_Build(const std::string& fileName, const std::string& text, std::vector<uint8_t>* image,
                  std::string* error) {
    image->clear();
    try {
        std::vector<Statement> statements = SplitStatements(text);
        if (statements.empty()) Fault(0, "empty description: the first statement names the kind of file");
        // The head is copied out before it is erased from the vector the builders receive.
        const Statement head = statements.front();
        statements.erase(statements.begin());
        for (const Kind& kind : kKinds)
            if (head.azWords[0] == kind.zWord) {
                *image = kind.fn(head, statements);
                // A builder that returns no bytes is reported against the description as a whole.
                if (image->empty()) Fault(0, "the file could not be laid out");
                return true;
            }
        Fault(head.nLine, "unknown kind " + Quoted(head.azWords[0]) +
                              " (expected \"package\", \"model\", \"animation\", \"models\", \"terrainmaps\", \"forest\", \"graph\", \"cover\" or \"input\")");
    } catch (const DescFault& fault) {
        image->clear();
        *error = fileName + (fault.nLine ? ":" + std::to_string(fault.nLine) : std::string()) + ": " + fault.zText;
        return false;
    }
}
