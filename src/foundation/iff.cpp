/*
 * Parses big-endian IFF data into a tree of IFFChunk nodes linked by ptChild, ptNext and ptParent,
 * edits and writes such trees, and extracts pixel data from ILBM and PBM pictures. Nodes built
 * from a buffer point into it rather than copying it, so the buffer must outlive the tree, while
 * IFFChunk_Copy gives its node owned bytes that are freed with the node. FORM sizes are recomputed
 * from the whole tree after each insertion, and IFFChunk_Write emits the stored sizes. The
 * buffer-level bitmap getters build, search and delete a temporary tree on each call.
 */
#include "foundation/iff.h"

#include <cstring>

#include "foundation/ldebug.h"
#include "foundation/memory.h"

namespace {

constexpr int32_t IFF_HEADER_SIZE = 8;  // id and size
constexpr int32_t IFF_TYPE_SIZE = 4;

// The node starts detached and unowned, with null child and sibling links and isOwnData zero.
IFFChunk* NewNode(uint32_t id, uint32_t type, int32_t size, const uint8_t* data, IFFChunk* parent) {
    auto* node = static_cast<IFFChunk*>(Mem_AllocFn(sizeof(IFFChunk), MEM_DEFAULT_ALIGNMENT));
    *node = IFFChunk{nullptr, parent, nullptr, 0, id, type, size, data};
    return node;
}

void FreeData(IFFChunk* node) {
    if (node->isOwnData) Mem_DeAllocFn(const_cast<uint8_t*>(node->pData));
    node->isOwnData = 0;
    node->pData = nullptr;
}

// Reads the chunks of data[0, length) as siblings under parent; false when
// any of them does not fit its container.
bool BuildTree(const uint8_t* data, int32_t length, IFFChunk* parent, int32_t depth, IFFChunk** first) {
    *first = nullptr;
    // Bounds the recursion depth through nested FORMs.
    if (depth > IFF_MAX_DEPTH) return false;
    IFFChunk** link = first;
    int64_t offset = 0;
    while (offset < length) {
        // A chunk header must fit in what is left, so trailing bytes shorter than a header fail
        // the parse.
        if (length - offset < IFF_HEADER_SIZE) return false;
        const uint8_t* at = data + offset;
        const uint32_t id = IFFBuffer_GetLong(at);
        const uint32_t size = IFFBuffer_GetLong(at + 4);
        // The room left is computed in int64_t and compared unsigned, so a size near 2^32 is
        // refused rather than wrapping.
        if (size > static_cast<uint64_t>(length - offset - IFF_HEADER_SIZE)) return false;
        IFFChunk* node = NewNode(id, 0, static_cast<int32_t>(size), at + IFF_HEADER_SIZE, parent);
        *link = node;
        // link always addresses the pointer that takes the next sibling, so after a failure every
        // node built so far is reachable for IFFChunk_Delete.
        link = &node->ptNext;
        if (id == IFF_ID_FORM) {
            // A FORM's size includes its 4-byte type, so its children span size - 4 bytes after
            // the type.
            if (size < IFF_TYPE_SIZE) return false;
            node->nType = IFFBuffer_GetLong(node->pData);
            if (!BuildTree(node->pData + IFF_TYPE_SIZE, static_cast<int32_t>(size) - IFF_TYPE_SIZE, node, depth + 1,
                           &node->ptChild))
                return false;
        }
        // A missing pad byte after the last chunk is tolerated.
        offset += IFF_HEADER_SIZE + int64_t{size} + ((offset + size) & 1);
    }
    return true;
}

// The first plain chunk with the id among `first` and its following
// siblings, descending into FORMs in order.
IFFChunk* SearchID(IFFChunk* first, uint32_t id) {
    // FORM nodes never match themselves; their children are searched before later siblings, so the
    // result is the first match in file order.
    for (IFFChunk* n = first; n; n = n->ptNext) {
        if (n->nID == IFF_ID_FORM) {
            if (IFFChunk* found = SearchID(n->ptChild, id)) return found;
        } else if (n->nID == id) {
            return n;
        }
    }
    return nullptr;
}

int64_t FormSize(const IFFChunk* form) {
    int64_t size = IFF_TYPE_SIZE;
    for (const IFFChunk* c = form->ptChild; c; c = c->ptNext) {
        size += IFF_HEADER_SIZE + (c->nID == IFF_ID_FORM ? FormSize(c) : c->nSize);
        // Rounding the running total up to even after each child counts its pad byte; trace:
        // children of 5 and 4 bytes give 4 + 13 = 17, rounded to 18, then 18 + 12 = 30.
        size = (size + 1) & ~int64_t{1};
    }
    return size;
}

// Recomputes the sizes of the FORM and every FORM holding it.
void UpdateSizes(IFFChunk* form) {
    IFFChunk* top = form;
    while (top->ptParent) top = top->ptParent;
    // The whole tree is recomputed from the root, since an insertion changes the size of every
    // enclosing FORM.
    IFFChunk_CalcSize(top);
}

bool WriteBigEndianLong(File* file, uint32_t value) {
    uint8_t bytes[4];
    IFFBuffer_PutLong(bytes, value);
    // A write counts as successful only when File_Write returns 1.
    return File_Write(file, bytes, 4) == 1;
}

}  // namespace

IFFChunk* IFFBuffer_CreateIFFChunk(const uint8_t* buffer, int32_t length) {
    // At least the 12 bytes of a FORM header and type must be present before they are read.
    if (!buffer || length < IFF_HEADER_SIZE + IFF_TYPE_SIZE || IFFBuffer_GetLong(buffer) != IFF_ID_FORM) return nullptr;
    // The FORM's own size decides how much of the buffer is read.
    const uint32_t size = IFFBuffer_GetLong(buffer + 4);
    if (size < IFF_TYPE_SIZE || size > static_cast<uint32_t>(length - IFF_HEADER_SIZE)) return nullptr;
    // The root's data starts at its type field, as for nested FORMs, and its children are read at
    // depth 1.
    IFFChunk* root = NewNode(IFF_ID_FORM, IFFBuffer_GetLong(buffer + IFF_HEADER_SIZE), static_cast<int32_t>(size),
                             buffer + IFF_HEADER_SIZE, nullptr);
    if (!BuildTree(buffer + IFF_HEADER_SIZE + IFF_TYPE_SIZE, static_cast<int32_t>(size) - IFF_TYPE_SIZE, root, 1,
                   &root->ptChild)) {
        // Frees the partial tree built before the failure.
        IFFChunk_Delete(root);
        return nullptr;
    }
    return root;
}

IFFChunk* IFFBuffer_CreateChunkTree(const uint8_t* data, int32_t length, IFFChunk* parent) {
    IFFChunk* first = nullptr;
    if (!data || length <= 0) return nullptr;
    // Reads a bare sequence of sibling chunks and sets their ptParent to parent, without linking
    // them into parent's child list.
    if (!BuildTree(data, length, parent, 0, &first)) {
        IFFChunk_Delete(first);
        return nullptr;
    }
    return first;
}

IFFChunk* IFFChunk_New(uint32_t id, uint32_t formType) {
    // A new FORM's size counts only its type; plain chunks start empty with no data.
    return NewNode(id, formType, id == IFF_ID_FORM ? IFF_TYPE_SIZE : 0, nullptr, nullptr);
}

void IFFChunk_Delete(IFFChunk* node) {
    while (node) {
        IFFChunk* next = node->ptNext;
        // For each sibling in turn, frees its children, then its owned data, then the node itself.
        IFFChunk_Delete(node->ptChild);
        FreeData(node);
        Mem_DeAllocFn(node);
        node = next;
    }
}

void IFFChunk_AddToChunk(IFFChunk* node, IFFChunk* form) {
    node->ptParent = form;
    // The node is appended alone; any siblings it had are unlinked from it.
    node->ptNext = nullptr;
    IFFChunk** link = &form->ptChild;
    while (*link) link = &(*link)->ptNext;
    *link = node;
    UpdateSizes(form);
}

void IFFChunk_AddAfterChunk(IFFChunk* node, IFFChunk* sibling) {
    // Appended at the end of the sibling list, not directly after sibling.
    IFFChunk* last = sibling;
    while (last->ptNext) last = last->ptNext;
    last->ptNext = node;
    node->ptNext = nullptr;
    node->ptParent = sibling->ptParent;
    if (node->ptParent) UpdateSizes(node->ptParent);
}

int32_t IFFChunk_CalcSize(IFFChunk* form) {
    // Children first so that every nested FORM's stored nSize is current before IFFChunk_Write
    // reads it; FormSize recomputes nested sizes but does not store them.
    for (IFFChunk* c = form->ptChild; c; c = c->ptNext)
        if (c->nID == IFF_ID_FORM) IFFChunk_CalcSize(c);
    const int64_t size = FormSize(form);
    if (size > INT32_MAX) LDebug_Fatal("IFFChunk_CalcSize: FORM of %lld bytes is too large.", static_cast<long long>(size));
    form->nSize = static_cast<int32_t>(size);
    return form->nSize;
}

int32_t IFFChunk_Write(const IFFChunk* node, File* file) {
    if (node->nID == IFF_ID_FORM) {
        bool ok = WriteBigEndianLong(file, IFF_ID_FORM) && WriteBigEndianLong(file, static_cast<uint32_t>(node->nSize)) &&
                  WriteBigEndianLong(file, node->nType);
        // Stops at the first failed write; the result is 1 on success and 0 otherwise.
        for (const IFFChunk* c = node->ptChild; ok && c; c = c->ptNext) ok = IFFChunk_Write(c, file);
        return ok;
    }
    bool ok = WriteBigEndianLong(file, node->nID) && WriteBigEndianLong(file, static_cast<uint32_t>(node->nSize));
    // A chunk with a positive size but no data fails instead of writing nothing.
    if (ok && node->nSize > 0) ok = node->pData && File_Write(file, node->pData, node->nSize) == 1;
    // An odd size is followed by one pad byte so that the next chunk starts at an even offset.
    if (ok && (node->nSize & 1)) ok = File_Write(file, "", 1) == 1;  // the pad byte
    return ok;
}

IFFChunk* IFFChunk_FindType(IFFChunk* node, uint32_t type) {
    for (IFFChunk* n = node; n; n = n->ptNext) {
        // Each node is tested before its children, so matches are found in file order.
        if (n->nType == type) return n;
        if (n->nID == IFF_ID_FORM)
            if (IFFChunk* found = IFFChunk_FindType(n->ptChild, type)) return found;
    }
    return nullptr;
}

IFFChunk* IFFChunk_FindNextType(IFFChunk* node, uint32_t type) {
    if (!node) return nullptr;
    // Skipping a start node that already matches lets repeated calls step through successive
    // matches.
    return IFFChunk_FindType(node->nType == type ? node->ptNext : node, type);
}

IFFChunk* IFFChunk_FindID(IFFChunk* form, uint32_t id) { return form ? SearchID(form->ptChild, id) : nullptr; }

IFFChunk* IFFChunk_FindNextID(IFFChunk* node, uint32_t id) {
    if (!node) return nullptr;
    // Searches later siblings, including inside their FORMs, and then only the children of the
    // parent's next sibling.
    if (IFFChunk* found = SearchID(node->ptNext, id)) return found;
    const IFFChunk* parent = node->ptParent;
    return parent && parent->ptNext ? SearchID(parent->ptNext->ptChild, id) : nullptr;
}

IFFChunk* IFFChunk_Copy(const IFFChunk* node) {
    // Copies this node alone: children, siblings and parent link are not copied.
    IFFChunk* copy = NewNode(node->nID, node->nType, node->nSize, nullptr, nullptr);
    if (node->pData && node->nSize > 0) {
        auto* data = static_cast<uint8_t*>(Mem_AllocFn(static_cast<size_t>(node->nSize), MEM_DEFAULT_ALIGNMENT));
        std::memcpy(data, node->pData, static_cast<size_t>(node->nSize));
        copy->pData = data;
        copy->isOwnData = 1;
    }
    return copy;
}

const uint8_t* IFFChunk_GetData(const IFFChunk* node) { return node->pData; }
int32_t IFFChunk_GetDataSize(const IFFChunk* node) { return node->nSize; }

void IFFChunk_SetData(IFFChunk* node, const uint8_t* data, int32_t size) {
    // The new data is borrowed, not owned, so the caller keeps it alive; previously owned data is
    // freed first.
    FreeData(node);
    node->pData = data;
    node->nSize = size;
}

uint32_t IFFBuffer_GetLong(const uint8_t* b) {
    // Big-endian: the bytes 00 00 01 02 give 258.
    return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
}

void IFFBuffer_PutLong(uint8_t* b, uint32_t value) {
    b[0] = static_cast<uint8_t>(value >> 24);
    b[1] = static_cast<uint8_t>(value >> 16);
    b[2] = static_cast<uint8_t>(value >> 8);
    b[3] = static_cast<uint8_t>(value);
}

void IFFBuffer_PutWord(uint8_t* b, uint16_t value) {
    b[0] = static_cast<uint8_t>(value >> 8);
    b[1] = static_cast<uint8_t>(value);
}

uint16_t IFFBuffer_GetWord(const uint8_t* b) { return static_cast<uint16_t>((b[0] << 8) | b[1]); }

const uint8_t* IFFChunk_GetBitMapHeader(IFFChunk* tree) {
    // Accepts either a BMHD chunk itself or a FORM to search, and rejects a header shorter than
    // IFF_BMHD_SIZE before any field is read.
    const IFFChunk* header = tree ? (tree->nID == IFF_ID_BMHD ? tree : IFFChunk_FindID(tree, IFF_ID_BMHD)) : nullptr;
    return header && header->nSize >= IFF_BMHD_SIZE ? header->pData : nullptr;
}

void IFF_ReadBitMapHeader(const uint8_t* data, IFFBitMapHeader* header) {
    header->nWidth = IFFBuffer_GetWord(data);
    header->nHeight = IFFBuffer_GetWord(data + 2);
    // X and Y are signed 16-bit values.
    header->nX = static_cast<int16_t>(IFFBuffer_GetWord(data + 4));
    header->nY = static_cast<int16_t>(IFFBuffer_GetWord(data + 6));
    header->nPlanes = data[8];
    header->nMasking = data[9];
    header->nCompression = data[10];
}

const uint8_t* IFFBuffer_GetBitMapHeader(const uint8_t* buffer, int32_t length) {
    IFFChunk* tree = IFFBuffer_CreateIFFChunk(buffer, length);
    const uint8_t* header = IFFChunk_GetBitMapHeader(tree);
    // The returned pointer is into buffer, not into the deleted tree, so it stays valid as long as
    // buffer does.
    IFFChunk_Delete(tree);
    return header;
}

int32_t IFFBuffer_GetImageWidth(const uint8_t* buffer, int32_t length) {
    const uint8_t* header = IFFBuffer_GetBitMapHeader(buffer, length);
    return header ? IFFBuffer_GetWord(header) : 0;
}

int32_t IFFBuffer_GetImageHeight(const uint8_t* buffer, int32_t length) {
    const uint8_t* header = IFFBuffer_GetBitMapHeader(buffer, length);
    return header ? IFFBuffer_GetWord(header + 2) : 0;
}

int32_t IFFBuffer_GetColourMap(const uint8_t* buffer, int32_t length, const uint8_t** map) {
    IFFChunk* tree = IFFBuffer_CreateIFFChunk(buffer, length);
    const IFFChunk* cmap = IFFChunk_FindID(tree, IFF_ID_CMAP);
    const int32_t size = cmap ? cmap->nSize : 0;
    // Like the bitmap header, the map points into buffer and outlives the temporary tree.
    if (map) *map = cmap ? cmap->pData : nullptr;
    IFFChunk_Delete(tree);
    return size;
}

int32_t IFFBuffer_GetUnpackedBitmap(const uint8_t* buffer, int32_t length, uint8_t** bitmap) {
    IFFChunk* tree = IFFBuffer_CreateIFFChunk(buffer, length);
    const int32_t size = IFFChunk_GetUnpackedBitmap(tree, bitmap);
    IFFChunk_Delete(tree);
    return size;
}

int32_t IFFChunk_GetUnpackedBitmap(IFFChunk* tree, uint8_t** bitmap) {
    *bitmap = nullptr;
    if (!tree) return 0;
    // PBM bodies hold one byte per pixel; ILBM bodies store each bitplane row separately, hence
    // rows = height * planes below.
    const bool isPBM = IFFChunk_FindType(tree, IFF_ID_PBM) != nullptr;
    if (!isPBM && !IFFChunk_FindType(tree, IFF_ID_ILBM)) return 0;
    const uint8_t* headerData = IFFChunk_GetBitMapHeader(tree);
    const IFFChunk* body = IFFChunk_FindID(tree, IFF_ID_BODY);
    if (!headerData || !body) return 0;
    IFFBitMapHeader header;
    IFF_ReadBitMapHeader(headerData, &header);

    const int64_t pixels = int64_t{header.nWidth} * header.nHeight;
    if (pixels == 0 || pixels > IFF_MAX_PIXELS) return 0;
    // Masked ILBM pictures are refused, as are plane counts outside 1..ILBM_MAX_PLANES.
    if (!isPBM && (header.nPlanes < 1 || header.nPlanes > ILBM_MAX_PLANES || header.nMasking == ILBM_MASKING_HAS_MASK))
        return 0;
    const int32_t rowBytes = isPBM ? header.nWidth : ILBM_GetRowBytes(header.nWidth);
    const int32_t rows = isPBM ? header.nHeight : header.nHeight * header.nPlanes;
    const int64_t unpacked = int64_t{rowBytes} * rows;

    // Refuse before allocating when the body cannot hold the picture: a
    // ByteRun1 group gives at most 128 bytes for 2.
    if (header.nCompression == ILBM_COMPRESSION_NONE) {
        if (body->nSize < unpacked) return 0;
    } else if (header.nCompression == ILBM_COMPRESSION_BYTERUN1) {
        // Trace: 200 rows of 320 bytes need (320 + 127) / 128 = 3 groups per row, so the body must
        // hold at least 200 * 2 * 3 = 1200 bytes.
        if (int64_t{body->nSize} < int64_t{rows} * 2 * ((rowBytes + 127) / 128)) return 0;
    } else {
        return 0;
    }

    auto* planar = static_cast<uint8_t*>(Mem_AllocFn(static_cast<size_t>(unpacked) + ILBM_SPARE_BYTES, MEM_DEFAULT_ALIGNMENT));
    if (header.nCompression == ILBM_COMPRESSION_NONE) {
        std::memcpy(planar, body->pData, static_cast<size_t>(unpacked));
    } else if (!ILBM_UnpackBitmap(planar, body->pData, body->nSize, rowBytes, rows)) {
        Mem_DeAllocFn(planar);
        return 0;
    }
    if (isPBM) {
        *bitmap = planar;
        return static_cast<int32_t>(pixels);
    }
    auto* chunky = static_cast<uint8_t*>(Mem_AllocFn(static_cast<size_t>(pixels) + ILBM_SPARE_BYTES, MEM_DEFAULT_ALIGNMENT));
    // Turns the planar rows into one byte per pixel, after which the planar buffer is freed and
    // the pixel count returned.
    ILBM_ConvertImage(chunky, planar, &header);
    Mem_DeAllocFn(planar);
    *bitmap = chunky;
    return static_cast<int32_t>(pixels);
}

void IFF_Open() {}
void IFF_Close() {}
