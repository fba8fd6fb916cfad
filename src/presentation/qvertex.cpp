#include "presentation/qvertex.h"

#include "presentation/rendermode.h"

namespace {

// The strip request's method, then the strip primitive's type.
constexpr const char* QVertex_azMethodName[] = {"QVertex:RegisterStrip", "QVertex:DrawStrip"};
int32_t QVertex_aeMethod[2] = {-1, -1};

}  // namespace

// Creates the strip method id and primitive type. STAND-IN: the software back
// end adds its strip slots here.
void QVertex_Open() { RenderMode_NewMethods(QVertex_azMethodName, QVertex_aeMethod); }
// STAND-IN: the software back end adds its strip shut-down here.
void QVertex_Close() { RenderMode_DeleteMethods(QVertex_aeMethod); }

int32_t QVertex_GetRegisterStripMethod() { return QVertex_aeMethod[0]; }
int32_t QVertex_GetStripPrimType() { return QVertex_aeMethod[1]; }
