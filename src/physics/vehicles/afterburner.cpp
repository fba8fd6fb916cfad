#include "physics/vehicles/afterburner.h"

#include "presentation/primitive.h"

namespace {

int32_t Afterburner_ePrimType = -1;

}  // namespace

// Creates the primitive type. STAND-IN: the vehicle part adds its task type,
// handlers and draw slot here.
void Afterburner_Open() { Afterburner_ePrimType = Primitive_NewPrimType("AfterburnerPrimitive"); }

// STAND-IN: the vehicle part adds the rest of its shut-down here.
void Afterburner_Close() {
    Primitive_DeletePrimType(Afterburner_ePrimType);
    Afterburner_ePrimType = -1;
}

int32_t Afterburner_GetPrimType() { return Afterburner_ePrimType; }
