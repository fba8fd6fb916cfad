// A camera for draw-side tests: a 640 x 480 display area with its centre at
// (320, 240) and 320 pixels per unit of x/z and y/z, placed and turned as the
// test asks; the active transform and render contexts come back on leaving.
#pragma once
#include "foundation/real.h"
#include "presentation/rendercontext.h"
#include "presentation/transcontext.h"

namespace vaq2test {

// Rows: screen x, screen y, depth.
inline constexpr Real32x9 kLookAlongY = {1, 0, 0, 0, 0, 1, 0, 1, 0, 0};
inline constexpr Real32x9 kLookAlongMinusY = {-1, 0, 0, 0, 0, 1, 0, -1, 0, 0};

class ViewCamera {
public:
    ViewCamera() : trans_(TransContext_tActiveTransContext), render_(RenderContext_tActiveRenderContext) {
        RenderContext& r = RenderContext_tActiveRenderContext;
        r.fOriginX = r.fOriginY = 0;
        r.fEndX = 640;
        r.fEndY = 480;
        TransContext& t = TransContext_tActiveTransContext;
        t.fScaleX = t.fScaleY = 320;
        t.fCentreX = 320;
        t.fCentreY = 240;
        t.fZoom = t.fDerivedScale = 1;
        Place(Real64x3{0, 0, 0}, kLookAlongY);
    }
    ~ViewCamera() {
        TransContext_tActiveTransContext = trans_;
        RenderContext_tActiveRenderContext = render_;
    }
    ViewCamera(const ViewCamera&) = delete;
    ViewCamera& operator=(const ViewCamera&) = delete;

    static void Place(Real64x3 at, const Real32x9& turn) {
        TransContext& t = TransContext_tActiveTransContext;
        t.vCamera = at;
        t.mCamera = turn;
        ++t.nTimeStamp;
    }

private:
    TransContext trans_;
    RenderContext render_;
};

}  // namespace vaq2test
