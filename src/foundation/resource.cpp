/*
 * Keeps a registry of named blocks of memory: plain files, packs, the members inside packs, and
 * read-only entries. Each entry is a pooled Resource record, linked on one list in registration
 * order and kept in a case-insensitive hash table under its alias-expanded name. Resource_Load
 * returns a registered entry's data; otherwise it loads the file and hands the buffer to
 * Resource_ParseFile. ParseFile checks the buffer and registers it as a TVF pack (NAME/body
 * groups, walked recursively), a legacy pack (counted entries) or a plain file. Members point into
 * their pack's buffer, so removing a pack removes its members first. Resource_Open must run before
 * any other call.
 */
#include "foundation/resource.h"

#include <cstring>

#include "foundation/app.h"
#include "foundation/hashtable.h"
#include "foundation/ldebug.h"
#include "foundation/mempool.h"
#include "foundation/tvf.h"

namespace {

// Passed as both block counts to MemPool_Init.
constexpr uint32_t RESOURCE_POOL_BLOCKS = 1024;
// Legacy layout: the 8-byte magic, then a little-endian entry count at offset 8; entries begin at
// offset 32. Each entry has a 12-byte header with the data size at +4 and the name size at +8,
// then the name, then the data aligned to 32 from the buffer start. The next entry is aligned to
// 32 after the data.
constexpr uint32_t RESOURCE_LEGACY_HEADER_SIZE = 32;
constexpr uint32_t RESOURCE_LEGACY_ENTRY_HEADER_SIZE = 12;
constexpr uint32_t RESOURCE_LEGACY_ALIGNMENT = 32;
constexpr char RESOURCE_LEGACY_MAGIC[] = "RESOURCE";
// The terminator is left out: eight characters.
constexpr size_t RESOURCE_LEGACY_MAGIC_SIZE = sizeof RESOURCE_LEGACY_MAGIC - 1;

constexpr uint32_t RESOURCE_ID_NAME = TVF_MakeId("NAME");
constexpr uint32_t RESOURCE_ID_BODY = TVF_MakeId("BODY");
constexpr uint32_t RESOURCE_ID_CSTR = TVF_MakeId("CSTR");
constexpr uint32_t RESOURCE_ID_PATH = TVF_MakeId("PATH");
constexpr uint32_t RESOURCE_TYPE_IRES = TVF_MakeId("IRES");
constexpr uint32_t RESOURCE_TYPE_DBUG = TVF_MakeId("DBUG");

// List nodes taken from tList are cast straight back to Resource*, so the list links each record
// through its tNode.
struct ResourceState {
    List tList;
    MemPool tPool;
    QHashTable* ptTable;
    File tDirectLoad;  // handed out by Resource_LoadAsync for a registered name
    // Scratch space for terminating a legacy entry name. Resource_Register copies the name into
    // the record, so the buffer is reused for every entry.
    char zLegacyName[RESOURCE_NAME_SIZE];
};

// Zero-initialised, so ptTable is null until Resource_Open; Resource_IsLoadedInternal checks that.
ResourceState Resource_t;

// A pack that breaks the structure rules stops the program, with the file's name in the message.
[[noreturn]] void ResourceFileError(const char* fileName) { LDebug_Fatal("Error in resource file: '%s'", fileName); }

uint32_t ReadU32(const uint8_t* at) {
    // The value is assembled byte by byte, so it is little-endian on any host and needs no
    // alignment.
    return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) | (static_cast<uint32_t>(at[2]) << 16) |
           (static_cast<uint32_t>(at[3]) << 24);
}

// The alignment must be a power of two. Example: AlignUp(45, 32) = 64.
uint64_t AlignUp(uint64_t v, uint64_t alignment) { return (v + alignment - 1) & ~(alignment - 1); }

// Copies at most `limit` characters and terminates.
void CopyCut(char* out, const char* text, size_t limit) {
    // out must hold limit + 1 bytes. strnlen reads at most limit bytes, so text need not be
    // terminated within them.
    size_t n = strnlen(text, limit);
    std::memcpy(out, text, n);
    out[n] = 0;
}

bool IsDebugContainer(const void* chunk) {
    return TVF_IsContainer(chunk) && TVF_GetContainerType(chunk) == RESOURCE_TYPE_DBUG;
}

bool IsTVFPack(const void* buffer, int32_t size) {
    // The header size is checked before anything in the header is read.
    return size >= static_cast<int32_t>(TVF_CONTAINER_HEADER_SIZE) && TVF_IsContainer(buffer) &&
           TVF_GetContainerType(buffer) == RESOURCE_TYPE_IRES;
}

bool IsLegacyPack(const void* buffer, int32_t size) {
    // The size must be at least 8 before the 8 bytes are compared.
    return size > static_cast<int32_t>(RESOURCE_LEGACY_MAGIC_SIZE - 1) &&
           std::memcmp(buffer, RESOURCE_LEGACY_MAGIC, RESOURCE_LEGACY_MAGIC_SIZE) == 0;
}

// A text chunk holds its terminator within its data.
bool IsTerminatedText(const void* chunk, const void* container) {
    uint32_t size = 0;
    TVF_GetChunkAttributes(&size, nullptr, chunk);
    const void* data = TVF_GetChunkData(chunk, container);
    // Requires a zero byte inside the chunk's declared size; a chunk with no data counts as
    // unterminated.
    return data && std::memchr(data, 0, size) != nullptr;
}

// The source file name a group's debug container gives: the last "CSTR".
const char* SourceFilenameOf(const void* debug) {
    const char* name = nullptr;
    // A later CSTR replaces an earlier one. The pointer is into the container, and it is null when
    // there is no CSTR.
    for (TVFChunk* c = TVF_GetFirstChunk(debug); c; c = TVF_GetNextChunk(c))
        if (TVF_GetChunkId(c) == RESOURCE_ID_CSTR) name = static_cast<const char*>(TVF_GetChunkData(c, debug));
    return name;
}

// The group rules of a TVF pack, over an image that passed TVF_CheckImage.
const char* CheckTVFGroups(const void* container) {
    // Each group is NAME, a body, and an optional DBUG container; DBUG containers may also stand
    // alone anywhere. A body that is an IRES container is checked recursively. The result is a
    // static error text, or null when every group passes.
    TVFChunk* chunk = TVF_GetFirstChunk(container);
    while (chunk) {
        if (IsDebugContainer(chunk)) {
            chunk = TVF_GetNextChunk(chunk);
            continue;
        }
        if (TVF_GetChunkId(chunk) != RESOURCE_ID_NAME) return "a group does not begin with NAME";
        if (!IsTerminatedText(chunk, container)) return "a member name is not terminated";
        TVFChunk* body = TVF_GetNextChunk(chunk);
        if (!body) return "a NAME has no body";
        uint32_t id = TVF_GetChunkId(body);
        if (id == TVF_ID_CONTAINER) {
            if (TVF_GetContainerType(body) != RESOURCE_TYPE_IRES) return "a body is a container of another type";
            if (const char* error = CheckTVFGroups(body)) return error;
        } else if (id != RESOURCE_ID_BODY && id != RESOURCE_ID_CSTR && id != RESOURCE_ID_PATH) {
            return "a body of unknown kind";
        }
        TVFChunk* after = TVF_GetNextChunk(body);
        if (after && IsDebugContainer(after)) {
            for (TVFChunk* c = TVF_GetFirstChunk(after); c; c = TVF_GetNextChunk(c)) {
                uint32_t size = 0;
                TVF_GetChunkAttributes(&size, nullptr, c);
                // An empty CSTR is allowed; any other CSTR must hold its terminator.
                if (TVF_GetChunkId(c) == RESOURCE_ID_CSTR && size != 0 && !IsTerminatedText(c, after))
                    return "a source file name is not terminated";
            }
        }
        // When this next chunk is the group's debug container, the test at the top of the loop
        // skips it.
        chunk = TVF_GetNextChunk(body);
    }
    return nullptr;
}

// Walks the entries of a legacy pack; `visit` (when given) receives each
// entry's name, name length, data and size. Null when every entry lies
// inside the buffer.
template <typename Visit>
const char* WalkLegacyPack(const uint8_t* buffer, uint64_t size, Visit visit) {
    // There must be room for the magic and the 4-byte count.
    if (size < RESOURCE_LEGACY_MAGIC_SIZE + 4) return "a legacy pack without its entry count";
    uint32_t count = ReadU32(buffer + RESOURCE_LEGACY_MAGIC_SIZE);
    uint64_t entry = RESOURCE_LEGACY_HEADER_SIZE;
    // Every entry takes at least 32 bytes, so a huge count ends at the buffer's end.
    for (uint32_t i = 0; i < count; ++i) {
        if (entry + RESOURCE_LEGACY_ENTRY_HEADER_SIZE > size) return "a legacy entry past the end";
        // All offsets are 64-bit, so sums of 32-bit fields cannot wrap. Example: an entry at 32
        // with a 5-byte name has its name at 44–49, its data at AlignUp(49, 32) = 64, and, with 10
        // data bytes, the next entry at AlignUp(74, 32) = 96.
        uint64_t dataSize = ReadU32(buffer + entry + 4);
        uint64_t nameSize = ReadU32(buffer + entry + 8);
        // This bound limits the copy into zLegacyName in Resource_ParseFile.
        if (nameSize > static_cast<uint64_t>(RESOURCE_MAX_LEGACY_NAME)) return "a legacy entry name too long";
        uint64_t name = entry + RESOURCE_LEGACY_ENTRY_HEADER_SIZE;
        if (name + nameSize > size) return "a legacy entry name past the end";
        uint64_t data = AlignUp(name + nameSize, RESOURCE_LEGACY_ALIGNMENT);
        if (data + dataSize > size) return "legacy entry data past the end";
        visit(buffer + name, static_cast<uint32_t>(nameSize), buffer + data, static_cast<int32_t>(dataSize));
        entry = AlignUp(data + dataSize, RESOURCE_LEGACY_ALIGNMENT);
    }
    return nullptr;
}

void LinkMember(Resource* pack, Resource* member) {
    // The link points back at the member, so Resource_Remove can reach the member from the pack's
    // member list.
    member->tMember.ptResource = member;
    List_AddTail(&pack->tMembers, &member->tMember.tNode);
}

// Expands the first alternative of a name cut to the lookup length; false
// when the expansion does not fit a path.
bool ExpandFirst(char* out, const char* name) {
    // Only alternative 0 is expanded. An empty expansion of a non-empty name means the name was
    // too long; an empty name still counts as expanded.
    char cut[RESOURCE_MAX_LOOKUP_NAME + 1];
    CopyCut(cut, name, RESOURCE_MAX_LOOKUP_NAME);
    File_SubstituteAlias(out, cut, 0, 0);
    return out[0] != 0 || cut[0] == 0;
}

}  // namespace

void Resource_Open() {
    List_Init(&Resource_t.tList);
    MemPool_Init(&Resource_t.tPool, sizeof(Resource), RESOURCE_POOL_BLOCKS, RESOURCE_POOL_BLOCKS, alignof(Resource));
    // The keys are case-insensitive, so names that differ only in letter case share one entry.
    Resource_t.ptTable =
        QHashTable_NewEx(RESOURCE_HASH_BUCKETS, QHashTable_CaseInsensitiveStringHashFunction,
                         QHashTable_CaseInsensitiveStringCompareKeyFunction, nullptr, 1);
    Resource_t.tDirectLoad = File{};
    // tDirectLoad is the single handle Resource_LoadAsync returns for names that are already
    // registered.
    Resource_t.tDirectLoad.nDeviceID = FILE_DIRECT_LOAD_DEVICE;
}

void Resource_Close() {
    // Entries are removed first, while the table and pool they use still exist.
    Resource_Clean();
    QHashTable_Delete(Resource_t.ptTable);
    Resource_t.ptTable = nullptr;
    MemPool_DeInit(&Resource_t.tPool);
}

void Resource_Clean() {
    while (Node* n = List_First(&Resource_t.tList)) Resource_Remove(reinterpret_cast<Resource*>(n));
}

Resource* Resource_Register(const char* name, const char* sourceFilename, void* data, int32_t size, int32_t type,
                            const FileTime* fileTime) {
    // The result is null when any alternative of the name is already registered, or when the name
    // cannot be expanded.
    if (Resource_IsLoadedInternal(name, nullptr)) return nullptr;
    char expanded[FILE_MAX_PATH];
    if (!ExpandFirst(expanded, name)) return nullptr;

    auto* r = static_cast<Resource*>(MemPool_Alloc(&Resource_t.tPool));
    std::memset(r, 0, sizeof *r);
    // At most RESOURCE_NAME_SIZE − 1 characters are kept; the cut name is both the table key and
    // the hash input.
    CopyCut(r->zName, expanded, RESOURCE_NAME_SIZE - 1);
    // Without data the record points at itself, so ptData is never null.
    r->ptData = data ? data : r;
    r->nSize = size;
    r->nType = type;
    r->zSourceFilename = sourceFilename;
    r->nFileTime = fileTime ? *fileTime : 0;
    r->isValid = 1;
    r->isLoaded = 0;
    r->nHash = Resource_GetHashValue(r->zName);
    List_Init(&r->tMembers);
    r->tMember.ptResource = r;
    List_AddTail(&Resource_t.tList, &r->tNode);
    // The key lives inside the record, and Resource_Remove takes it out of the table before the
    // record is freed.
    QHashTable_AddElement(Resource_t.ptTable, r->zName, r);
    return r;
}

int32_t Resource_IsLoadedInternal(const char* name, Resource** resource) {
    // Nothing is registered while the registry is closed.
    if (!Resource_t.ptTable || !name) return 0;
    char cut[RESOURCE_MAX_LOOKUP_NAME + 1];
    CopyCut(cut, name, RESOURCE_MAX_LOOKUP_NAME);
    char expanded[FILE_MAX_PATH];
    int32_t n = 0;
    // File_SubstituteAlias returns the index of the next alternative, and 0 when there is none.
    // The first alternative that is registered wins.
    do {
        int32_t next = File_SubstituteAlias(expanded, cut, n, 0);
        // An alternative too long to expand names nothing.
        if (expanded[0] || !cut[0]) {
            if (auto* r = static_cast<Resource*>(QHashTable_GetElement(Resource_t.ptTable, expanded))) {
                if (resource) *resource = r;
                return 1;
            }
        }
        n = next;
    } while (n);
    return 0;
}

int32_t Resource_IsLoaded(const char* name) { return Resource_IsLoadedInternal(name, nullptr); }

// True when the name is registered or exists as a file.
int32_t Resource_Exists(const char* name) { return Resource_IsLoaded(name) || File_Exists(name) ? 1 : 0; }

void* Resource_Load(const char* name, int32_t* size) {
    Resource* r = nullptr;
    // A registered entry's own pointer is returned; the entry is marked as loaded and its size
    // comes from the record.
    if (Resource_IsLoadedInternal(name, &r)) {
        if (size) *size = r->nSize;
        r->isLoaded = 1;
        return r->ptData;
    }
    App_RunNetworkInterruptWhileLoading("Resource_Load...");
    int32_t fileSize = 0;
    void* buffer = File_Load(name, &fileSize);
    // A file that cannot be loaded stops the program.
    if (!buffer) LDebug_Fatal("Failed to load resource: '%s'", name);
    if (size) *size = fileSize;
    // The alternative that opened; copied because parsing expands paths again.
    char path[FILE_MAX_PATH];
    CopyCut(path, File_GetLastSubstitutedFilename(), FILE_MAX_PATH - 1);
    return Resource_ParseFile(path, buffer, fileSize);
}

const char* Resource_CheckPack(const void* buffer, int32_t size) {
    // Null means valid: a buffer that is neither kind of pack passes.
    if (!buffer || size < 0) return "no buffer";
    if (IsTVFPack(buffer, size)) {
        TVFImageError error = TVF_CheckImage(buffer, static_cast<size_t>(size));
        if (error != TVF_IMAGE_OK) return TVF_GetImageErrorText(error);
        return CheckTVFGroups(buffer);
    }
    if (IsLegacyPack(buffer, size))
        return WalkLegacyPack(static_cast<const uint8_t*>(buffer), static_cast<uint64_t>(size),
                              [](const uint8_t*, uint32_t, const uint8_t*, int32_t) {});
    return nullptr;
}

void* Resource_ParseFile(const char* name, void* buffer, int32_t size) {
    App_RunNetworkInterruptWhileLoading("Resource_ParseFile...");
    FileTime time = 0;
    // A file time that cannot be read becomes 0.
    if (File_GetFileTime(&time, name) != 0) time = 0;

    if (IsTVFPack(buffer, size)) {
        // The pack is checked before anything is registered, so a bad pack stops the program with
        // nothing half-registered.
        if (Resource_CheckPack(buffer, size)) ResourceFileError(name);
        Resource* pack = Resource_Register(name, nullptr, buffer, 0, RESOURCE_TYPE_PACK, &time);
        // Null when a pack of this name is already registered; its members are then not
        // registered.
        if (!pack) return nullptr;
        Resource_ParseTVFResource(name, pack, buffer, &time);
        pack->isLoaded = 1;
        return buffer;
    }
    if (!IsLegacyPack(buffer, size)) {
        // A plain file is registered with its full size. The buffer is returned even when a file
        // of the same name is already registered.
        if (Resource* raw = Resource_Register(name, nullptr, buffer, size, RESOURCE_TYPE_FILE, &time))
            raw->isLoaded = 1;
        return buffer;
    }

    if (Resource_CheckPack(buffer, size)) ResourceFileError(name);
    Resource* pack = Resource_Register(name, nullptr, buffer, 0, RESOURCE_TYPE_PACK, &time);
    if (!pack) return nullptr;
    pack->isLoaded = 1;
    // The walk passed Resource_CheckPack, so every entry here is in bounds. An entry whose name is
    // already registered is skipped.
    WalkLegacyPack(static_cast<const uint8_t*>(buffer), static_cast<uint64_t>(size),
                   [pack, &time](const uint8_t* name, uint32_t nameSize, const uint8_t* data, int32_t dataSize) {
                       std::memcpy(Resource_t.zLegacyName, name, nameSize);
                       Resource_t.zLegacyName[nameSize] = 0;
                       Resource* member = Resource_Register(Resource_t.zLegacyName, nullptr, const_cast<uint8_t*>(data),
                                                            dataSize, RESOURCE_TYPE_MEMBER, &time);
                       if (member) LinkMember(pack, member);
                   });
    return buffer;
}

int32_t Resource_ParseTVFResource(const char* fileName, Resource* pack, void* container, const FileTime* fileTime) {
    // Follows the same walk as CheckTVFGroups but stops the program on errors. It relies on that
    // check for terminated names. Always returns 1.
    TVFChunk* chunk = TVF_GetFirstChunk(container);
    while (chunk) {
        if (IsDebugContainer(chunk)) {
            chunk = TVF_GetNextChunk(chunk);
            continue;
        }
        if (TVF_GetChunkId(chunk) != RESOURCE_ID_NAME) ResourceFileError(fileName);
        const auto* name = static_cast<const char*>(TVF_GetChunkData(chunk, container));
        TVFChunk* body = TVF_GetNextChunk(chunk);
        if (!name || !body) ResourceFileError(fileName);
        TVFChunk* after = TVF_GetNextChunk(body);
        // A source file name comes only from a debug container that directly follows the body.
        const char* source = after && IsDebugContainer(after) ? SourceFilenameOf(after) : nullptr;

        uint32_t size = 0;
        TVF_GetChunkAttributes(&size, nullptr, body);
        void* data = TVF_GetChunkData(body, container);
        Resource* member = nullptr;
        switch (TVF_GetChunkId(body)) {
            case RESOURCE_ID_BODY:
                member = Resource_Register(name, source, data, static_cast<int32_t>(size), RESOURCE_TYPE_MEMBER, fileTime);
                break;
            case RESOURCE_ID_CSTR:
                // CSTR bodies carry no source file name; BODY and PATH bodies do.
                member = Resource_Register(name, nullptr, data, static_cast<int32_t>(size), RESOURCE_TYPE_MEMBER, fileTime);
                break;
            case RESOURCE_ID_PATH:
                member = Resource_Register(name, source, data, static_cast<int32_t>(size), RESOURCE_TYPE_PATH, fileTime);
                break;
            case TVF_ID_CONTAINER:
                if (TVF_GetContainerType(body) != RESOURCE_TYPE_IRES) ResourceFileError(fileName);
                // The member's data is the nested container chunk itself, and its groups are
                // registered flat under the same outer pack.
                member = Resource_Register(name, source, body, 0, RESOURCE_TYPE_MEMBER, fileTime);
                // A nested pack whose name is taken is passed over with its contents.
                if (member) {
                    LinkMember(pack, member);
                    Resource_ParseTVFResource(fileName, pack, body, fileTime);
                    // Set to null so the shared LinkMember below does not link the member a second
                    // time.
                    member = nullptr;
                }
                break;
            default:
                ResourceFileError(fileName);
        }
        if (member) LinkMember(pack, member);
        // A debug container at this point is skipped at the top of the loop.
        chunk = after;
    }
    return 1;
}

void Resource_Unload(const char* name) {
    Resource* r = nullptr;
    if (!Resource_IsLoadedInternal(name, &r)) return;
    // Members go only with their pack, and read-only entries only through
    // Resource_DeleteROMResource or Resource_Clean.
    if (r->nType == RESOURCE_TYPE_MEMBER || r->nType == RESOURCE_TYPE_ROM) return;
    Resource_Remove(r);
}

void Resource_Flush(void* data) {
    // The first record holding this pointer decides. A pack is registered before its members, so a
    // pack's buffer matches the pack record. The loop returns straight after any removal.
    for (Node* n = List_First(&Resource_t.tList); n; n = Node_Next(n)) {
        auto* r = reinterpret_cast<Resource*>(n);
        if (r->ptData != data) continue;
        if (r->nType != RESOURCE_TYPE_MEMBER && r->nType != RESOURCE_TYPE_ROM) Resource_Remove(r);
        return;
    }
}

void Resource_Remove(Resource* resource) {
    // The record leaves the table first, while zName is still intact.
    QHashTable_RemoveElement(Resource_t.ptTable, resource->zName);
    switch (resource->nType) {
        case RESOURCE_TYPE_PACK:
            // Each removed member unlinks itself from tMembers, so List_First moves on to the next
            // member.
            while (Node* n = List_First(&resource->tMembers))
                Resource_Remove(reinterpret_cast<ResourceMemberLink*>(n)->ptResource);
            Node_Remove(&resource->tNode);
            File_Flush(resource->ptData);
            break;
        case RESOURCE_TYPE_FILE:
            File_Flush(resource->ptData);
            Node_Remove(&resource->tNode);
            break;
        case RESOURCE_TYPE_MEMBER:
        case RESOURCE_TYPE_PATH:
            // A non-null ptNext means the member is linked to a pack; Resource_Register zeroes the
            // record, so an unlinked member has null there.
            if (resource->tMember.tNode.ptNext) Node_Remove(&resource->tMember.tNode);
            Node_Remove(&resource->tNode);
            break;
        default:  // read-only entry: its memory stays with its owner
            Node_Remove(&resource->tNode);
            break;
    }
    // The record goes back to the pool last, after every link to it has been removed.
    MemPool_Free(&Resource_t.tPool, resource);
}

Resource* Resource_NewROMResource(const char* name, int32_t size, const void* data) {
    // Read-only by contract: the registry hands the pointer out but never writes through it.
    return Resource_Register(name, nullptr, const_cast<void*>(data), size, RESOURCE_TYPE_ROM, nullptr);
}

void Resource_DeleteROMResource(const char* name) {
    Resource* r = nullptr;
    // Whatever entry the name finds is removed, whatever its type.
    if (Resource_IsLoadedInternal(name, &r)) Resource_Remove(r);
}

const char* Resource_GetFilenameByPointer(const void* data) {
    // A linear search in registration order; no match stops the program.
    for (Node* n = List_First(&Resource_t.tList); n; n = Node_Next(n)) {
        auto* r = reinterpret_cast<Resource*>(n);
        if (r->ptData == data) return r->zName;
    }
    LDebug_Fatal("Resource_GetFilenameByPointer() : Couldn't locate resource at %p.", data);
}

const char* Resource_GetOriginalFilename(const char* name) {
    Resource* r = nullptr;
    if (!Resource_IsLoadedInternal(name, &r))
        LDebug_Fatal("Resource_GetOriginalFilename() : Resource %s is not loaded.", name);
    // The result may be null, for example for packs, plain files and CSTR members.
    return r->zSourceFilename;
}

int32_t Resource_GetFileTime(FileTime* time, const char* name) {
    Resource* r = nullptr;
    // A registered entry gives the time stored in its record and returns 0; any other name goes to
    // the file system.
    if (Resource_IsLoadedInternal(name, &r)) {
        *time = r->nFileTime;
        return 0;
    }
    return File_GetFileTime(time, name);
}

int32_t Resource_CompareFileTime(FileTime first, FileTime second) { return File_CompareFileTime(first, second); }

int32_t Resource_DirList(const char* path, FileDirListFn fn, void* user) {
    Resource* list = nullptr;
    // Only a PATH entry is listed from memory; any other name is listed by the file system.
    if (!Resource_IsLoadedInternal(path, &list) || list->nType != RESOURCE_TYPE_PATH)
        return File_DirList(path, fn, user);
    // The list is the chunk's bytes, not necessarily terminated: split within its size.
    const char* text = static_cast<const char*>(list->ptData);
    const char* end = text + list->nSize;
    const char* stop = static_cast<const char*>(std::memchr(text, 0, static_cast<size_t>(end - text)));
    if (stop) end = stop;
    int32_t count = 0;
    FileDirEntry entry{};
    // Names are split at ';' within the chunk's size or before its first zero byte, and each name
    // is cut to FILE_MAX_PATH − 1 characters. Only registered names reach fn. Example:
    // "a.txt;b.txt" with only a.txt registered calls fn once and returns 1.
    while (text < end) {
        const char* semicolon = static_cast<const char*>(std::memchr(text, ';', static_cast<size_t>(end - text)));
        const char* stopAt = semicolon ? semicolon : end;
        size_t length = static_cast<size_t>(stopAt - text);
        if (length > static_cast<size_t>(FILE_MAX_PATH - 1)) length = FILE_MAX_PATH - 1;
        std::memcpy(entry.zName, text, length);
        entry.zName[length] = 0;
        Resource* member = nullptr;
        if (Resource_IsLoadedInternal(entry.zName, &member)) {
            entry.nSize = member->nSize;
            entry.isDirectory = 0;
            if (fn) fn(&entry, user);
            ++count;
        }
        text = semicolon ? semicolon + 1 : end;
    }
    return count;
}

void Resource_EnumerateLoadedResources(ResourceEnumerateFn fn, void* user) {
    for (Node* n = List_First(&Resource_t.tList); n;) {
        // next is read before fn runs, so the walk goes on even when fn unlinks only the current
        // record.
        Node* next = Node_Next(n);
        auto* r = reinterpret_cast<Resource*>(n);
        // The pointers in info point into the record and stay valid while the record is
        // registered.
        ResourceInfo info{r->zName, r->zSourceFilename, r->nType, r->nSize, r->ptData, r->isLoaded};
        fn(&info, user);
        n = next;
    }
}

uint32_t Resource_GetHashValue(const char* name) {
    // The same hash the table uses, with its bucket count; stored in each record's nHash.
    return QHashTable_CaseInsensitiveStringHashFunction(RESOURCE_HASH_BUCKETS, name);
}

// The server keeps no resource log.
void Resource_Log() {}

File* Resource_LoadAsync(const char* name, int32_t* size) {
    Resource* r = nullptr;
    // Registered names do no I/O: the one shared handle is filled in as already complete. A second
    // request before Resource_FinishAsyncRead stops the program.
    if (!Resource_IsLoadedInternal(name, &r)) return File_LoadAsync(name, size);
    File* handle = &Resource_t.tDirectLoad;
    if (handle->isAsync) LDebug_Fatal("Too many simultaneous async resources.");
    handle->isAsync = 1;
    handle->isAsyncReadComplete = 1;
    handle->nAsyncBytesRead = r->nSize;
    handle->pBuffer = r->ptData;
    CopyCut(handle->zFilename, name, FILE_MAX_PATH - 1);
    r->isLoaded = 1;
    if (size) *size = r->nSize;
    return handle;
}

int32_t Resource_IsAsyncReadComplete(File* file) {
    // Which path runs is decided by whether the handle is the shared one.
    if (file == &Resource_t.tDirectLoad) return 1;
    return File_IsAsyncReadComplete(file);
}

int32_t Resource_GetAsyncBytesRead(File* file) {
    if (file == &Resource_t.tDirectLoad) return file->nAsyncBytesRead;
    return File_GetAsyncBytesRead(file);
}

void* Resource_FinishAsyncRead(File* file) {
    if (file == &Resource_t.tDirectLoad) {
        // Clearing isAsync makes the shared handle free again. The registered data is returned
        // without parsing.
        file->isAsync = 0;
        return file->pBuffer;
    }
    // Waits by polling, then parses like Resource_Load before the handle is deleted.
    while (!File_IsAsyncReadComplete(file)) {
    }
    void* buffer = file->pBuffer;
    int32_t size = File_GetAsyncBytesRead(file);
    char path[FILE_MAX_PATH];
    // The substituted name is copied before parsing expands paths again.
    CopyCut(path, File_GetLastSubstitutedFilename(), FILE_MAX_PATH - 1);
    Resource_ParseFile(path, buffer, size);
    File_Delete(file);
    return buffer;
}
