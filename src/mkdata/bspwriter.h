// Writer of BSP tree files ("BSPC" containers), so that test trees and fuzz
// seeds are made instead of kept as binaries. Written by the tree's own save.
#pragma once
#include <cstdint>
#include <vector>

#include "world/bsp/bsptreedyncubeobj.h"

BspNode MkBsp_Node(uint32_t front, uint32_t back, uint32_t a, uint32_t b, uint32_t c, uint8_t material,
                   Real32x3 normal);
// Node 0 must be the placeholder; the counts are the vectors' sizes.
std::vector<uint8_t> MkBsp_Image(const Real64x3& origin, const std::vector<BspNode>& nodes,
                                 const std::vector<Real32x3>& vertices);
