/*
 * Places a rigid model in the world's dynamic-cube structure and answers the world's queries
 * against its collision mesh: line traces, line of sight, face export for BSP building, bounding
 * sphere and nearest on-screen depth. RigidDynCubeObj_GenericOpen creates the task type and its
 * events and links the handlers, and the module struct keeps those ids for the getters and for
 * close. Each line query follows the same path: ChooseMesh picks a collision level, OutsideBox
 * rejects lines far from the object, and ToModel brings the endpoints into the unscaled model
 * frame. SearchSpheres then walks the sphere tree and CrossFace tests each face it reaches. The
 * closest-vertex query shares one static scratch array of projected vertices, filled before its
 * triangle pass reads it.
 */
#include "models/rigiddyncubeobj.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/ldebug.h"
#include "world/gamefunctions.h"
#include "level/gamematerial.h"
#include "models/attach.h"
#include "models/mesh3d.h"
#include "models/mtp.h"
#include "presentation/clipping.h"
#include "presentation/qcube.h"
#include "presentation/rendermode.h"
#include "presentation/transcontext.h"
#include "presentation/skydome.h"
#include "world/dyncubeobj.h"
#include "world/qobj.h"
#include "world/world.h"
#include "world/worldquery.h"

namespace {

// Ids made by RigidDynCubeObj_GenericOpen; they stay UNDEFINED or NULL until then and again after
// close, which is how GenericClose knows what to delete.
struct RigidDynCubeObjModule {
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
    QTaskEvent eRenderStart = QTASK_EVENT_NULL;
    QTaskEvent eBspSize = QTASK_EVENT_NULL;
    QTaskEvent eBspList = QTASK_EVENT_NULL;
};
RigidDynCubeObjModule RigidDynCubeObj_t;

// The tie band reused as box padding, so faces within the band beyond the current best hit still
// reach the face tests.
constexpr float kBoxMargin = static_cast<float>(RIGIDDYNCUBEOBJ_NEAR_BAND);
// Marks "none" in material attribute, surface and lightmap fields.
constexpr uint16_t kNone = MESH_NONE16;

// Used to grow radii enough for non-uniform scale: scale (1, 2, 0.5) gives 2.
float LargestScale(const ModelObj* o) { return std::max({o->vScale.x, o->vScale.y, o->vScale.z}); }

// ToModel divides by each component, so a zero, infinite or NaN scale would make every model-frame
// point meaningless.
bool IsUsableScale(const Real32x3& s) {
    return std::isfinite(s.x) && std::isfinite(s.y) && std::isfinite(s.z) && s.x != 0.0f && s.y != 0.0f &&
           s.z != 0.0f;
}

// Level-0 header, or null as soon as any link in the chain is missing.
const MeshHeader* FirstLevelHeader(const LODVirModel* slot) {
    if (!slot || slot->nLevels < 1 || !slot->aptLevel[0] || !slot->aptLevel[0]->ptModel) return nullptr;
    return &slot->aptLevel[0]->ptModel->tHeader;
}

// Sends an event to the attach objects, then to the own children.
void SendDown(QTask* task, QTaskEvent event, void* context) {
    if (QTask* container = ModelObj_Get(task)->ptContainer) QTask_TriggerQTaskEventChildren(container, event, context);
    QTask_TriggerQTaskEventChildren(task, event, context);
}

// ---- Collision data ----

struct TraceMesh {
    // The level the mesh came from, passed to the texture test for each face.
    const CollisionMesh* ptMesh;
    const VirModel* ptVirModel;
    // Mesh kind, used by LightLevel to spot lightmapped meshes.
    int32_t nKind;
};

// The collision mesh a query traces, or false when the object takes no part:
// no model, collision off, no such level, a foreign format, no mesh, no faces,
// or a scale that cannot be divided by.
bool ChooseMesh(const RigidDynCubeObj* r, int32_t meshIndex, TraceMesh* out) {
    const ModelObj* o = &r->tModelObj;
    const LODVirModel* slot = o->ptLODVirModel;
    const int32_t lod = r->nCollisionLOD;
    // Only collision meshes 0 and 1 exist per header, and the LOD must index aptLevel.
    if (!slot || lod < 0 || lod >= MTP_MAX_LOD_LEVELS || meshIndex < 0 || meshIndex > 1) return false;
    const VirModel* level = slot->aptLevel[lod];
    if (!level || !level->ptModel) return false;
    const MeshHeader& header = level->ptModel->tHeader;
    // Only format 0 headers carry collision data this code can read.
    if (header.nFormat != 0 || !header.ptCollision) return false;
    const CollisionMesh* mesh = &header.ptCollision[meshIndex];
    if (mesh->nFaces <= 0 || !IsUsableScale(o->vScale)) return false;
    *out = TraceMesh{mesh, level, header.nKind};
    return true;
}

// The line misses the object's box when both ends lie beyond one face of it.
bool OutsideBox(const Real64x3& c, double r, const Real64x3& a, const Real64x3& b) {
    // Cheap rejection against the cube of half-size r around c. A segment that clips a corner
    // region can pass this test and still miss. Example: c at the origin, r 1, a.x 2, b.x 3: both
    // ends lie beyond x = 1, so the line is rejected.
    return (a.x < c.x - r && b.x < c.x - r) || (a.x > c.x + r && b.x > c.x + r) || (a.y < c.y - r && b.y < c.y - r) ||
           (a.y > c.y + r && b.y > c.y + r) || (a.z < c.z - r && b.z < c.z - r) || (a.z > c.z + r && b.z > c.z + r);
}

// A world point in the model frame before scaling.
Real32x3 ToModel(const ModelObj* o, const Real64x3& p) {
    const Real64x3& c = o->tDynCubeObj.tQObj.vPosition;
    // The difference is taken in double before narrowing, so only the relative offset loses
    // precision, not the large world coordinates.
    const Real32x3 d{static_cast<float>(p.x - c.x), static_cast<float>(p.y - c.y), static_cast<float>(p.z - c.z)};
    Real32x3 m;
    // The transposed product reverses the Real32x9_MulReal32x3 that TraceLine applies to take the
    // hit point back to world space, provided the orientation is a pure rotation.
    Real32x9_MulTransposedReal32x3(&m, &o->mOrientation, &d);
    // Dividing by the scale lets the stored mesh be tested without scaling its vertices.
    // ChooseMesh has already refused zero scales.
    return Real32x3{m.x / o->vScale.x, m.y / o->vScale.y, m.z / o->vScale.z};
}

inline Real32x3 Sub(const Real32x3& a, const Real32x3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline double Length(const Real32x3& a) { return std::sqrt(Real32x3_DotProductReal64(&a, &a)); }
// Reads the three floats that start at the vertex's x as one vector.
inline const Real32x3& Pos(const CollisionVertex& v) { return *reinterpret_cast<const Real32x3*>(&v.x); }

struct Box {
    Real32x3 lo, hi;
};

// Example: a (0,0,0), b (2,-1,0), margin 0.5 gives lo (-0.5,-1.5,-0.5) and hi (2.5,0.5,0.5).
Box BoxOf(const Real32x3& a, const Real32x3& b, float margin) {
    return Box{{std::min(a.x, b.x) - margin, std::min(a.y, b.y) - margin, std::min(a.z, b.z) - margin},
               {std::max(a.x, b.x) + margin, std::max(a.y, b.y) + margin, std::max(a.z, b.z) + margin}};
}

// The line from A along D (|D|² given) meets the sphere, and the sphere's box
// meets the search box.
bool SpherePasses(const CollisionSphere& s, const Real32x3& a, const Real32x3& d, double dd, const Box& box) {
    const Real32x3 c{s.x, s.y, s.z};
    const Real32x3 ca = Sub(c, a);
    const double along = Real32x3_DotProductReal64(&ca, &d);
    const double r = s.vRadius;
    // Squared distance from the centre to the infinite line is |CA|² − (CA·D)²/|D|². Example: A at
    // the origin, D (2,0,0), centre (1,1,0) with r 0.5 gives 2 − 4/4 = 1 > 0.25, so the sphere
    // fails. Spheres behind A or past B can still pass here; the box test below trims those.
    if (Real32x3_DotProductReal64(&ca, &ca) - along * along / dd > r * r) return false;
    return !(c.x + s.vRadius < box.lo.x || c.y + s.vRadius < box.lo.y || c.z + s.vRadius < box.lo.z ||
             c.x - s.vRadius > box.hi.x || c.y - s.vRadius > box.hi.y || c.z - s.vRadius > box.hi.z);
}

// Depth first through the sphere tree in sibling order, calling face(i) for
// each face of every leaf reached; face returns true to end the search. The
// box may shrink between calls. The loader refuses trees deeper than the
// stack.
template <typename FaceFn>
void SearchSpheres(const CollisionMesh* mesh, const Real32x3& a, const Real32x3& d, double dd, const Box& box,
                   FaceFn&& face) {
    // Sphere 0 is the root. A nFirstChild or nNextSibling of 0 means "none", which works because
    // the root is never a child.
    const CollisionSphere* spheres = mesh->ptSpheres;
    auto leaf = [&](const CollisionSphere& s) {
        for (int32_t f = s.nFirstFace; f < s.nFirstFace + s.nFaces; ++f)
            if (face(f)) return true;
        return false;
    };
    // A childless root is the only leaf, and its faces are tried without any sphere test.
    if (spheres[0].nFirstChild == 0) {
        leaf(spheres[0]);
        return;
    }
    uint16_t stack[RIGIDDYNCUBEOBJ_SPHERE_STACK];
    int32_t depth = 0;
    stack[depth++] = spheres[0].nFirstChild;
    while (depth > 0) {
        // Each stack entry is the next sibling still to visit at that level. The top entry is
        // advanced or popped before the node is tested, so a failing node still leaves its
        // siblings queued.
        const uint16_t node = stack[depth - 1];
        const CollisionSphere& s = spheres[node];
        if (s.nNextSibling != 0)
            stack[depth - 1] = s.nNextSibling;
        else
            --depth;
        // box is a reference, so a box narrowed by the face callback applies at once to the rest
        // of the walk.
        if (!SpherePasses(s, a, d, dd, box)) continue;
        if (s.nFirstChild != 0) {
            // Pushes stop at the array's capacity.
            if (depth < RIGIDDYNCUBEOBJ_SPHERE_STACK) stack[depth++] = s.nFirstChild;
        } else if (leaf(s)) {
            return;
        }
    }
}

// What the plane and barycentric tests find of a face crossed by A + tD.
struct Crossing {
    // The sign of D·n decides front or back for flags, tie breaks and material side.
    double fD;  // D·n: below 0 from the front
    // Fraction along A→B, in [0, 1].
    double fT;
    Real32x3 vP;
    float fU, fW;  // weights of the second and third vertex
};

// True when all three values lie below lo or all lie above hi on this axis.
bool AllBeyond(float a, float b, float c, float lo, float hi) { return (a < lo && b < lo && c < lo) || (a > hi && b > hi && c > hi); }

// The vertex box, plane and barycentric tests of one face; flagged faces with
// a positive D·n are refused: they count from their front only.
bool CrossFace(const CollisionMesh* mesh, const CollisionFace& f, const Real32x3& a, const Real32x3& d,
               const Box& box, bool isFlagged, Crossing* out) {
    const Real32x3& v0 = Pos(mesh->ptVertices[f.anVertex[0]]);
    const Real32x3& v1 = Pos(mesh->ptVertices[f.anVertex[1]]);
    const Real32x3& v2 = Pos(mesh->ptVertices[f.anVertex[2]]);
    // If the triangle lies wholly on one outer side of the search box on any axis, it cannot hold
    // a nearer hit.
    if (AllBeyond(v0.x, v1.x, v2.x, box.lo.x, box.hi.x) || AllBeyond(v0.y, v1.y, v2.y, box.lo.y, box.hi.y) ||
        AllBeyond(v0.z, v1.z, v2.z, box.lo.z, box.hi.z))
        return false;
    const Real32x3 e1 = Sub(v1, v0), e2 = Sub(v2, v0);
    Real32x3 n;
    // The order e2 × e1 fixes which side is the front; TraceLine and the BSP export use the same
    // order.
    Real32x3_CrossProduct(&n, &e2, &e1);
    const double dn = Real32x3_DotProductReal64(&d, &n);
    // A line parallel to the plane has no single crossing point.
    if (dn == 0.0 || (isFlagged && dn > 0.0)) return false;
    const Real32x3 toFace = Sub(v0, a);
    // Solves (A + tD − v0)·n = 0. Example: A at the origin, D (0,0,2), v0 (0,0,1), n (0,0,1) gives
    // t = 1/2 = 0.5.
    const double t = Real32x3_DotProductReal64(&toFace, &n) / dn;
    // Written negated so a NaN t is refused as well.
    if (!(t >= 0.0 && t <= 1.0)) return false;
    const float tf = static_cast<float>(t);
    const Real32x3 p{a.x + tf * d.x, a.y + tf * d.y, a.z + tf * d.z};
    // The kept axes of the coordinate plane dropping n's largest component.
    const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    int32_t ka, kb;
    // Dropping the axis where the normal is largest keeps the projected triangle widest. Example:
    // n (0,0,5) keeps axes 0 and 1. On ties the later branches win.
    if (ax > ay && ax > az) {
        ka = 1;
        kb = 2;
    } else if (ay > az) {
        ka = 0;
        kb = 2;
    } else {
        ka = 0;
        kb = 1;
    }
    const float* pe1 = &e1.x;
    const float* pe2 = &e2.x;
    const float* pv0 = &v0.x;
    const float* pp = &p.x;
    // Cramer's rule for P − v0 = u·e1 + w·e2 in the two kept axes; det is the projected cross
    // product of the edges.
    const double det = static_cast<double>(pe2[ka]) * pe1[kb] - static_cast<double>(pe2[kb]) * pe1[ka];
    if (det == 0.0) return false;
    const double u =
        ((static_cast<double>(pp[kb]) - pv0[kb]) * pe2[ka] - (static_cast<double>(pp[ka]) - pv0[ka]) * pe2[kb]) / det;
    if (!(u >= 0.0 && u <= 1.0)) return false;
    // w is recovered from the kept axis where e2 is largest, so the division is by the biggest
    // available value.
    const int32_t kw = std::fabs(pe2[ka]) > std::fabs(pe2[kb]) ? ka : kb;
    if (pe2[kw] == 0.0f) return false;
    const double w = ((static_cast<double>(pp[kw]) - pv0[kw]) - u * pe1[kw]) / pe2[kw];
    // Together with u in [0,1], this keeps P inside the triangle.
    if (!(w >= 0.0) || u + w > 1.0) return false;
    *out = Crossing{dn, t, p, static_cast<float>(u), static_cast<float>(w)};
    return true;
}

GameMaterial* WorldMaterial(World* world, uint16_t surface) {
    if (!world) return nullptr;
    // A face with no surface falls back to material id 1; with no world there is no material.
    return World_GetMaterialFromID(world, surface == kNone ? 1 : surface);
}

float LightLevel(const RigidDynCubeObj* r, const TraceMesh& m, const CollisionFace& face, const Real32x3& normal) {
    // Lightmapped faces report 0 whenever the object holds a first lightmap.
    if (m.nKind == MESH_KIND_LIGHTMAP && face.nLightmap != kNone && r->apLightmap[0]) return 0.0f;
    // Ambient entry 1 plus the sun weighted by the cosine when positive, averaged over three
    // channels. Example: ambient 0.2 per channel, cosine 0.5, white sun: (0.7·3)/3 = 0.7.
    Real32x3 c = Mesh3D_atAmbientColor[1];
    if (const SkyDomeLight* sun = SkyDome_GetDirlight()) {
        const float k = normal.x * sun->vDirection.x + normal.y * sun->vDirection.y + normal.z * sun->vDirection.z;
        if (k > 0.0f) {
            c.x += k * sun->vColour.x;
            c.y += k * sun->vColour.y;
            c.z += k * sun->vColour.z;
        }
    }
    return (c.x + c.y + c.z) / 3.0f;
}

// The nearest hit of one line against the mesh; writes the result when it is
// nearer than what the result holds.
void TraceLine(QTask* task, const TraceLinesRequest* rq, const TraceMesh& m, const Real64x3& from, const Real64x3& to,
               TraceLinesResult* result) {
    const RigidDynCubeObj* r = RigidDynCubeObj_Get(task);
    const ModelObj* o = &r->tModelObj;
    const Real32x3 a = ToModel(o, from);
    const Real32x3 b = ToModel(o, to);
    const Real32x3 d = Sub(b, a);
    const double dd = Real32x3_DotProductReal64(&d, &d);
    // A zero-length line crosses no plane.
    if (dd == 0.0) return;  // a zero-length line crosses no plane
    const double length = std::sqrt(dd);

    bool hasBest = false;
    bool isBestFront = false;
    double best = 0.0;
    Real32x3 e = b;
    // A hit already found, for example on another object, is carried into this model frame, so its
    // distance can be compared with h in the same units.
    if (result->isHit) {
        e = ToModel(o, result->vHitPoint);
        best = Length(Sub(e, a));
        hasBest = true;
        // A front hit is one that recorded a front material.
        isBestFront = result->ptFrontMaterial != nullptr;
    }
    Box box = BoxOf(a, e, kBoxMargin);

    const CollisionMesh* mesh = m.ptMesh;
    int32_t bestFace = -1;
    Crossing taken{};
    int32_t nearTie = 0;
    // The callback always returns false, so every reached leaf is tried. The nearest face wins
    // whatever order the tree yields.
    SearchSpheres(mesh, a, d, dd, box, [&](int32_t f) {
        const CollisionFace& face = mesh->ptFaces[f];
        const CollisionMaterial& material = mesh->ptMaterials[face.nMaterial];
        const bool isFlagged = material.nAttribute != kNone;
        // Faces with an attribute take part only when the request asks for them.
        if (isFlagged && !rq->isFlaggedFaces) return false;
        Crossing c;
        if (!CrossFace(mesh, face, a, d, box, isFlagged, &c)) return false;
        // A nonzero texture answer lets the line pass through at that point.
        if (Mesh3D_TraceTexture(m.ptVirModel, f, c.fW, c.fU) != 0) return false;
        const double h = length * c.fT;
        const bool isFront = c.fD < 0.0;
        bool isTaken;
        // Clearly nearer by more than the band: taken. Nearer within the band: taken unless a back
        // face would replace a front one. Farther within the band: taken only when a front face
        // replaces a back one. Example: best 10 held by a front face and h just under 10 from a
        // back face gives no change.
        if (!hasBest || best > h + RIGIDDYNCUBEOBJ_NEAR_BAND) {
            isTaken = true;
            nearTie = 0;
        } else if (best > h) {
            isTaken = isFront || !isBestFront;
            nearTie = 1;
        } else if (best > h - RIGIDDYNCUBEOBJ_NEAR_BAND) {
            isTaken = isFront && !isBestFront;
            nearTie = 1;
        } else {
            isTaken = false;
        }
        // A face whose surface id equals the excluded one is never taken, even though nearTie was
        // set above.
        if (!isTaken || static_cast<int32_t>(material.nSurface) == rq->nExcludedMaterial) return false;
        hasBest = true;
        best = h;
        isBestFront = isFront;
        bestFace = f;
        taken = c;
        // Narrowing the box to the new hit cuts later spheres and faces that lie beyond it.
        box = BoxOf(a, c.vP, kBoxMargin);
        return false;
    });
    if (bestFace < 0) return;

    const Real32x3& s = o->vScale;
    const Real32x3 p = taken.vP;
    // With scale, model-frame lengths are not world lengths, so the distance is measured again on
    // the scaled offset; rotation keeps length. Example: scale (2,1,1) and A−P (3,0,0) give 6.
    if (s.x != 1.0f || s.y != 1.0f || s.z != 1.0f) {
        const Real32x3 ap = Sub(a, p);
        best = Length(Real32x3{s.x * ap.x, s.y * ap.y, s.z * ap.z});
    }
    // A hit from earlier work at the same or a shorter world distance wins.
    if (result->isHit && result->fDistance <= best) return;

    const CollisionFace& face = mesh->ptFaces[bestFace];
    const CollisionMaterial& material = mesh->ptMaterials[face.nMaterial];
    const Real32x3& v0 = Pos(mesh->ptVertices[face.anVertex[0]]);
    const Real32x3 e1 = Sub(Pos(mesh->ptVertices[face.anVertex[1]]), v0);
    const Real32x3 e2 = Sub(Pos(mesh->ptVertices[face.anVertex[2]]), v0);
    Real32x3 n;
    // Same e2 × e1 order as CrossFace, so the reported normal points to the side whose D·n is
    // negative. It is made unit length unless it is degenerate.
    Real32x3_CrossProduct(&n, &e2, &e1);
    const double nl = Length(n);
    if (nl > 0.0) n = Real32x3{static_cast<float>(n.x / nl), static_cast<float>(n.y / nl), static_cast<float>(n.z / nl)};

    // The hit point goes back to world space: scale, then rotate, then add the object position.
    const Real32x3 scaled{s.x * p.x, s.y * p.y, s.z * p.z};
    Real32x3 turned;
    Real32x9_MulReal32x3(&turned, &o->mOrientation, &scaled);
    const Real64x3& c = o->tDynCubeObj.tQObj.vPosition;
    GameMaterial* surface = WorldMaterial(o->ptWorld, material.nSurface);
    const bool isFront = taken.fD < 0.0;

    result->ptHitObject = task;
    result->vHitPoint = Real64x3{c.x + turned.x, c.y + turned.y, c.z + turned.z};
    result->vModelHitPoint = p;
    result->vModelNormal = n;
    Real32x9_MulReal32x3(&result->vNormal, &o->mOrientation, &n);
    result->nFace = bestFace;
    result->nFaceAttribute = material.nAttribute;
    // Exactly one of the two material fields is set: the one for the side that was hit.
    result->ptFrontMaterial = isFront ? surface : nullptr;
    result->ptBackMaterial = isFront ? nullptr : surface;
    result->nSideFlag = nearTie;
    result->isHit = 1;
    result->fDistance = best;
    // U and V get the third- and second-vertex weights, the same order in which the face was given
    // to the texture test.
    result->fU = taken.fW;
    result->fV = taken.fU;
    // Lit with the world-space normal, since the sun direction is compared with it directly.
    result->fLight = LightLevel(r, m, face, result->vNormal);
}

}  // namespace

// ---- Module ----

// The type, its events, its handlers and its group: shared by the module's
// open and whatever opens the type again on its own.
void RigidDynCubeObj_GenericOpen() {
    // Derives from the model-object type, then registers the three module events with no owning
    // type.
    const QTaskType type = RigidDynCubeObj_t.eQTaskType =
        QTask_NewQTaskType("RigidDynCubeObj", sizeof(RigidDynCubeObj), ModelObj_GetQTaskType(), 0);
    RigidDynCubeObj_t.eRenderStart = QTask_NewQTaskEventFn(QTASK_TYPE_UNDEFINED, "RenderStartEvent");
    RigidDynCubeObj_t.eBspSize = QTask_NewQTaskEventFn(QTASK_TYPE_UNDEFINED, "BspGenerationSize");
    RigidDynCubeObj_t.eBspList = QTask_NewQTaskEventFn(QTASK_TYPE_UNDEFINED, "BspGenerationList");
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_ENTER, RigidDynCubeObj_EnterHandler);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_GET_CAMERA_TARGET, RigidDynCubeObj_GetCameraTargetInfoHandler);
    // GET_NEXT_Z and TRACE_LINES share one handler, so both must carry a TraceLinesRequest.
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_GET_NEXT_Z, RigidDynCubeObj_TraceLinesHandler);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_GET_MATERIAL, RigidDynCubeObj_GetMaterialHandler);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_TRACE_LINES, RigidDynCubeObj_TraceLinesHandler);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_LINE_OF_SIGHT, RigidDynCubeObj_LineOfSightHandler);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_COLLISION_EVAL, RigidDynCubeObj_CollisionEvalHandler);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_CREATE, RigidDynCubeObj_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(type, QTASK_EVENT_DELETE, RigidDynCubeObj_DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(type, DynCubeObj_GetRegisterQTaskEvent(), RigidDynCubeObj_RegisterHandler);
    QTask_LinkQTaskEventHandlerFn(type, DynCubeObj_GetRemoveQTaskEvent(), RigidDynCubeObj_RemoveHandler);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_SET_POSITION, RigidDynCubeObj_SetPositionHandler);
    QTask_LinkQTaskEventHandlerFn(type, RigidDynCubeObj_t.eBspSize, RigidDynCubeObj_BspTreeGenerationSizeHandler);
    QTask_LinkQTaskEventHandlerFn(type, RigidDynCubeObj_t.eBspList, RigidDynCubeObj_BspTreeGenerationListHandler);
    // The group is made before the type joins it; GenericClose frees it again.
    QTask_AllocateSystemGroup(RIGIDDYNCUBEOBJ_GROUP);
    QTask_SetQTaskTypeGroup(type, RIGIDDYNCUBEOBJ_GROUP);
}

void RigidDynCubeObj_Open() {
    RigidDynCubeObj_GenericOpen();
    // The view-side events may not exist in a chain without the draw modules.
    const QTaskType type = RigidDynCubeObj_t.eQTaskType;
    // Linked only when the view-side modules have made these events.
    if (const QTaskEvent e = QObj_GetGetObjectBoundingSphereQTaskEvent(); e != QTASK_EVENT_NULL)
        QTask_LinkQTaskEventHandlerFn(type, e, RigidDynCubeObj_GetObjectBoundingSphereHandler);
    if (const QTaskEvent e = QCube_GetGetClosestVertexQTaskEvent(); e != QTASK_EVENT_NULL)
        QTask_LinkQTaskEventHandlerFn(type, e, RigidDynCubeObj_GetClosestVertex);
}

void RigidDynCubeObj_GenericClose() {
    QTask_FreeGroup(RIGIDDYNCUBEOBJ_GROUP);
    if (RigidDynCubeObj_t.eQTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(RigidDynCubeObj_t.eQTaskType);
    // Each event is deleted only if it was made, then reset, so a repeated close skips the
    // deletes.
    for (QTaskEvent* e : {&RigidDynCubeObj_t.eRenderStart, &RigidDynCubeObj_t.eBspSize, &RigidDynCubeObj_t.eBspList}) {
        if (*e != QTASK_EVENT_NULL) QTask_DeleteQTaskEvent(*e);
        *e = QTASK_EVENT_NULL;
    }
    RigidDynCubeObj_t.eQTaskType = QTASK_TYPE_UNDEFINED;
}

void RigidDynCubeObj_Close() { RigidDynCubeObj_GenericClose(); }

// These getters return UNDEFINED or NULL before open and after close.
QTaskType RigidDynCubeObj_GetQTaskType() { return RigidDynCubeObj_t.eQTaskType; }
QTaskEvent RigidDynCubeObj_GetRenderStartEvent() { return RigidDynCubeObj_t.eRenderStart; }
QTaskEvent RigidDynCubeObj_GetBspGenerationSizeEvent() { return RigidDynCubeObj_t.eBspSize; }
QTaskEvent RigidDynCubeObj_GetBspGenerationListEvent() { return RigidDynCubeObj_t.eBspList; }

// ---- Record ----

void RigidDynCubeObj_Init(World* world, QTask* object, LODVirModel* /*model*/) {
    ModelObj_Init(object, world);
    RigidDynCubeObj* r = RigidDynCubeObj_Get(object);
    // Level 0 becomes the collision level used by ChooseMesh.
    r->nCollisionLOD = 0;
    r->nTreeCategory = WORLD_TREE_CATEGORY;
    for (void*& slot : r->apLightmap) slot = nullptr;
}

void RigidDynCubeObj_SetLODVirModel(QTask* object, LODVirModel* model) {
    RigidDynCubeObj* r = RigidDynCubeObj_Get(object);
    // Setting the same model keeps the lightmap slots; a new model clears them.
    if (r->tModelObj.ptLODVirModel == model) return;
    ModelObj_SetLODVirModel(object, model, 0);
    for (void*& slot : r->apLightmap) slot = nullptr;
}

const Real64x3* RigidDynCubeObj_GetCenterPos(const QTask* object) {
    return &ModelObj_Get(object)->tDynCubeObj.tQObj.vPosition;
}

float RigidDynCubeObj_GetRadius(const QTask* object) {
    const ModelObj* o = ModelObj_Get(object);
    // The model's radius grown by the largest scale axis; this is the radius given to the world on
    // register and move.
    return Mesh3D_GetLODVirModelRadius(o->ptLODVirModel) * LargestScale(o);
}

void RigidDynCubeObj_UpdateAttachments(QTask* object) { ModelObj_UpdateAttachments(object); }

const char* RigidDynCubeObj_GetModelName(const QTask* object) {
    const LODVirModel* slot = ModelObj_Get(object)->ptLODVirModel;
    return slot ? slot->zName : nullptr;
}

// The scaled local offset of magic vertex n, or zero when there is no level-0 header.
void RigidDynCubeObj_GetMagicVertexLocalPos(const QTask* object, int32_t n, Real64x3* out) {
    const ModelObj* o = ModelObj_Get(object);
    Real32x3 v{0, 0, 0};
    if (o->ptLODVirModel) {
        if (const MeshHeader* header = FirstLevelHeader(o->ptLODVirModel)) Mesh3D_GetMagicVertexPos(header, n, &v);
    }
    *out = Real64x3{static_cast<double>(v.x * o->vScale.x), static_cast<double>(v.y * o->vScale.y),
                    static_cast<double>(v.z * o->vScale.z)};
}

void RigidDynCubeObj_GetMagicVertexPos(const QTask* object, int32_t n, Real64x3* out) {
    const ModelObj* o = ModelObj_Get(object);
    Real64x3 local;
    RigidDynCubeObj_GetMagicVertexLocalPos(object, n, &local);
    Real64x3 turned;
    // The scaled offset is rotated and then added to the position; the world position is built on
    // GetMagicVertexLocalPos.
    Real32x9_MulReal64x3(&turned, &o->mOrientation, &local);
    const Real64x3& p = o->tDynCubeObj.tQObj.vPosition;
    *out = Real64x3{p.x + turned.x, p.y + turned.y, p.z + turned.z};
}

int32_t RigidDynCubeObj_IsTransparent(QTask* object) {
    const int32_t method = Mesh3D_GetIsTransparentRenderModeMethod();
    // A method index outside the table, or an empty slot, reads as opaque.
    if (method < 0 || method >= RENDERMODE_MAX_METHODS || !RenderMode_tActiveRenderMode[method]) return 0;
    return RenderMode_tActiveRenderMode[method](object) ? 1 : 0;
}

void RigidDynCubeObj_RunSpecialHandler(QTask* object) {
    QTask_TriggerQTaskEventChildren(object, QTASK_EVENT_RUN, nullptr);
}

// ---- Life cycle ----

void* RigidDynCubeObj_CreateHandler(QTask* object, void* context) {
    const auto* record = static_cast<const ModelObjCreateRecord*>(context);
    if (!record) {
        // Fields cleared so that a later register event finds a sound record.
        RigidDynCubeObj_Init(nullptr, object, nullptr);
        RigidDynCubeObj_Get(object)->isClipFree = 0;
        return nullptr;
    }
    const char* name = record->zModelName ? record->zModelName : "";
    LODVirModel* slot = MTP_GetLODVirModelExists(name);
    // An unknown model name is fatal, so the steps below always have a slot.
    if (!slot) LDebug_Fatal("VirModel \"%s\" not available", name);
    RigidDynCubeObj_Init(record->ptWorld, object, slot);
    RigidDynCubeObj* r = RigidDynCubeObj_Get(object);
    r->isClipFree = 0;
    ModelObj* o = &r->tModelObj;
    // Computed from the slot because the model is not attached until SetLODVirModel at the end.
    const float radius = Mesh3D_GetLODVirModelRadius(slot) * LargestScale(o);
    // With a world the position is set through registration; without one it is written directly.
    if (record->ptWorld)
        World_RegisterDynCubeObjFirstTimeRadius(record->ptWorld, object, &record->vPosition, radius, r->nTreeCategory);
    else
        o->tDynCubeObj.tQObj.vPosition = record->vPosition;
    o->mOrientation = record->mOrientation;
    ModelObj_AttachToParent(object, record);
    RigidDynCubeObj_SetLODVirModel(object, slot);
    return nullptr;
}

void* RigidDynCubeObj_DeleteHandler(QTask* object) {
    RigidDynCubeObj_SetLODVirModel(object, nullptr);
    // Removed from the world only while the object sits in a cube.
    if (DynCube* cube = DynCubeObj_Get(object)->ptCube) World_RemoveDynCubeObj(cube->ptWorld, object);
    return nullptr;
}

void* RigidDynCubeObj_RegisterHandler(QTask* object, void* context) {
    // Registering twice has no effect.
    if (DynCubeObj_IsRegistered(object)) return nullptr;
    const auto* request = static_cast<const DynCubeObjRegisterRequest*>(context);
    ModelObj* o = ModelObj_Get(object);
    o->ptWorld = request->ptWorld;
    World_RegisterDynCubeObjFirstTimeRadius(request->ptWorld, object, &o->tDynCubeObj.tQObj.vPosition,
                                            RigidDynCubeObj_GetRadius(object), request->nRegistrationClass);
    // Registration is passed on to the container's children first, then to the object's own.
    SendDown(object, DynCubeObj_GetRegisterQTaskEvent(), context);
    return nullptr;
}

void* RigidDynCubeObj_RemoveHandler(QTask* object, void* context) {
    if (!DynCubeObj_IsRegistered(object)) return nullptr;
    const QTaskEvent event = DynCubeObj_GetRemoveQTaskEvent();
    // Removal runs in the reverse order of registration: own children, then the container's, then
    // the object itself.
    QTask_TriggerQTaskEventChildren(object, event, context);
    if (QTask* container = ModelObj_Get(object)->ptContainer) QTask_TriggerQTaskEventChildren(container, event, context);
    World_RemoveDynCubeObj(static_cast<DynCubeObjRemoveRequest*>(context)->ptWorld, object);
    return nullptr;
}

void* RigidDynCubeObj_SetPositionHandler(QTask* object, void* context) {
    const auto* request = static_cast<const RigidSetPositionRequest*>(context);
    ModelObj* o = ModelObj_Get(object);
    // Without an active world the position in the request is not applied; only orientation and
    // attachments change.
    if (World_ptActiveWorld)
        World_MoveDynCubeObjRadius(World_ptActiveWorld, object, &request->vPosition, RigidDynCubeObj_GetRadius(object));
    o->mOrientation = request->mOrientation;
    ModelObj_AttachToParent(object, nullptr);
    RigidDynCubeObj_UpdateAttachments(object);
    return nullptr;
}

void* RigidDynCubeObj_GetCameraTargetInfoHandler(QTask* object, void* context) {
    auto* info = static_cast<CameraTargetInfo*>(context);
    const ModelObj* o = ModelObj_Get(object);
    info->vPosition = o->tDynCubeObj.tQObj.vPosition;
    info->vVelocity = Real32x3{0, 0, 0};
    info->mOrientation = o->mOrientation;
    info->fDistance = RigidDynCubeObj_GetRadius(object);
    // Copies every byte of the name constant, its terminator included, when a buffer is given.
    if (info->zName) std::memcpy(info->zName, RIGIDDYNCUBEOBJ_CAMERA_NAME, sizeof RIGIDDYNCUBEOBJ_CAMERA_NAME);
    return nullptr;
}

// Drawing is off on a dedicated server: nothing to hand to a back end.
void* RigidDynCubeObj_EnterHandler(QTask* /*object*/, void* /*context*/) { return nullptr; }

void* RigidDynCubeObj_GetMaterialHandler(QTask* /*object*/, void* /*request*/) { return nullptr; }

void* RigidDynCubeObj_CollisionEvalHandler(QTask* object, void* argument) {
    auto* filter = static_cast<CollisionFilter*>(argument);
    // Reports a hit for every object except the one the filter skips.
    filter->isHit = filter->ptSkip != object ? 1 : 0;
    return nullptr;
}

// ---- Queries ----

void* RigidDynCubeObj_TraceLinesHandler(QTask* object, void* context) {
    const auto* rq = static_cast<const TraceLinesRequest*>(context);
    const RigidDynCubeObj* r = RigidDynCubeObj_Get(object);
    TraceMesh m;
    // Cheapest checks first: mesh availability, then the caller's filter, then an empty sphere
    // tree.
    if (!ChooseMesh(r, rq->nCollisionMesh, &m)) return nullptr;
    if (!World_PassesFilter(object, rq->eFilterEvent, rq->pFilterArgument)) return nullptr;
    if (m.ptMesh->nSpheres <= 0) return nullptr;
    const ModelObj* o = &r->tModelObj;
    const double radius = static_cast<double>(RigidDynCubeObj_GetRadius(object));
    const Real64x3& c = o->tDynCubeObj.tQObj.vPosition;
    // Each line keeps its own result, so results build up over all objects that receive the event.
    for (int32_t i = 0; i < rq->nLines; ++i) {
        if (OutsideBox(c, radius, rq->ptFrom[i], rq->ptTo[i])) continue;
        TraceLine(object, rq, m, rq->ptFrom[i], rq->ptTo[i], &rq->ptResults[i]);
    }
    return nullptr;
}

void* RigidDynCubeObj_LineOfSightHandler(QTask* object, void* context) {
    auto* rq = static_cast<LineOfSightRequest*>(context);
    const RigidDynCubeObj* r = RigidDynCubeObj_Get(object);
    TraceMesh m;
    if (!ChooseMesh(r, 0, &m) || m.ptMesh->nSpheres <= 0) return nullptr;
    // Once the line is blocked and visibility is zero, nothing here can change the answer.
    if (rq->isBlocked && rq->fVisibility == 0.0f) return nullptr;
    if (!World_PassesFilter(object, rq->eFilterEvent, rq->pFilterArgument)) return nullptr;
    const ModelObj* o = &r->tModelObj;
    if (OutsideBox(o->tDynCubeObj.tQObj.vPosition, RigidDynCubeObj_GetRadius(object), *rq->ptFrom, *rq->ptTo))
        return nullptr;
    const Real32x3 a = ToModel(o, *rq->ptFrom);
    const Real32x3 b = ToModel(o, *rq->ptTo);
    const Real32x3 d = Sub(b, a);
    const double dd = Real32x3_DotProductReal64(&d, &d);
    if (dd == 0.0) return nullptr;
    // No margin: line of sight needs no tie band.
    const Box box = BoxOf(a, b, 0.0f);
    const CollisionMesh* mesh = m.ptMesh;
    SearchSpheres(mesh, a, d, dd, box, [&](int32_t f) {
        const CollisionFace& face = mesh->ptFaces[f];
        const CollisionMaterial& material = mesh->ptMaterials[face.nMaterial];
        // Faces with an attribute never block sight.
        if (material.nAttribute != kNone) return false;
        Crossing c;
        if (!CrossFace(mesh, face, a, d, box, false, &c)) return false;
        if (Mesh3D_TraceTexture(m.ptVirModel, f, c.fW, c.fU) != 0) return false;
        rq->isBlocked = 1;
        GameMaterial* surface = material.nSurface == kNone ? nullptr : WorldMaterial(rq->ptWorld, material.nSurface);
        // No material, or a slot the world leaves empty: opaque.
        if (!surface) {
            rq->fVisibility = 0.0f;
            return true;
        }
        const float factor = surface->afValue[0];
        // Only front crossings dim the view. Example: two front faces with factor 0.5 leave
        // visibility at 0.25.
        if (c.fD < 0.0) rq->fVisibility *= factor;
        const float t = static_cast<float>(c.fT);
        // The fraction along A→B is unchanged by the affine map into the model frame, so it
        // compares across objects. It is tracked as a minimum because faces do not arrive
        // nearest-first.
        if (!rq->ptNearestMaterial || rq->fNearestFraction > t) {
            rq->ptNearestMaterial = surface;
            rq->fNearestFraction = t;
            rq->ptNearestObject = object;
        }
        // A factor of zero, below zero or NaN makes the line opaque and ends the search.
        if (!(factor > 0.0f)) {
            rq->fVisibility = 0.0f;
            return true;
        }
        return false;
    });
    return nullptr;
}

// ---- BSP generation ----

void* RigidDynCubeObj_BspTreeGenerationSizeHandler(QTask* object, void* context) {
    auto* rq = static_cast<RigidBspSizeRequest*>(context);
    TraceMesh m;
    // Uses the same ChooseMesh call as the list handler, so the counted sizes match what is
    // written.
    if (!ChooseMesh(RigidDynCubeObj_Get(object), 0, &m)) return nullptr;
    rq->nVertices += m.ptMesh->nVertices;
    rq->nIndices += 3 * m.ptMesh->nFaces;
    return nullptr;
}

void* RigidDynCubeObj_BspTreeGenerationListHandler(QTask* object, void* context) {
    auto* rq = static_cast<RigidBspListRequest*>(context);
    TraceMesh m;
    if (!ChooseMesh(RigidDynCubeObj_Get(object), 0, &m)) return nullptr;
    const CollisionMesh* mesh = m.ptMesh;
    // The whole object or nothing: a part would leave indexes to vertices
    // never written.
    if (mesh->nFaces > rq->nFaceCapacity - rq->nFaces || 3 * mesh->nFaces > rq->nIndexCapacity - rq->nIndices ||
        mesh->nVertices > rq->nVertexCapacity - rq->nVertices)
        return nullptr;
    const ModelObj* o = ModelObj_Get(object);
    const Real64x3& c = o->tDynCubeObj.tQObj.vPosition;
    auto world = [&](int32_t v) {
        const Real64x3 local{mesh->ptVertices[v].x, mesh->ptVertices[v].y, mesh->ptVertices[v].z};
        Real64x3 w;
        Real32x9_MulReal64x3(&w, &o->mOrientation, &local);
        return Real64x3{w.x + c.x, w.y + c.y, w.z + c.z};
    };
    for (int32_t f = 0; f < mesh->nFaces; ++f) {
        const CollisionFace& face = mesh->ptFaces[f];
        const Real64x3 w0 = world(face.anVertex[0]), w1 = world(face.anVertex[1]), w2 = world(face.anVertex[2]);
        const Real32x3 e2{static_cast<float>(w2.x - w0.x), static_cast<float>(w2.y - w0.y),
                          static_cast<float>(w2.z - w0.z)};
        const Real32x3 e1{static_cast<float>(w1.x - w0.x), static_cast<float>(w1.y - w0.y),
                          static_cast<float>(w1.z - w0.z)};
        Real32x3 n;
        Real32x3_CrossProduct(&n, &e2, &e1);
        const double l = Length(n);
        if (l > 0.0) n = Real32x3{static_cast<float>(n.x / l), static_cast<float>(n.y / l), static_cast<float>(n.z / l)};
        const uint16_t surface = mesh->ptMaterials[face.nMaterial].nSurface;
        rq->ptNormals[rq->nFaces] = n;
        // Surface ids are narrowed to a byte; none maps to 1, as in WorldMaterial.
        rq->pnMaterials[rq->nFaces] = static_cast<uint8_t>(surface == kNone ? 1 : surface);
        ++rq->nFaces;
        // Indexes are offset by the vertex count before this object's vertices are added. Example:
        // 100 vertices already written and face (0,1,2) give 100, 101, 102.
        for (int32_t k = 0; k < 3; ++k) rq->pnIndices[rq->nIndices++] = rq->nVertices + face.anVertex[k];
    }
    // Vertices are appended only after all faces are written, so the offset used above is their
    // real base.
    for (int32_t v = 0; v < mesh->nVertices; ++v) rq->ptVertices[rq->nVertices++] = world(v);
    return nullptr;
}

// ---- View-side queries ----

void* RigidDynCubeObj_GetObjectBoundingSphereHandler(QTask* object, void* request) {
    const ModelObj* o = ModelObj_Get(object);
    const MeshHeader* h = FirstLevelHeader(o->ptLODVirModel);
    if (!h) return nullptr;
    auto* sphere = static_cast<QObjBoundingSphere*>(request);
    // The centre is rotated but not scaled, and the radius is the header's value as stored.
    const Real64x3 centre = {h->vSphereCentre[0], h->vSphereCentre[1], h->vSphereCentre[2]};
    Real64x3 turned;
    Real32x9_MulReal64x3(&turned, &o->mOrientation, &centre);
    const Real64x3& p = o->tDynCubeObj.tQObj.vPosition;
    sphere->vCentre = Real64x3{turned.x + p.x, turned.y + p.y, turned.z + p.z};
    sphere->fRadius = h->vSphereRadius;
    return nullptr;
}

namespace {

// Near distance given to both projection and triangle clipping.
constexpr float kClosestNear = 1.0f;
// The render vertices of the object being asked, projected. One thread, one scratch.
ClippingVertex RigidDynCubeObj_atProjected[RIGIDDYNCUBEOBJ_CLOSEST_VERTICES];

// Clip callback: the user pointer is the running depth, lowered to the nearest view z of each
// clipped triangle.
void LowerDepth(const ClippingVertex* a, const ClippingVertex* b, const ClippingVertex* c, void* user) {
    float* depth = static_cast<float*>(user);
    *depth = std::min({*depth, a->vView.z, b->vView.z, c->vView.z});
}

const RenderMesh* QueriedMesh(const MeshHeader& h) {
    // Only kind 0 and lightmap meshes have a vertex layout known here, and the vertex count must
    // fit the scratch array.
    if (h.nKind != 0 && h.nKind != MESH_KIND_LIGHTMAP) return nullptr;
    const RenderMesh* rm = h.ptRenderMesh;
    if (!rm || !rm->pbVertices || rm->nVertices < 0 || rm->nVertices > RIGIDDYNCUBEOBJ_CLOSEST_VERTICES) return nullptr;
    return rm;
}

// depth is a running nearest view-space z, shared by every object and attachment that receives the
// query.
void ClosestVertex(const ModelObj* o, const MeshHeader& h, float* depth) {
    const RenderMesh* rm = QueriedMesh(h);
    if (!rm) return;
    const TransContext& camera = TransContext_tActiveTransContext;
    const Real64x3& at = o->tDynCubeObj.tQObj.vPosition;
    const Real32x3 rel = {static_cast<float>(at.x - camera.vCamera.x), static_cast<float>(at.y - camera.vCamera.y),
                          static_cast<float>(at.z - camera.vCamera.z)};
    const Real32x3 local = {h.vSphereCentre[0], h.vSphereCentre[1], h.vSphereCentre[2]};
    Real32x3 turned, centre, objectView;
    Real32x9_MulReal32x3(&turned, &o->mOrientation, &local);
    const Real32x3 offset = {rel.x + turned.x, rel.y + turned.y, rel.z + turned.z};
    Real32x9_MulReal32x3(&centre, &camera.mCamera, &offset);
    const float radius = h.vSphereRadius * LargestScale(o);
    // If the sphere is culled, or its nearest z already lies behind the current depth, no vertex
    // can improve it.
    if (Mesh3D_ExcludeObject(&centre, radius, 0) || centre.z - radius > *depth) return;

    Real32x9 m;
    // Scaling the columns makes m·p equal to camera·orientation·(scale·p) for each vertex.
    Real32x9_Multiply(&m, &camera.mCamera, &o->mOrientation);
    const Real32x3& s = o->vScale;
    m.m00 *= s.x, m.m10 *= s.x, m.m20 *= s.x;
    m.m01 *= s.y, m.m11 *= s.y, m.m21 *= s.y;
    m.m02 *= s.z, m.m12 *= s.z, m.m22 *= s.z;
    // The object origin in view space, added to each transformed vertex.
    Real32x9_MulReal32x3(&objectView, &camera.mCamera, &rel);
    const ClippingRect display = Clipping_GetDisplayRect();
    const size_t stride = h.nKind == 0 ? RENDERMESH_VERTEX_STRIDE : RENDERMESH_LIGHTMAP_VERTEX_STRIDE;
    ClippingVertex* projected = RigidDynCubeObj_atProjected;
    for (int32_t i = 0; i < rm->nVertices; ++i) {
        Real32x3 p, v;
        // The position is taken as the first three floats of each vertex record.
        std::memcpy(&p, rm->pbVertices + stride * static_cast<size_t>(i), sizeof(p));
        Real32x9_MulReal32x3(&v, &m, &p);
        v = Real32x3{v.x + objectView.x, v.y + objectView.y, v.z + objectView.z};
        Clipping_ProjectVertex(&projected[i], &v, kClosestNear, &display);
        // A code of 0 means the vertex is inside every clip plane, so it counts directly.
        if (projected[i].nCode == 0 && v.z < *depth) *depth = v.z;
    }
    // If depth is already at or in front of the sphere's nearest point, no triangle can lower it.
    if (!(*depth > centre.z - radius) || !rm->ptGroups) return;
    for (int32_t g = 0; g < rm->nGroups; ++g) {
        const RenderMeshGroup& group = rm->ptGroups[g];
        for (int32_t t = 0; group.pnIndices && t < group.nTriangles; ++t) {
            int32_t k[3];
            bool isInMesh = true;
            for (int32_t j = 0; j < 3; ++j) {
                // Group indexes are relative to the group's vertex base; triangles that reach past
                // the projected vertices are skipped.
                k[j] = group.nVertexBase + group.pnIndices[3 * t + j];
                isInMesh = isInMesh && k[j] < rm->nVertices;
            }
            if (!isInMesh) continue;
            const ClippingVertex &a = projected[k[0]], &b = projected[k[1]], &c = projected[k[2]];
            const uint32_t any = a.nCode | b.nCode | c.nCode, all = a.nCode & b.nCode & c.nCode;
            // Wholly inside counted already; wholly off one side cannot count.
            if (any == 0 || all != 0) continue;
            if (std::min({a.vView.z, b.vView.z, c.vView.z}) < *depth)
                RigidDynCubeObj_CheckTriangle(&a, &b, &c, depth, kClosestNear);
        }
    }
}

}  // namespace

// Clips the triangle to the near distance and display rect, then lowers depth through LowerDepth.
void RigidDynCubeObj_CheckTriangle(const ClippingVertex* a, const ClippingVertex* b, const ClippingVertex* c,
                                   float* depth, float nearDistance) {
    const ClippingRect display = Clipping_GetDisplayRect();
    Clipping_ClipTriangle(a, b, c, nearDistance, &display, LowerDepth, depth);
}

void* RigidDynCubeObj_GetClosestVertex(QTask* object, void* request) {
    const ModelObj* o = ModelObj_Get(object);
    auto* rq = static_cast<QCubeClosestVertexRequest*>(request);
    // Only visible objects with a level-0 model are measured. The container's children are still
    // asked, so attachments lower the same depth.
    if (const MeshHeader* h = FirstLevelHeader(o->ptLODVirModel); h && o->isVisible == 1) ClosestVertex(o, *h, &rq->fDepth);
    if (o->ptContainer) QTask_TriggerQTaskEventChildren(o->ptContainer, QCube_GetGetClosestVertexQTaskEvent(), request);
    return nullptr;
}
