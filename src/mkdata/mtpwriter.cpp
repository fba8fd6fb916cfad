/*
 * Lays out a model package as one form: three big-endian header words, then chunks in a fixed
 * order (TEXF, PALF, MODS, SVOL when present, BANM, VNAM, INST, "GTT "), then the extra raw
 * chunks. Writer holds the growing buffer and applies the package's count overrides and omitted
 * ids to each chunk it writes. The form's size word is written as zero first and patched at the
 * end, once the image's length is known.
 */
#include "mkdata/mtpwriter.h"

#include "mkdata/mkbytes.h"

namespace {

// Packs the first four characters into one word, first character in the high byte, and pads short
// ids with spaces, so "GTT" and "GTT " give the same word.
uint32_t IdOf(const std::string& text) {
    uint32_t id = 0;
    for (size_t i = 0; i < 4; ++i) id = (id << 8) | (i < text.size() ? static_cast<uint8_t>(text[i]) : ' ');
    return id;
}

struct Writer {
    const MkPackage& p;
    MkBytes b;

    // The override in anCount wins when the id has one; otherwise the count is the list's real
    // size.
    int32_t Count(const char* id, size_t size) const {
        auto it = p.anCount.find(id);
        return it != p.anCount.end() ? it->second : static_cast<int32_t>(size);
    }

    void Chunk(const std::string& id, const std::vector<uint8_t>& data, bool isExtra = false) {
        // Extra chunks pass isExtra, so the omit set never drops them.
        if (!isExtra && p.azOmit.count(id)) return;
        b.U32BE(IdOf(id));
        b.U32BE(static_cast<uint32_t>(data.size()));
        b.Bytes(data.data(), data.size());
        b.Align(4);
    }

    void Names(const char* id, const std::vector<std::string>& names) {
        MkBytes c;
        c.I32(Count(id, names.size()));
        for (const std::string& name : names) c.Text(name);
        Chunk(id, c.atData);
    }
};

}  // namespace

std::vector<uint8_t> MkPackage_Write(const MkPackage& p) {
    Writer w{p, {}};
    w.b.U32BE(IdOf(p.zFormId));
    w.b.U32BE(0);
    w.b.U32BE(IdOf(p.zFormType));
    w.Names("TEXF", p.azTextures);
    w.Names("PALF", p.azPalettes);
    w.Names("MODS", p.azModels);
    if (!p.azShadowVolumes.empty()) w.Names("SVOL", p.azShadowVolumes);
    w.Names("BANM", p.azAnims);
    {
        MkBytes c;
        c.I32(w.Count("VNAM", p.azVirModels.size()));
        // VNAM holds one zero word per name before all the names.
        for (size_t i = 0; i < p.azVirModels.size(); ++i) c.I32(0);
        for (const std::string& name : p.azVirModels) c.Text(name);
        w.Chunk("VNAM", c.atData);
    }
    {
        MkBytes c;
        for (const MkVirModelInstance& inst : p.atInstances) {
            c.I32(inst.nModel);
            c.I32(static_cast<int32_t>(inst.anTextures.size()));
            for (int32_t t : inst.anTextures) c.I32(t);
        }
        w.Chunk("INST", c.atData);
    }
    {
        MkBytes c;
        c.I32(p.nTableWord);
        for (const MkTextureEntry& e : p.atTextureTable) {
            c.I32(e.nTexture);
            c.I32(e.nPalette);
        }
        w.Chunk("GTT ", c.atData);
    }
    for (const MkRawChunk& c : p.atExtraChunks) w.Chunk(c.zId, c.atData, true);
    // By default the size counts every byte after the id and size words: a 100-byte image gets 92.
    // It is then stored big-endian at bytes 4 to 7.
    const uint32_t size = p.nFormSize ? *p.nFormSize : static_cast<uint32_t>(w.b.Size() - 8);
    for (int i = 0; i < 4; ++i) w.b.atData[4 + i] = static_cast<uint8_t>(size >> (24 - 8 * i));
    return w.b.atData;
}
