// A render mode whose strip slot records every strip request, made active for
// the test: what 2D drawing code asked for, without a back end.
#pragma once
#include <cstdint>
#include <vector>

#include "presentation/qvertex.h"
#include "presentation/rendermode.h"

namespace striptest {

struct Strip {
    int32_t nFlags;
    int32_t nList;
    std::vector<QVertex> atVertex;
};
inline std::vector<Strip> gStrips;

inline void* RecordStrip(void* argument) {
    const auto* s = static_cast<const QVertexStrip*>(argument);
    gStrips.push_back(Strip{s->nRenderFlags, s->nList, std::vector<QVertex>(s->ptVertices, s->ptVertices + s->nVertices)});
    return nullptr;
}

// Opens with the recording mode active; closing restores no active mode.
class StripRecorder {
public:
    StripRecorder() {
        gStrips.clear();
        mode_ = RenderMode_New("StripRecorder");
        RenderMode_SetMethod(mode_, QVertex_GetRegisterStripMethod(), RecordStrip);
        RenderMode_SetActiveRenderMode(mode_);
    }
    ~StripRecorder() {
        RenderMode_InvalidateActiveRenderMode();
        RenderMode_Delete(mode_);
        gStrips.clear();
    }
    StripRecorder(const StripRecorder&) = delete;
    StripRecorder& operator=(const StripRecorder&) = delete;
    int32_t Mode() const { return mode_; }

private:
    int32_t mode_ = -1;
};

}  // namespace striptest
