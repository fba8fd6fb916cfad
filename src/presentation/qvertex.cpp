/*
 * Sets up strip drawing. Open clears the active texture and palette, creates the
 * "QVertex:RegisterStrip" render-mode method slot whose id the getter returns, then opens the
 * hardware side. Close undoes these steps in reverse order and marks the slot -1.
 */
#include "presentation/qvertex.h"

#include "presentation/pc_offscreenbuffer.h"
#include "presentation/rendermode.h"

namespace {

int32_t QVertex_eRegisterQVertexStripMethod = -1;

}  // namespace

const Texture* QVertex_ptActiveTexture = nullptr;
const Palette* QVertex_ptActivePalette = nullptr;
int32_t QVertex_isFog = 1;
int32_t QVertex_eStripPrimType = -1;

void QVertex_Open() {
    QVertex_ptActiveTexture = nullptr;
    QVertex_ptActivePalette = nullptr;
    QVertex_eRegisterQVertexStripMethod = RenderMode_NewMethod("QVertex:RegisterStrip");
    QVertex_HardwareOpen();
}

void QVertex_Close() {
    QVertex_HardwareClose();
    RenderMode_DeleteMethod(QVertex_eRegisterQVertexStripMethod);
    QVertex_eRegisterQVertexStripMethod = -1;
}

int32_t QVertex_GetRegisterStripMethod() { return QVertex_eRegisterQVertexStripMethod; }
int32_t QVertex_GetStripPrimType() { return QVertex_eStripPrimType; }
