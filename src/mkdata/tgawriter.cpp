/*
 * Writes Targa images as an 18-byte header, the id, the colour map, then the pixels, either raw or
 * run-length packed. PutValue turns each map entry or pixel into its bytes. Pixels are first
 * turned into per-pixel byte cells in file order, so the packer can compare whole cells.
 */
#include "mkdata/tgawriter.h"

#include "mkdata/mkbytes.h"

namespace {

// One pixel or map entry as `bits` bits; mapped images give the index.
void PutValue(std::vector<uint8_t>* out, uint32_t value, int32_t bits, bool isIndex) {
    if (bits == 8) {
        // 8 bits keep the low byte: the blue channel of a colour, or the index.
        out->push_back(static_cast<uint8_t>(value));
        return;
    }
    if (bits == 15 || bits == 16) {
        const uint32_t word = isIndex ? value
                                      : ((value >> 19) & 31) << 10 | ((value >> 11) & 31) << 5 | ((value >> 3) & 31);
        out->push_back(static_cast<uint8_t>(word));
        out->push_back(static_cast<uint8_t>(word >> 8));
        return;
    }
    // 24 and 32 bits write 3 or 4 bytes, low first. An index keeps only its low byte and pads the
    // rest with zeros.
    for (int32_t shift = 0; shift < (bits == 32 ? 32 : 24); shift += 8)
        out->push_back(static_cast<uint8_t>(isIndex && shift ? 0 : value >> shift));
}

}  // namespace

std::vector<uint8_t> MkTga_Write(const MkTgaImage& image) {
    const bool mapped = image.nType == 1 || image.nType == 9;
    MkBytes b;
    b.U8(static_cast<uint8_t>(image.zId.size()));
    // Colour-map type 1 whenever a map is given.
    b.U8(image.anMap.empty() ? 0 : 1);
    b.U8(static_cast<uint8_t>(image.nType));
    b.U16(static_cast<uint16_t>(image.nMapFirst));
    b.U16(static_cast<uint16_t>(image.anMap.size()));
    b.U8(static_cast<uint8_t>(image.nMapBits));
    // X and y origin, both 0.
    b.U32(0);  // origin
    b.U16(static_cast<uint16_t>(image.nWidth));
    b.U16(static_cast<uint16_t>(image.nHeight));
    b.U8(static_cast<uint8_t>(image.nPixelBits));
    b.U8(static_cast<uint8_t>(image.nDescriptor));
    b.Bytes(image.zId.data(), image.zId.size());
    for (const uint32_t entry : image.anMap) PutValue(&b.atData, entry, image.nMapBits, false);

    // The pixels in file order: top row first only when bit 5 says so.
    std::vector<std::vector<uint8_t>> cells;
    const bool topDown = (image.nDescriptor & 0x20) != 0;
    for (int32_t n = 0; n < image.nHeight; ++n) {
        // With bit 5 clear, the last row of anPixels is written first. at() throws when anPixels
        // is shorter than width x height.
        const int32_t row = topDown ? n : image.nHeight - 1 - n;
        for (int32_t x = 0; x < image.nWidth; ++x) {
            std::vector<uint8_t> cell;
            PutValue(&cell, image.anPixels.at(static_cast<size_t>(row) * image.nWidth + x), image.nPixelBits, mapped);
            cells.push_back(cell);
        }
    }
    // Types 1, 2 and 3 are written raw.
    if (image.nType < 9) {
        for (const auto& cell : cells) b.Bytes(cell.data(), cell.size());
        return b.atData;
    }
    // Runs of equal pixels become repeat packets, the rest raw packets; both
    // cross row ends.
    for (size_t i = 0; i < cells.size();) {
        size_t run = 1;
        while (i + run < cells.size() && run < 128 && cells[i + run] == cells[i]) ++run;
        if (run > 1) {
            b.U8(static_cast<uint8_t>(0x80 | (run - 1)));
            b.Bytes(cells[i].data(), cells[i].size());
            i += run;
            continue;
        }
        size_t raw = 1;
        // A raw packet grows until it holds 128 cells or the next two cells are equal, leaving
        // that pair to a repeat packet. Example: A B C C gives a raw packet of A B (header 1),
        // then a repeat of C (header 0x81).
        while (i + raw < cells.size() && raw < 128 && !(i + raw + 1 < cells.size() && cells[i + raw] == cells[i + raw + 1]))
            ++raw;
        b.U8(static_cast<uint8_t>(raw - 1));
        for (size_t k = 0; k < raw; ++k) b.Bytes(cells[i + k].data(), cells[i + k].size());
        i += raw;
    }
    return b.atData;
}
