/*
 * Builds resource packs. MkPack_FillLists fills each list member with the names under it, and
 * MkPack_Write turns every member into a NAME chunk and a BODY or PATH chunk inside an IRES TVF
 * container, then lays that container out into one byte image.
 */
#include "mkdata/packwriter.h"

#include <list>

#include "foundation/tvf.h"

void MkPack_FillLists(MkPack* pack) {
    for (MkPackMember& list : pack->atMembers) {
        if (!list.isList) continue;
        const std::string prefix = list.zName + "/";
        std::string names;
        for (const MkPackMember& m : pack->atMembers) {
            // This is a plain prefix match, so list "models" takes "models/a.mef" and
            // "models/sub/b.mef" but not "modelsx/c". Other list members are never included.
            if (m.isList || m.zName.compare(0, prefix.size(), prefix) != 0) continue;
            if (!names.empty()) names += ";";
            names += m.zName;
        }
        list.atBody.assign(names.begin(), names.end());
    }
}

// Each member is a "NAME" chunk (terminated text) and its body: "BODY" for
// data, "PATH" for a name list.
std::vector<uint8_t> MkPack_Write(const MkPack& pack) {
    TVFContainerNode* root = TVF_NewContainterNode(TVF_ID_CONTAINER, TVF_MakeId("IRES"));
    // A std::list keeps its elements' addresses as more are pushed, so the c_str pointers handed
    // to earlier chunks stay valid until the image is written.
    std::list<std::string> names;  // the chunks point into these
    for (const MkPackMember& m : pack.atMembers) {
        names.push_back(m.zName);
        TVFChunkNode* name = TVF_NewChunkNode(TVF_MakeId("NAME"));
        // The length includes the terminating zero byte.
        TVF_SetChunkData(name, names.back().c_str(), static_cast<uint32_t>(names.back().size() + 1), 0);
        TVF_AddChunk(root, name);
        TVFChunkNode* body = TVF_NewChunkNode(m.isList ? TVF_MakeId("PATH") : TVF_MakeId("BODY"));
        TVF_SetChunkData(body, m.atBody.data(), static_cast<uint32_t>(m.atBody.size()), 16);
        TVF_AddChunk(root, body);
    }
    std::vector<uint8_t> image(TVF_GetImageSize(root));
    const bool isLaidOut = TVF_WriteToBuffer(root, image.data(), image.size()) == 1;
    TVF_DeleteContainerNode(root);
    // Any write result other than 1 gives an empty image, which is what callers test for.
    if (!isLaidOut) image.clear();
    return image;
}
