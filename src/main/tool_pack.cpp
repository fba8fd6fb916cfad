// vaq2-pack -o OUT.res MANIFEST: writes a resource pack ("IRES" TVF container)
// with the program's own TVF writer, so that sample packs are made at build
// time instead of being kept as binaries. The manifest is text, one entry a
// line; blank lines and lines beginning with "#" are skipped:
//   resource NAME [FILE]   a member NAME holding the bytes of FILE (a path
//                          relative to the manifest), or nothing without one
//   phrase NAME TEXT...    a member NAME holding the rest of the line as a
//                          terminated text (a localised phrase)
//   list NAME              a name list NAME naming, in manifest order, every
//                          resource whose name begins with NAME and "/"
//   texture NAME FILE      a member NAME holding the ".tex" file that the
//                          text description FILE gives (mkdata/texwriter.h)
//   palette NAME FILE      a member NAME holding the palette file FILE gives
//   sprite NAME FILE       a member NAME holding the sprite file ("VANE" type
//                          7 or 9) FILE gives (mkdata/spritewriter.h)
//   font NAME FILE         a member NAME holding the font container the glyph
//                          table FILE gives
// Names are the full resource names the server looks up ("LOCAL:common/...").
// vaq2-pack -o OUT.cpp --array SYMBOL MANIFEST writes instead the one data
// member the manifest gives as C++ source: the byte array SYMBOL and its size
// SYMBOL_nSize, for data compiled into the program.
// Exits 1 with the reason on standard error on any fault.
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/resource.h"
#include "mkdata/mkfile.h"
#include "mkdata/packwriter.h"
#include "mkdata/spritewriter.h"
#include "mkdata/texwriter.h"

namespace {

constexpr char kUsage[] = "usage: vaq2-pack -o OUT.res MANIFEST | -o OUT.cpp --array SYMBOL MANIFEST\n";

bool Fail(const std::string& text) {
    std::fprintf(stderr, "vaq2-pack: %s\n", text.c_str());
    return false;
}

bool ParseManifest(const std::string& manifest, MkPack* pack) {
    std::string text;
    if (!MkFile_Read(manifest, &text)) return Fail(manifest + ": cannot be read");
    const std::filesystem::path base = std::filesystem::path(manifest).parent_path();
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        std::string kind;
        std::string name;
        std::string file;
        std::string extra;
        words >> kind >> name >> file >> extra;
        const std::string where = manifest + ":" + std::to_string(number) + ": ";
        if (kind.empty() || kind[0] == '#') continue;
        if (kind == "phrase") {
            // The text is the rest of the line after the name, spaces kept.
            std::string body;
            if (!name.empty()) {
                const size_t at = line.find(name, line.find(kind) + kind.size()) + name.size();
                const size_t from = line.find_first_not_of(" \t", at);
                body = from == std::string::npos ? "" : line.substr(from);
            }
            if (name.empty() || body.empty()) return Fail(where + "expected \"phrase NAME TEXT\"");
            if (name.size() >= static_cast<size_t>(RESOURCE_NAME_SIZE)) return Fail(where + "the name is too long");
            MkPackMember m{false, name, {}};
            m.atBody.assign(body.begin(), body.end());
            m.atBody.push_back(0);
            pack->atMembers.push_back(std::move(m));
            continue;
        }
        const bool described = kind == "texture" || kind == "palette" || kind == "sprite" || kind == "font";
        if (name.empty() || !extra.empty() || (kind == "list" && !file.empty()) || (described && file.empty()))
            return Fail(where + "expected \"resource NAME [FILE]\", \"list NAME\", or \"texture\", \"palette\", "
                                "\"sprite\" or \"font\" with NAME FILE");
        if (name.size() >= static_cast<size_t>(RESOURCE_NAME_SIZE)) return Fail(where + "the name is too long");
        if (kind == "list") {
            pack->atMembers.push_back({true, name, {}});
        } else if (kind == "resource") {
            MkPackMember m{false, name, {}};
            std::string body;
            if (!file.empty() && !MkFile_Read((base / file).string(), &body)) return Fail(where + file + ": cannot be read");
            m.atBody.assign(body.begin(), body.end());
            pack->atMembers.push_back(std::move(m));
        } else if (described) {
            std::string description;
            if (!MkFile_Read((base / file).string(), &description)) return Fail(where + file + ": cannot be read");
            MkPackMember m{false, name, {}};
            const std::string fault = kind == "texture"   ? MkTexture_FromText(description, &m.atBody)
                                      : kind == "palette" ? MkPalette_FromText(description, &m.atBody)
                                      : kind == "sprite"  ? MkSprite_FromText(description, &m.atBody)
                                                          : MkFont_FromText(description, &m.atBody);
            if (!fault.empty()) return Fail(file + ":" + fault);
            pack->atMembers.push_back(std::move(m));
        } else {
            return Fail(where + "unknown entry \"" + kind + "\"");
        }
    }
    MkPack_FillLists(pack);
    return true;
}

bool WritePack(const MkPack& pack, const std::string& out) {
    const std::vector<uint8_t> image = MkPack_Write(pack);
    if (image.empty()) return Fail(out + ": the pack does not fit in a TVF image");
    const std::string fault = MkFile_WriteReplacing(out, image);
    return fault.empty() || Fail(fault);
}

bool WriteArray(const MkPack& pack, const std::string& symbol, const std::string& out) {
    const MkPackMember* member = nullptr;
    for (const MkPackMember& m : pack.atMembers) {
        if (m.isList) continue;
        if (member) return Fail(out + ": the manifest gives more than one member");
        member = &m;
    }
    if (!member) return Fail(out + ": the manifest gives no member");
    std::string text = "// Made by vaq2-pack from " + member->zName + ".\n#include <cstdint>\n\n";
    text += "extern const int32_t " + symbol + "_nSize = " + std::to_string(member->atBody.size()) + ";\n";
    text += "alignas(16) extern const uint8_t " + symbol + "[] = {";
    for (size_t i = 0; i < member->atBody.size(); ++i)
        text += (i % 16 ? " " : "\n    ") + std::to_string(member->atBody[i]) + ",";
    text += "\n};\n";
    const std::string fault = MkFile_WriteReplacing(out, std::vector<uint8_t>(text.begin(), text.end()));
    return fault.empty() || Fail(fault);
}

}  // namespace

int main(int argc, char** argv) {
    const bool isArray = argc == 6 && std::string(argv[3]) == "--array";
    if ((argc != 4 && !isArray) || std::string(argv[1]) != "-o") {
        std::fputs(kUsage, stderr);
        return 1;
    }
    MkPack pack;
    if (!ParseManifest(argv[argc - 1], &pack)) return 1;
    if (isArray) return WriteArray(pack, argv[4], argv[2]) ? 0 : 1;
    return WritePack(pack, argv[2]) ? 0 : 1;
}
