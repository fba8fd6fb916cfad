/*
 * Lays out the cube-terrain files byte for byte through MkBytes: a fixed slot table followed by
 * bitmap data, packed cube meshes, tree records and lightmap tiles. The mesh writer hands back
 * each mesh's start offset, for use as a tree record's nMeshOffset. Every field is written as
 * given, even where sizes disagree with the data.
 */
#include "mkdata/worldterrainfiles.h"

#include "mkdata/mkbytes.h"

std::vector<uint8_t> MkWorldTerrain_Bitmaps(const std::vector<MkBitmapSlot>& slots) {
    MkBytes b;
    // Always 256 twelve-byte entries (3072 bytes). Slots past the vector's end get side 0.
    for (size_t i = 0; i < 256; ++i) {
        const uint32_t side = i < slots.size() ? slots[i].nSide : 0;
        b.U32(0);  // data word and edit word: the reader sets both
        b.U32(0);
        b.U32(side);
    }
    for (const MkBitmapSlot& slot : slots)
        if (slot.nSide) b.Bytes(slot.atData.data(), slot.atData.size());
    return b.atData;
}

std::vector<uint8_t> MkWorldTerrain_Meshes(const std::vector<MkCubeMesh>& meshes, std::vector<uint32_t>* offsets) {
    MkBytes b;
    offsets->clear();
    for (const MkCubeMesh& m : meshes) {
        // Measured from the start of this output, where the mesh's four counts begin.
        offsets->push_back(static_cast<uint32_t>(b.Size()));
        const auto triangles = static_cast<int16_t>(m.atTriangles.size());
        const auto vertices = static_cast<int16_t>(m.atVertices.size());
        b.I16(triangles);
        // Each triangle takes 4 bytes, so triangles x 4 is the size of the triangle block.
        b.I16(static_cast<int16_t>(4 * triangles));  // the vertices follow the triangles
        // The vertices split into a first count and nSecondCount.
        b.I16(static_cast<int16_t>(vertices - m.nSecondCount));
        b.I16(m.nSecondCount);
        for (const auto& t : m.atTriangles) {
            b.U8(t[0]);
            b.U8(t[1]);
            b.U8(t[2]);
            b.U8(0);
        }
        for (const auto& v : m.atVertices) {
            // Coordinates go in bits 26-31, 20-25 and 14-19, with the low 14 bits zero, written
            // low half first. Example: (1, 2, 3) gives 0x0420C000, which is written as 0xC000 then
            // 0x0420.
            const uint32_t word = static_cast<uint32_t>(v[0] & 63) << 26 | static_cast<uint32_t>(v[1] & 63) << 20 |
                                  static_cast<uint32_t>(v[2] & 63) << 14;
            b.U16(static_cast<uint16_t>(word & 0xFFFF));
            b.U16(static_cast<uint16_t>(word >> 16));
        }
    }
    return b.atData;
}

std::vector<uint8_t> MkWorldTerrain_Tree(const std::vector<MkCubeRecord>& records) {
    MkBytes b;
    for (const MkCubeRecord& r : records) {
        // Each record is 16 + 8 + 1 + 3 + 4 = 32 bytes.
        for (uint16_t child : r.anChild) b.U16(child);
        for (uint8_t change : r.anOrientation) b.U8(change);
        b.U8(r.nMask);
        b.U8(0);
        b.U8(0);
        b.U8(0);
        b.U32(r.nMeshOffset);
    }
    return b.atData;
}

std::vector<uint8_t> MkWorldTerrain_Lightmaps(const std::vector<MkBitmapSlot>& tiles) {
    MkBytes b;
    for (const MkBitmapSlot& tile : tiles) {
        // Each tile is its side followed by its bytes, with no table.
        b.U32(tile.nSide);
        b.Bytes(tile.atData.data(), tile.atData.size());
    }
    return b.atData;
}
