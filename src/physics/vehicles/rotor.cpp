#include "physics/vehicles/rotor.h"

#include "presentation/primitive.h"

namespace {

int32_t Rotor_ePrimType = -1;

}  // namespace

// Creates the primitive type. STAND-IN: the vehicle part adds its task type,
// handlers and draw slot here.
void Rotor_Open() { Rotor_ePrimType = Primitive_NewPrimType("RotorPrimitive"); }

// STAND-IN: the vehicle part adds the rest of its shut-down here.
void Rotor_Close() {
    Primitive_DeletePrimType(Rotor_ePrimType);
    Rotor_ePrimType = -1;
}

int32_t Rotor_GetPrimType() { return Rotor_ePrimType; }
