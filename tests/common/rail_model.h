// A generated rail: a straight box tube along x, open at both ends, cut into
// sections of eight faces whose fronts face outwards, with a sphere tree of
// leaves of a few sections (grouped under middle nodes when there are many).
// Collision mesh 1 is the same tube in one section.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "mkdata/mefwriter.h"

namespace vaq2test {

// Defaults give a rail 4 m long from x = -2 m to 2 m, 0.5 m square in section, in 25 sections
// grouped five to a leaf.
struct RailShape {
    float fLength = 4 * 4096.0f;  // world units
    int32_t nSections = 25;       // eight faces each
    float fWidth = 0.5f * 4096.0f;
    float fHeight = 0.5f * 4096.0f;
    float fStartX = -2 * 4096.0f;  // x of the first ring
    uint16_t nSurface = 2;         // world material of every face
    int32_t nSectionsPerLeaf = 5;
};

// Rings are laid out one after another, four corners each, so ring i's corners are vertices 4i to
// 4i+3 and there are nSections+1 rings.
inline MkCollisionMesh RailMesh(const RailShape& r) {
    MkCollisionMesh c;
    const float hw = r.fWidth / 2, hh = r.fHeight / 2;
    const float corner[4][2] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
    // With the defaults, ring 5 sits at -8192 + 16384 × 5 / 25 = -4915.2.
    auto ringX = [&](int32_t i) {
        return r.fStartX + r.fLength * static_cast<float>(i) / static_cast<float>(r.nSections);
    };
    for (int32_t i = 0; i <= r.nSections; ++i)
        for (const auto& k : corner) c.atVertices.push_back({{ringX(i), k[0], k[1]}});
    for (int32_t i = 0; i < r.nSections; ++i) {
        for (int32_t side = 0; side < 4; ++side) {
            // Each side joins corners a and b of ring i to the same corners of ring i+1 (four
            // vertices on) in two triangles, so section s owns faces 8s to 8s+7.
            const auto a = static_cast<uint16_t>(4 * i + side), b = static_cast<uint16_t>(4 * i + (side + 1) % 4);
            const auto cc = static_cast<uint16_t>(b + 4), d = static_cast<uint16_t>(a + 4);
            c.atFaces.push_back({{a, cc, b}, 0});
            c.atFaces.push_back({{a, d, cc}, 0});
        }
    }
    c.atMaterials = {{0xFFFF, r.nSurface}};
    auto node = [&](int32_t first, int32_t last, uint16_t firstFace, uint16_t faces) {
        const float x0 = ringX(first), x1 = ringX(last);
        const float half = (x1 - x0) / 2;
        // The sphere reaches the corners at both ends of the span; the 0.1% margin keeps them off
        // its exact surface.
        const float radius = std::sqrt(half * half + hw * hw + hh * hh) * 1.001f;
        return MkCollisionSphere{{x0 + half, 0, 0}, radius, firstFace, faces, 0, 0};
    };
    // The root spans the whole tube; with few sections it is the only node and holds every face
    // itself.
    c.atSpheres.push_back(node(0, r.nSections, 0, 0));
    if (r.nSections <= r.nSectionsPerLeaf) {
        c.atSpheres[0].nFaces = static_cast<uint16_t>(8 * r.nSections);
        return c;
    }
    const int32_t per = r.nSectionsPerLeaf;
    const int32_t leaves = (r.nSections + per - 1) / per;
    // With the defaults, 25 / 5 gives 5 leaves hung straight under the root; 40 sections would
    // give 8 leaves under two middle nodes of 5 and 3.
    const int32_t perMiddle = leaves > 6 ? 5 : leaves;  // leaves under one middle node
    uint16_t previousMiddle = 0;
    for (int32_t m = 0; m < leaves; m += perMiddle) {
        const int32_t lastLeaf = std::min(leaves, m + perMiddle);
        uint16_t parent = 0;
        if (perMiddle < leaves) {
            parent = static_cast<uint16_t>(c.atSpheres.size());
            c.atSpheres.push_back(node(m * per, std::min(r.nSections, lastLeaf * per), 0, 0));
            // Index 0 is the root, so 0 here means no earlier sibling and the node goes into the
            // parent's nFirstChild instead.
            if (previousMiddle)
                c.atSpheres[previousMiddle].nNextSibling = parent;
            else
                c.atSpheres[0].nFirstChild = parent;
            previousMiddle = parent;
        }
        uint16_t previous = 0;
        for (int32_t l = m; l < lastLeaf; ++l) {
            // The last leaf may be short: with 23 sections, leaf 4 covers sections 20 to 23, faces
            // 160 to 183.
            const int32_t first = l * per, last = std::min(r.nSections, first + per);
            const auto index = static_cast<uint16_t>(c.atSpheres.size());
            c.atSpheres.push_back(
                node(first, last, static_cast<uint16_t>(8 * first), static_cast<uint16_t>(8 * (last - first))));
            if (previous)
                c.atSpheres[previous].nNextSibling = index;
            else
                c.atSpheres[parent].nFirstChild = index;
            previous = index;
        }
    }
    return c;
}

inline MkModel RailModel(const RailShape& r) {
    MkModel m;
    m.vLODSize = 1;
    m.hasCollision = true;
    RailShape coarse = r;
    coarse.nSections = 1;
    // With nSectionsPerLeaf at least 1, the coarse copy takes the one-node case: mesh 1 is a root
    // holding all eight faces.
    m.atCollision = {RailMesh(r), RailMesh(coarse)};
    float radius = 0;
    // Both radii are the distance of the fine mesh's farthest vertex from the origin.
    for (const MkCollisionVertex& v : m.atCollision[0].atVertices)
        radius = std::max(radius, std::sqrt(v.vPosition[0] * v.vPosition[0] + v.vPosition[1] * v.vPosition[1] +
                                            v.vPosition[2] * v.vPosition[2]));
    m.vSphereRadius = m.vOuterRadius = radius;
    return m;
}

}  // namespace vaq2test
