/*
 * Builds BSP tree images for tests and seeds. MkBsp_Node fills one node's child and vertex indexes
 * through BspNode_SetIndex and copies in its material and normal. MkBsp_Image lays caller-owned
 * node and vertex arrays into a temporary BspTree and serializes it with the tree's own save
 * routine.
 */
#include "mkdata/bspwriter.h"

BspNode MkBsp_Node(uint32_t front, uint32_t back, uint32_t a, uint32_t b, uint32_t c, uint8_t material,
                   Real32x3 normal) {
    BspNode node{};
    BspNode_SetIndex(node.abFront, front);
    BspNode_SetIndex(node.abBack, back);
    BspNode_SetIndex(node.abVertex[0], a);
    BspNode_SetIndex(node.abVertex[1], b);
    BspNode_SetIndex(node.abVertex[2], c);
    node.nMaterial = material;
    node.vNormal = normal;
    return node;
}

std::vector<uint8_t> MkBsp_Image(const Real64x3& origin, const std::vector<BspNode>& nodes,
                                 const std::vector<Real32x3>& vertices) {
    BspTree tree{};
    tree.vOrigin = origin;
    // Counts and capacities are both the vector sizes, so the tree describes exactly the arrays
    // given and holds no spare room.
    tree.nNodes = tree.nNodeCapacity = static_cast<uint32_t>(nodes.size());
    tree.nVertices = tree.nVertexCapacity = static_cast<uint32_t>(vertices.size());
    tree.ptNodes = const_cast<BspNode*>(nodes.data());
    tree.ptVertices = const_cast<Real32x3*>(vertices.data());
    // The buffer is sized by the tree's image-size query, then trimmed to the byte count the save
    // reports.
    std::vector<uint8_t> image(BspTreeDynCubeObj_GetImageSize(&tree));
    image.resize(BspTreeDynCubeObj_SaveToBuffer(&tree, image.data(), image.size()));
    return image;
}
