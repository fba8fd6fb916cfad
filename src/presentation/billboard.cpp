/*
 * Turns billboard sort items into four camera-facing corners and keeps draw statistics where a
 * device would take them. Billboard_Open resets the module and takes a render state that
 * Billboard_Close gives back. Billboard_DrawSorted writes each item's corners into the stats and
 * counts draws and texture changes, and Billboard_GetDrawStats exposes the result.
 */
#include "presentation/billboard.h"

#include "presentation/polylistdyncubeobj.h"
#include "presentation/rendermode.h"
#include "presentation/transcontext.h"

namespace {

struct BillboardModule {
    int32_t eTextureState = -1;
    // The device keeps the texture of the billboard before; it skips the
    // change when two in a row share one.
    Texture* aptTexture[2] = {nullptr, nullptr};
    // The slot the current billboard's texture goes into; it flips after every draw, so the other
    // slot holds the previous billboard's texture.
    int32_t nIndex = 0;
    BillboardDrawStats tStats{};
};
BillboardModule Billboard_t;

struct Corner {
    float fX, fZ, fU, fV;
};
// The anchor edge first (y is 0 throughout).
constexpr Corner kCorners[4] = {{-1, 0, 0, 1}, {1, 0, 1, 1}, {-1, -1, 0, 0}, {1, -1, 1, 0}};

}  // namespace

void Billboard_Open() {
    Billboard_t = BillboardModule{};
    Billboard_t.eTextureState = RenderState_NewState();
}

void Billboard_Close() {
    RenderState_DeleteState(nullptr, Billboard_t.eTextureState);
    Billboard_t.eTextureState = -1;
}

void Billboard_SetTextureState() {}

int32_t Billboard_SetStates(const int32_t* states) { return states ? states[3] : 0; }

void Billboard_DrawSorted(void* data) {
    if (!data) return;
    const auto* b = static_cast<const BillboardItem*>(data);
    BillboardModule& m = Billboard_t;
    m.aptTexture[m.nIndex] = b->ptTexture;
    const Real32x9& camera = TransContext_tActiveTransContext.mCamera;
    const uint32_t rgb = PolyListDynCubeObj_PackChannel(b->fR) << 16 | PolyListDynCubeObj_PackChannel(b->fG) << 8 |
                         PolyListDynCubeObj_PackChannel(b->fB);
    for (int32_t i = 0; i < 4; ++i) {
        const Corner& c = kCorners[i];
        // Example: half width 2, height 3 and corner {-1, -1} give the local offset (-2, 0, -3)
        // before it is turned.
        const Real32x3 local{c.fX * b->fHalfWidth, 0.0f, c.fZ * b->fHeight};
        Real32x3 turned{};
        Real32x9_MulTransposedReal32x3(&turned, &camera, &local);
        // The two anchor-edge corners take the anchor alpha and the two far corners take the far
        // alpha.
        const float alpha = i < 2 ? b->fAnchorAlpha : b->fFarAlpha;
        m.tStats.atCorner[i] = BillboardVertex{turned.x + b->vPosition.x, turned.y + b->vPosition.y,
                                               turned.z + b->vPosition.z,
                                               PolyListDynCubeObj_PackChannel(alpha) << 24 | rgb, c.fU, c.fV};
    }
    ++m.tStats.nDrawn;
    // The first draw always counts as a change, so textures A, A, B give 1, 1 and then 2 changes.
    if (m.tStats.nDrawn == 1 || m.aptTexture[m.nIndex] != m.aptTexture[m.nIndex ^ 1]) ++m.tStats.nTextureChanges;
    m.nIndex ^= 1;
}

const BillboardDrawStats* Billboard_GetDrawStats() { return &Billboard_t.tStats; }
