// Named resources: blocks of bytes loaded from resource packs, from plain files
// loaded whole, or published from the program's memory. Names follow the file
// layer's rules (devices, aliases, ";" alternatives) but are compared without
// regard to letter case.
#pragma once
#include <cstdint>

#include "foundation/file.h"
#include "foundation/node.h"

constexpr int32_t RESOURCE_NAME_SIZE = 512;
constexpr uint32_t RESOURCE_HASH_BUCKETS = 10000;
// Names are looked up cut to this many characters.
constexpr int32_t RESOURCE_MAX_LOOKUP_NAME = 259;
// Legacy packs: entry names of at most this many bytes.
constexpr int32_t RESOURCE_MAX_LEGACY_NAME = 511;

// Kinds of resource.
constexpr int32_t RESOURCE_TYPE_PACK = 0;
constexpr int32_t RESOURCE_TYPE_MEMBER = 1;
constexpr int32_t RESOURCE_TYPE_FILE = 2;
constexpr int32_t RESOURCE_TYPE_ROM = 3;
constexpr int32_t RESOURCE_TYPE_PATH = 4;  // name list: member names separated by ";"

struct Resource;

// Through this link a pack lists its members.
struct ResourceMemberLink {
    Node tNode;
    Resource* ptResource;
};

struct Resource {
    Node tNode;  // registry list, registration order
    ResourceMemberLink tMember;
    List tMembers;  // a pack's members (nested packs' members too, on the outermost pack)
    uint32_t nHash;
    int32_t nType;
    int32_t nSize;  // 0 for packs and nested packs
    int32_t isLoaded;
    int32_t isValid;
    void* ptData;  // the record itself when registered without data
    char zName[RESOURCE_NAME_SIZE];
    const char* zSourceFilename;  // from a pack's debug information; null when absent
    FileTime nFileTime;
};

struct ResourceInfo {
    const char* zName;
    const char* zSourceFilename;
    int32_t nType;
    int32_t nSize;
    void* ptData;
    int32_t isLoaded;
};

using ResourceEnumerateFn = void (*)(ResourceInfo* info, void* user);

void Resource_Open();
void Resource_Close();
void Resource_Clean();

// Null when some alternative of the name is registered already.
Resource* Resource_Register(const char* name, const char* sourceFilename, void* data, int32_t size, int32_t type,
                            const FileTime* fileTime);
int32_t Resource_IsLoadedInternal(const char* name, Resource** resource);
int32_t Resource_IsLoaded(const char* name);
int32_t Resource_Exists(const char* name);
// The data of a registered resource, or the file loaded whole and registered
// (a pack registers its members). A file that cannot be loaded is fatal.
void* Resource_Load(const char* name, int32_t* size);
// Registers what a buffer from File_Load holds under `name`. Returns the
// buffer, or null when the name was already registered as a pack. A broken
// pack is fatal: "Error in resource file: '%s'".
void* Resource_ParseFile(const char* name, void* buffer, int32_t size);
// Registers the groups of a TVF pack that passed Resource_CheckPack.
int32_t Resource_ParseTVFResource(const char* fileName, Resource* pack, void* container, const FileTime* fileTime);

// Checks a file image the way Resource_ParseFile reads it. Null when it can be
// registered (a sound pack, or any other file, which becomes one raw
// resource); else what is wrong with the pack.
const char* Resource_CheckPack(const void* buffer, int32_t size);

void Resource_Unload(const char* name);
void Resource_Flush(void* data);
void Resource_Remove(Resource* resource);
Resource* Resource_NewROMResource(const char* name, int32_t size, const void* data);
void Resource_DeleteROMResource(const char* name);
const char* Resource_GetFilenameByPointer(const void* data);
const char* Resource_GetOriginalFilename(const char* name);
int32_t Resource_GetFileTime(FileTime* time, const char* name);
int32_t Resource_CompareFileTime(FileTime first, FileTime second);
int32_t Resource_DirList(const char* path, FileDirListFn fn, void* user);
void Resource_EnumerateLoadedResources(ResourceEnumerateFn fn, void* user);
uint32_t Resource_GetHashValue(const char* name);
void Resource_Log();

File* Resource_LoadAsync(const char* name, int32_t* size);
int32_t Resource_IsAsyncReadComplete(File* file);
int32_t Resource_GetAsyncBytesRead(File* file);
void* Resource_FinishAsyncRead(File* file);
