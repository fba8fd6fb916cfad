// The modules models need above the world modules (see world_modules.h),
// opened in their order and closed in reverse: files and resources, render
// modes, bone hierarchies and model packages; then attachment, model objects,
// rigid objects, spline segments when asked, and mesh queries.
#pragma once

#include "foundation/file.h"
#include "foundation/resource.h"
#include "models/attach.h"
#include "models/hierarchy.h"
#include "models/mesh3d.h"
#include "models/modelobj.h"
#include "models/mtp.h"
#include "models/rigiddyncubeobj.h"
#include "presentation/rendermode.h"
#include "world/spline/splineobjsegment.h"

namespace vaq2test {

inline void OpenModelFileModules() {
    File_Open();
    Resource_Open();
    RenderMode_Open();
    Hierarchy_Open();
    MTP_Open();
}

inline void CloseModelFileModules() {
    MTP_Close();
    Hierarchy_Close();
    RenderMode_Close();
    Resource_Close();
    File_Close();
}

inline void OpenModelModules(bool isWithSplineSegments = false) {
    OpenModelFileModules();
    Attach_Open();
    ModelObj_Open();
    RigidDynCubeObj_Open();
    if (isWithSplineSegments) SplineObjSegment_Open();
    Mesh3D_Open();
}

inline void CloseModelModules(bool isWithSplineSegments = false) {
    Mesh3D_Close();
    if (isWithSplineSegments) SplineObjSegment_Close();
    RigidDynCubeObj_Close();
    ModelObj_Close();
    Attach_Close();
    CloseModelFileModules();
}

}  // namespace vaq2test
