#include "presentation/polylistdyncubeobj.h"

#include "presentation/primitive.h"

namespace {

int32_t PolyListDynCubeObj_ePrimType = -1;

}  // namespace

// Creates the primitive type. STAND-IN: the polygon lists add their task type,
// handlers, draw slot and render states here.
void PolyListDynCubeObj_Open() {
    PolyListDynCubeObj_ePrimType = Primitive_NewPrimType("PolyListDynCubeObjPrimitive");
}

// STAND-IN: the polygon lists add the rest of their shut-down here.
void PolyListDynCubeObj_Close() {
    Primitive_DeletePrimType(PolyListDynCubeObj_ePrimType);
    PolyListDynCubeObj_ePrimType = -1;
}

int32_t PolyListDynCubeObj_GetPrimType() { return PolyListDynCubeObj_ePrimType; }
