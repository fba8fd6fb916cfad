// vaq2-pack -o OUT.res MANIFEST: writes a resource pack ("IRES" TVF container)
// with the program's own TVF writer, so that sample packs are made at build
// time instead of being kept as binaries. The manifest is text, one entry a
// line; blank lines and lines beginning with "#" are skipped:
//   resource NAME [FILE]   a member NAME holding the bytes of FILE (a path
//                          relative to the manifest), or nothing without one
//   list NAME              a name list NAME naming, in manifest order, every
//                          resource whose name begins with NAME and "/"
// Names are the full resource names the server looks up ("LOCAL:common/...").
// Exits 1 with the reason on standard error on any fault.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <list>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/resource.h"
#include "foundation/tvf.h"

namespace {

constexpr char kUsage[] = "usage: vaq2-pack -o OUT.res MANIFEST\n";

struct Entry {
    bool isList;
    std::string zName;
    std::string zData;  // the body, or the list's names separated by ";"
};

bool Fail(const std::string& text) {
    std::fprintf(stderr, "vaq2-pack: %s\n", text.c_str());
    return false;
}

bool ReadWhole(const std::filesystem::path& path, std::string* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool ParseManifest(const std::string& manifest, std::vector<Entry>* entries) {
    std::string text;
    if (!ReadWhole(manifest, &text)) return Fail(manifest + ": cannot be read");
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
        if (name.empty() || !extra.empty() || (kind == "list" && !file.empty()))
            return Fail(where + "expected \"resource NAME [FILE]\" or \"list NAME\"");
        if (name.size() >= static_cast<size_t>(RESOURCE_NAME_SIZE)) return Fail(where + "the name is too long");
        if (kind == "list") {
            entries->push_back({true, name, ""});
        } else if (kind == "resource") {
            Entry e{false, name, ""};
            if (!file.empty() && !ReadWhole(base / file, &e.zData)) return Fail(where + file + ": cannot be read");
            entries->push_back(e);
        } else {
            return Fail(where + "unknown entry \"" + kind + "\"");
        }
    }
    for (Entry& list : *entries) {
        if (!list.isList) continue;
        const std::string prefix = list.zName + "/";
        for (const Entry& e : *entries) {
            if (e.isList || e.zName.compare(0, prefix.size(), prefix) != 0) continue;
            if (!list.zData.empty()) list.zData += ";";
            list.zData += e.zName;
        }
    }
    return true;
}

// Each member is a "NAME" chunk (terminated text) and its body: "BODY" for
// data, "PATH" for a name list.
bool WritePack(const std::vector<Entry>& entries, const std::string& out) {
    TVFContainerNode* root = TVF_NewContainterNode(TVF_ID_CONTAINER, TVF_MakeId("IRES"));
    std::list<std::string> names;  // the chunks point into these
    for (const Entry& e : entries) {
        names.push_back(e.zName);
        TVFChunkNode* name = TVF_NewChunkNode(TVF_MakeId("NAME"));
        TVF_SetChunkData(name, names.back().c_str(), static_cast<uint32_t>(names.back().size() + 1), 0);
        TVF_AddChunk(root, name);
        TVFChunkNode* body = TVF_NewChunkNode(e.isList ? TVF_MakeId("PATH") : TVF_MakeId("BODY"));
        TVF_SetChunkData(body, e.zData.data(), static_cast<uint32_t>(e.zData.size()), 16);
        TVF_AddChunk(root, body);
    }
    std::vector<char> image(TVF_GetImageSize(root));
    const bool isLaidOut = TVF_WriteToBuffer(root, image.data(), image.size()) == 1;
    TVF_DeleteContainerNode(root);
    if (!isLaidOut) return Fail(out + ": the pack does not fit in a TVF image");
    // Written beside the target and renamed over it: a failed run leaves no cut pack.
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(out).parent_path(), ec);
    const std::string temporary = out + ".tmp";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file.write(image.data(), static_cast<std::streamsize>(image.size()));
        file.close();
        if (!file) return Fail(temporary + ": cannot be written");
    }
    std::filesystem::rename(temporary, out, ec);
    if (ec) return Fail(out + ": " + ec.message());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 || std::string(argv[1]) != "-o") {
        std::fputs(kUsage, stderr);
        return 1;
    }
    std::vector<Entry> entries;
    if (!ParseManifest(argv[3], &entries)) return 1;
    return WritePack(entries, argv[2]) ? 0 : 1;
}
