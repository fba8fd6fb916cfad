/*
 * Dispatches file work to device records, each a set of callbacks chosen by the device name that
 * starts a path. Alias prefixes expand into one or more ';'-separated alternative paths. A path
 * call resolves each alternative in turn: it expands it, picks the device, is fatal on an unknown
 * or absent device, and checks the part after the device name. It stops at the first success, or,
 * for removing and listing, tries them all. Loaded buffers are tracked in a list of records until
 * File_Flush releases them. File_Open zeroes the state, starts device ids at 1 and installs
 * "LOCAL:" as the default.
 */
#include "foundation/file.h"

#include <cctype>
#include <cstring>

#include "foundation/app.h"
#include "foundation/ldebug.h"
#include "foundation/memory.h"
#include "foundation/pc_devstd.h"

namespace {

// Callbacks may be null; calls through a null callback answer 0 or do nothing, except File_Load,
// which then reads the file itself.
struct FileDevice {
    FileDevNewDeviceFn pfNewDevice;
    FileDevDeleteDeviceFn pfDeleteDevice;
    FileDevNewFn pfNew;
    FileDevDeleteFn pfDelete;
    FileDevReadFn pfRead;
    FileDevWriteFn pfWrite;
    FileDevSeekFn pfSeek;
    FileDevQueryFn pfGetPos;
    FileDevQueryFn pfGetSize;
    FileDevQueryFn pfisEOF;
    FileDevGetLineFn pfGetLine;
    FileDevQueryFn pfGetStatus;
    FileDevQueryFn pfGetError;
    FileDevSyncFn pfSync;
    FileDevLoadFn pfLoad;
    FileDevDirListFn pfDirList;
    FileDevGetFileTimeFn pfGetFileTime;
    FileDevUpdateAsyncStatusFn pfUpdateAsyncStatus;
    FileDevAsyncLoadFn pfAsyncLoad;
    FileDevRemoveFn pfRemove;
    FileDevRenameFn pfRename;
    FileDevFlushFn pfFlush;
    FileDevPrintfFn pfprintf;
    int32_t nID;
    int32_t isPresent;
    char zPath[FILE_DEVICE_PATH_SIZE];
    char zName[FILE_DEVICE_NAME_SIZE];
};

struct FileAlias {
    char zPrefix[FILE_ALIAS_PREFIX_SIZE];
    char zPath[FILE_MAX_PATH];
    int32_t nDeviceID;
};

struct FileState {
    // Indexed directly by id; entry 0 is never used, as ids run from 1.
    FileDevice atDevice[FILE_MAX_DEVICES + 1];
    FileAlias atAlias[FILE_MAX_ALIASES];
    int32_t nAliases;
    int32_t nDefaultDeviceID;
    int32_t nNextDeviceID;
    // Record File_LoadAsync hands out when the device has no async loader; one can be in use at a
    // time.
    File tDirectLoad;
    // The last expansion Substitute made, returned by File_GetLastSubstitutedFilename.
    char zLastSubstituted[FILE_MAX_PATH];
    List tLoadList;
    // Sum of the counts of successful reads since the last File_ClearBytesRead.
    int32_t nBytesRead;
};

FileState File_t;

inline bool IsValidID(int32_t id) { return id >= 1 && id <= FILE_MAX_DEVICES; }

FileDevice* DeviceOf(int32_t id) { return IsValidID(id) ? &File_t.atDevice[id] : nullptr; }

FileDevice* DeviceOfFile(const File* file) { return file ? DeviceOf(file->nDeviceID) : nullptr; }

// Copies at most size - 1 bytes of src[0, n) and terminates.
void CopyCut(char* out, int32_t size, const char* src, size_t n) {
    // memmove lets out and src overlap; with size 8 and n 20, 7 characters are copied.
    if (!out || size <= 0) return;
    if (n > static_cast<size_t>(size - 1)) n = static_cast<size_t>(size - 1);
    std::memmove(out, src, n);
    out[n] = 0;
}

// The first alias in table order whose prefix starts the path; File_RemoveAlias reorders the
// table, so among overlapping prefixes the winner can change.
const FileAlias* FindAlias(const char* path) {
    for (int32_t i = 0; i < File_t.nAliases; ++i) {
        const FileAlias& a = File_t.atAlias[i];
        if (std::strncmp(path, a.zPrefix, std::strlen(a.zPrefix)) == 0) return &a;
    }
    return nullptr;
}

// Alias expansion; *fits is false (and output empty) when the result would
// exceed FILE_MAX_PATH - 1 characters.
int32_t Substitute(char* output, const char* path, int32_t n, int32_t upper, bool* fits) {
    // Picks alternative n of the alias path. With "DATA:" mapped to "A:/x/;B:/y/", "DATA:f.txt"
    // gives "A:/x/f.txt" and next 1 for n 0, then "B:/y/f.txt" and next 0 for n 1. Without an
    // alias the path is copied and next is 0.
    const char* alt = "";
    size_t altLen = 0;
    const char* rest = path;
    int32_t next = 0;
    if (const FileAlias* alias = FindAlias(path)) {
        const char* p = alias->zPath;
        for (int32_t i = 0; i < n; ++i) {
            const char* semi = std::strchr(p, ';');
            // An n past the last alternative is fatal; the next values returned keep the callers'
            // loops in range.
            if (!semi) LDebug_Fatal("Error in alias path: %s", alias->zPath);
            p = semi + 1;
        }
        const char* semi = std::strchr(p, ';');
        alt = p;
        altLen = semi ? static_cast<size_t>(semi - p) : std::strlen(p);
        next = semi ? n + 1 : 0;
        rest = path + std::strlen(alias->zPrefix);
    }
    const size_t restLen = std::strlen(rest);
    *fits = altLen + restLen <= static_cast<size_t>(FILE_MAX_PATH - 1);
    size_t o = 0;
    if (*fits) {
        auto put = [&](char c) {
            // Backslashes become '/', and upper capitalizes letters, in both the alternative and
            // the rest of the path.
            if (c == '\\') c = '/';
            if (upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            output[o++] = c;
        };
        for (size_t i = 0; i < altLen; ++i) put(alt[i]);
        for (size_t i = 0; i < restLen; ++i) put(rest[i]);
    }
    output[o] = 0;
    // When the expansion did not fit, the empty output is what gets recorded.
    std::memmove(File_t.zLastSubstituted, output, o + 1);
    return next;
}

enum class NameIn { Given, Expanded };  // which path a fatal message names

// Device of an expanded path, with the layer's fatal checks.
int32_t CheckedDeviceID(const char* expanded, const char* given, bool needPresent) {
    // File_GetDeviceID falls back to the default device, so only a missing default makes the id
    // invalid here.
    const int32_t id = File_GetDeviceID(expanded);
    if (!IsValidID(id)) LDebug_Fatal("Illegal device name in path: \"%s\".", given);
    if (needPresent && !File_t.atDevice[id].isPresent)
        LDebug_Fatal("Device not present: %s", File_t.atDevice[id].zName);
    return id;
}

// One alternative of a path, expanded and checked. rel is null when the
// alternative names nothing the device may be given.
struct Alternative {
    char zExpanded[FILE_MAX_PATH];
    int32_t nDeviceID;
    const char* zRel;
    int32_t nNext;
};

void ResolveAlternative(Alternative* alt, const char* path, int32_t n, NameIn fatalName, bool needPresent) {
    bool fits = false;
    alt->nNext = Substitute(alt->zExpanded, path, n, 0, &fits);
    alt->nDeviceID =
        CheckedDeviceID(alt->zExpanded, fatalName == NameIn::Given ? path : alt->zExpanded, needPresent);
    alt->zRel = nullptr;
    if (!fits) return;
    const char* rel = File_GetRealFilename(alt->zExpanded);
    // Absolute paths and ".." components leave zRel null, so no device callback receives them.
    if (File_IsSafeRelativePath(rel)) alt->zRel = rel;
}

void CopyName(char* dst, const char* src) {
    CopyCut(dst, FILE_MAX_PATH, src, std::strlen(src));
}

}  // namespace

// ---------------------------------------------------------------------------
// Module

void File_Open() {
    // Zeroing clears devices, aliases, the direct-load record and the byte counter.
    std::memset(&File_t, 0, sizeof(File_t));
    File_t.nNextDeviceID = 1;
    List_Init(&File_t.tLoadList);
    File_RegisterDevices();
}

void File_Close() {
    // The buffers stay with their owners; only the records go.
    while (Node* n = List_RemHead(&File_t.tLoadList)) Mem_DeAllocFn(n);
    File_RemoveDevices();
    File_CleanAlias();
}

// ---------------------------------------------------------------------------
// Devices

int32_t File_NewDevice(const char* name, FileNewDeviceFn create) {
    // create returns the device id; an id outside 1 to FILE_MAX_DEVICES counts as failure and
    // gives 0. The first device created becomes the default.
    if (!create) return 0;
    const int32_t id = create(name);
    if (!IsValidID(id)) return 0;
    File_t.atDevice[id].isPresent = 1;
    if (File_t.nDefaultDeviceID == 0) File_t.nDefaultDeviceID = id;
    return id;
}

void File_DeleteDevice(int32_t id) {
    FileDevice* dev = DeviceOf(id);
    if (!dev || !dev->isPresent) return;
    if (dev->pfDeleteDevice) dev->pfDeleteDevice(id);
    // Zeroing removes the name and callbacks, so paths stop matching this device; its id is not
    // handed out again until File_Open, as nNextDeviceID only grows.
    std::memset(dev, 0, sizeof(*dev));
    if (File_t.nDefaultDeviceID == id) File_t.nDefaultDeviceID = 0;
}

int32_t File_AllocDeviceID() {
    // Only four devices fit the table.
    if (!IsValidID(File_t.nNextDeviceID)) return 0;
    // Ids are handed out once, in order, and after the table is used up every call returns 0.
    const int32_t id = File_t.nNextDeviceID++;
    File_t.atDevice[id].nID = id;
    return id;
}

void File_DeAllocDeviceID(int32_t id) {
    // Only the id field is cleared; name, callbacks and presence stay.
    if (FileDevice* dev = DeviceOf(id)) dev->nID = 0;
}

// If creating "LOCAL:" fails the default becomes 0, and every path without a known device name is
// then fatal in the calls that check devices.
void File_RegisterDevices() { File_SetDefaultDeviceID(File_NewDevice("LOCAL:", devSTD_NewDevice)); }

void File_RemoveDevices() {
    for (int32_t id = 1; id <= FILE_MAX_DEVICES; ++id) File_DeleteDevice(id);
}

void File_SetDefaultDeviceID(int32_t id) { File_t.nDefaultDeviceID = id; }
int32_t File_GetDefaultDeviceID() { return File_t.nDefaultDeviceID; }

int32_t File_IsValidDevicename(int32_t* id, const char* path) {
    if (!path) return 0;
    for (int32_t i = 1; i <= FILE_MAX_DEVICES; ++i) {
        const FileDevice& dev = File_t.atDevice[i];
        const size_t len = std::strlen(dev.zName);
        // Present devices match by name prefix in id order; a device without a name never matches.
        // id may be null when only the answer is wanted.
        if (dev.isPresent && len && std::strncmp(path, dev.zName, len) == 0) {
            if (id) *id = i;
            return 1;
        }
    }
    return 0;
}

int32_t File_GetDeviceID(const char* path) {
    int32_t id = 0;
    return File_IsValidDevicename(&id, path) ? id : File_t.nDefaultDeviceID;
}

const char* File_GetDeviceName(int32_t id) {
    const FileDevice* dev = DeviceOf(id);
    return dev ? dev->zName : "";
}

void File_SetDevicePath(int32_t id, const char* path) {
    if (FileDevice* dev = DeviceOf(id)) CopyCut(dev->zPath, sizeof(dev->zPath), path, std::strlen(path));
}

void File_SetDeviceName(int32_t id, const char* name) {
    if (FileDevice* dev = DeviceOf(id)) CopyCut(dev->zName, sizeof(dev->zName), name, std::strlen(name));
}

#define FILE_DEVICE_SETTER(Setter, Type, field) \
    void Setter(int32_t id, Type fn) {          \
        if (FileDevice* dev = DeviceOf(id)) dev->field = fn; \
    }

FILE_DEVICE_SETTER(File_SetDeviceNewDeviceCallback, FileDevNewDeviceFn, pfNewDevice)
FILE_DEVICE_SETTER(File_SetDeviceDeleteDeviceCallback, FileDevDeleteDeviceFn, pfDeleteDevice)
FILE_DEVICE_SETTER(File_SetDeviceNewCallback, FileDevNewFn, pfNew)
FILE_DEVICE_SETTER(File_SetDeviceDeleteCallback, FileDevDeleteFn, pfDelete)
FILE_DEVICE_SETTER(File_SetDeviceReadCallback, FileDevReadFn, pfRead)
FILE_DEVICE_SETTER(File_SetDeviceWriteCallback, FileDevWriteFn, pfWrite)
FILE_DEVICE_SETTER(File_SetDeviceSeekCallback, FileDevSeekFn, pfSeek)
FILE_DEVICE_SETTER(File_SetDeviceGetPosCallback, FileDevQueryFn, pfGetPos)
FILE_DEVICE_SETTER(File_SetDeviceGetSizeCallback, FileDevQueryFn, pfGetSize)
FILE_DEVICE_SETTER(File_SetDeviceisEOFCallback, FileDevQueryFn, pfisEOF)
FILE_DEVICE_SETTER(File_SetDeviceGetLineCallback, FileDevGetLineFn, pfGetLine)
FILE_DEVICE_SETTER(File_SetDeviceGetStatusCallback, FileDevQueryFn, pfGetStatus)
FILE_DEVICE_SETTER(File_SetDeviceGetErrorCallback, FileDevQueryFn, pfGetError)
FILE_DEVICE_SETTER(File_SetDeviceSyncCallback, FileDevSyncFn, pfSync)
FILE_DEVICE_SETTER(File_SetDeviceLoadCallback, FileDevLoadFn, pfLoad)
FILE_DEVICE_SETTER(File_SetDeviceDirListCallback, FileDevDirListFn, pfDirList)
FILE_DEVICE_SETTER(File_SetDeviceGetFileTimeCallback, FileDevGetFileTimeFn, pfGetFileTime)
FILE_DEVICE_SETTER(File_SetDeviceUpdateAsyncStatusCallback, FileDevUpdateAsyncStatusFn, pfUpdateAsyncStatus)
FILE_DEVICE_SETTER(File_SetDeviceAsyncLoadCallback, FileDevAsyncLoadFn, pfAsyncLoad)
FILE_DEVICE_SETTER(File_SetDeviceRemoveCallback, FileDevRemoveFn, pfRemove)
FILE_DEVICE_SETTER(File_SetDeviceRenameCallback, FileDevRenameFn, pfRename)
FILE_DEVICE_SETTER(File_SetDeviceFlushCallback, FileDevFlushFn, pfFlush)
FILE_DEVICE_SETTER(File_SetDevicePrintfCallback, FileDevPrintfFn, pfprintf)

#undef FILE_DEVICE_SETTER

// ---------------------------------------------------------------------------
// Aliases

int32_t File_RegisterAlias(const char* prefix, const char* path) {
    if (!prefix || !*prefix || !path) return 0;
    // Registering a prefix again replaces its earlier path.
    File_RemoveAlias(prefix);
    if (std::strlen(prefix) >= static_cast<size_t>(FILE_ALIAS_PREFIX_SIZE) ||
        std::strlen(path) >= static_cast<size_t>(FILE_MAX_PATH)) {
        // Cutting would silently point the alias somewhere else.
        LDebug_Warning("Alias %.15s not registered: name or path too long.", prefix);
        return 0;
    }
    // A full table is fatal, unlike an overlong name or path.
    if (File_t.nAliases >= FILE_MAX_ALIASES) LDebug_Fatal("Failed to register alias: %s", prefix);
    FileAlias& a = File_t.atAlias[File_t.nAliases++];
    std::strcpy(a.zPrefix, prefix);
    std::strcpy(a.zPath, path);
    // Taken from the start of the whole path text, which is its first alternative.
    a.nDeviceID = File_GetDeviceID(path);
    return 1;
}

void File_RemoveAlias(const char* prefix) {
    if (!prefix) return;
    for (int32_t i = 0; i < File_t.nAliases; ++i) {
        if (std::strcmp(File_t.atAlias[i].zPrefix, prefix) != 0) continue;
        const int32_t last = File_t.nAliases - 1;
        // The last alias fills the gap, so the table order is not kept.
        if (i != last) File_t.atAlias[i] = File_t.atAlias[last];
        std::memset(&File_t.atAlias[last], 0, sizeof(FileAlias));
        File_t.nAliases = last;
        return;
    }
}

void File_CleanAlias() {
    std::memset(File_t.atAlias, 0, sizeof(File_t.atAlias));
    File_t.nAliases = 0;
}

int32_t File_SubstituteAlias(char* output, const char* path, int32_t n, int32_t upper) {
    bool fits = false;
    // A null path expands as the empty string; the answer is the next alternative index, 0 after
    // the last.
    return Substitute(output, path ? path : "", n, upper, &fits);
}

const char* File_GetLastSubstitutedFilename() { return File_t.zLastSubstituted; }

// ---------------------------------------------------------------------------
// Open files

int32_t File_GetCreationMode(const char* access) {
    struct Mode {
        const char* zAccess;
        int32_t nCode;
    };
    // Only these exact strings are known; "rb" or "a" give FILE_ACCESS_NONE, which is still passed
    // to the device.
    static constexpr Mode kModes[] = {
        {"r", FILE_ACCESS_READ}, {"w", FILE_ACCESS_WRITE}, {"w+", FILE_ACCESS_READWRITE}, {"r+", FILE_ACCESS_READWRITE}};
    if (!access) return FILE_ACCESS_NONE;
    for (const Mode& m : kModes)
        if (std::strcmp(access, m.zAccess) == 0) return m.nCode;
    return FILE_ACCESS_NONE;
}

File* File_New(const char* path, const char* access) {
    if (!path) return nullptr;
    const int32_t code = File_GetCreationMode(access);
    Alternative alt;
    int32_t n = 0;
    do {
        // An absent device is fatal here, and the message names the path as given.
        ResolveAlternative(&alt, path, n, NameIn::Given, true);
        const FileDevice& dev = File_t.atDevice[alt.nDeviceID];
        // An empty name after the device, or a device without an opener, skips to the next
        // alternative.
        if (alt.zRel && *alt.zRel && dev.pfNew) {
            if (File* file = dev.pfNew(alt.nDeviceID, alt.zRel, code)) {
                file->nDeviceID = alt.nDeviceID;
                // The file keeps the path as given, not the expansion that opened it.
                CopyName(file->zFilename, path);
                return file;
            }
        }
        n = alt.nNext;
    } while (n);
    return nullptr;
}

void File_Delete(File* file) {
    if (!file) return;
    // The direct-load record is not freed; clearing isAsync lets File_LoadAsync use it again, and
    // its buffer stays registered for File_Flush.
    if (file == &File_t.tDirectLoad) {
        file->isAsync = 0;
        return;
    }
    const FileDevice* dev = DeviceOfFile(file);
    if (dev && dev->pfDelete) dev->pfDelete(file->nDeviceID, file);
}

int32_t File_Read(File* file, void* buffer, int32_t count) {
    const FileDevice* dev = DeviceOfFile(file);
    if (!dev || !dev->pfRead || !buffer || count < 0) return 0;
    const int32_t ok = dev->pfRead(file->nDeviceID, file, buffer, count);
    // Adds the requested count whenever the device reports success.
    if (ok) File_t.nBytesRead += count;
    return ok;
}

int32_t File_Write(File* file, const void* buffer, int32_t count) {
    const FileDevice* dev = DeviceOfFile(file);
    if (!dev || !dev->pfWrite || !buffer || count < 0) return 0;
    return dev->pfWrite(file->nDeviceID, file, buffer, count);
}

int32_t File_Seek(File* file, int32_t offset, int32_t origin) {
    const FileDevice* dev = DeviceOfFile(file);
    return dev && dev->pfSeek ? dev->pfSeek(file->nDeviceID, file, offset, origin) : 0;
}

// Queries answer 0 without a device or callback, so 0 alone cannot tell a missing callback from a
// real 0.
#define FILE_QUERY(Name, field)                                                  \
    int32_t Name(File* file) {                                                   \
        const FileDevice* dev = DeviceOfFile(file);                              \
        return dev && dev->field ? dev->field(file->nDeviceID, file) : 0;        \
    }

FILE_QUERY(File_GetPos, pfGetPos)
FILE_QUERY(File_GetSize, pfGetSize)
FILE_QUERY(File_IsEOF, pfisEOF)
FILE_QUERY(File_GetStatus, pfGetStatus)
FILE_QUERY(File_GetError, pfGetError)

#undef FILE_QUERY

int32_t File_GetLine(File* file, char* buffer, int32_t size) {
    const FileDevice* dev = DeviceOfFile(file);
    return dev && dev->pfGetLine && buffer && size > 0 ? dev->pfGetLine(file->nDeviceID, file, buffer, size) : 0;
}

int32_t File_Sync(File* file, int32_t mode) {
    const FileDevice* dev = DeviceOfFile(file);
    return dev && dev->pfSync ? dev->pfSync(file->nDeviceID, file, mode) : 0;
}

int32_t File_WaitIO(File* file) { return File_Sync(file, FILE_SYNC_WAIT); }

int32_t File_vprintf(File* file, const char* format, va_list args) {
    const FileDevice* dev = DeviceOfFile(file);
    if (!dev || !dev->pfprintf || !format) return 0;
    return dev->pfprintf(file->nDeviceID, file, format, args);
}

int32_t File_printf(File* file, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int32_t n = File_vprintf(file, format, args);
    va_end(args);
    return n;
}

// ---------------------------------------------------------------------------
// Loading

FileLoadInfo* File_NewLoadInfo(const char* name, int32_t deviceId) {
    if (!name) name = "";
    const size_t len = std::strlen(name);
    // One allocation holds the record and, right behind it, the copied name, so
    // File_DeleteLoadInfo frees both together.
    auto* info = static_cast<FileLoadInfo*>(Mem_AllocFn(sizeof(FileLoadInfo) + len + 1, MEM_DEFAULT_ALIGNMENT));
    char* text = reinterpret_cast<char*>(info + 1);
    std::memcpy(text, name, len + 1);
    info->zName = text;
    info->nDeviceID = deviceId;
    info->nSize = 0;
    info->pBuffer = nullptr;
    List_AddTail(&File_t.tLoadList, &info->tNode);
    return info;
}

FileLoadInfo* File_GetLoadInfo(const void* buffer) {
    for (Node* n = List_First(&File_t.tLoadList); n; n = Node_Next(n)) {
        auto* info = reinterpret_cast<FileLoadInfo*>(n);
        if (info->pBuffer == buffer) return info;
    }
    return nullptr;
}

void File_DeleteLoadInfo(FileLoadInfo* info) {
    if (!info) return;
    Node_Remove(&info->tNode);
    Mem_DeAllocFn(info);
}

void* File_Load(const char* path, int32_t* size) {
    File* file = File_New(path, "r");
    if (!file) return nullptr;
    const int32_t id = file->nDeviceID;
    const FileDevice& dev = File_t.atDevice[id];

    if (dev.pfLoad) {
        // The record exists before the device loader runs and is handed to it; a failed load
        // removes it again.
        FileLoadInfo* info = File_NewLoadInfo(path, id);
        int32_t n = 0;
        void* buffer = dev.pfLoad(id, file, &n, info);
        // The file is closed as soon as the loader returns; the buffer lives on under the record.
        File_Delete(file);
        if (!buffer) {
            File_DeleteLoadInfo(info);
            return nullptr;
        }
        info->pBuffer = buffer;
        info->nSize = n;
        if (size) *size = n;
        return buffer;
    }

    const int32_t n = File_GetSize(file);
    if (n < 0) {
        File_Delete(file);
        return nullptr;
    }
    // One extra byte holds a terminator: a 10-byte file gets an 11-byte buffer with buffer[10] set
    // to 0.
    auto* buffer = static_cast<char*>(Mem_AllocFn(static_cast<size_t>(n) + 1, MEM_DEFAULT_ALIGNMENT));
    FileLoadInfo* info = File_NewLoadInfo(path, id);
    info->pBuffer = buffer;
    info->nSize = n;
    // An empty file is a valid, empty buffer: there is nothing to read.
    if (n > 0) {
        int32_t tries = 0;
        // A failed read rewinds and tries again; the tenth failure in a row is fatal.
        while (!File_Read(file, buffer, n)) {
            if (++tries == 10) LDebug_Fatal("Error while reading from file %s", path);
            File_Seek(file, 0, FILE_SEEK_SET);
        }
    }
    buffer[n] = 0;
    File_Sync(file, FILE_SYNC_WAIT);
    // An error after waiting for the device drops the buffer and its record and answers null with
    // size 0.
    if (File_GetError(file)) {
        File_DeleteLoadInfo(info);
        Mem_DeAllocFn(buffer);
        File_Delete(file);
        if (size) *size = 0;
        return nullptr;
    }
    if (size) *size = n;
    File_Delete(file);
    return buffer;
}

File* File_LoadAsync(const char* path, int32_t* size) {
    File* file = File_New(path, "r");
    if (!file) return nullptr;
    const int32_t id = file->nDeviceID;
    const FileDevice& dev = File_t.atDevice[id];
    if (dev.pfAsyncLoad) {
        // The device loader gets the open file, the caller's size pointer and a fresh record; the
        // file is returned for polling.
        file->isAsync = 1;
        FileLoadInfo* info = File_NewLoadInfo(path, id);
        dev.pfAsyncLoad(id, file, size, info);
        return file;
    }
    File_Delete(file);
    File& direct = File_t.tDirectLoad;
    // A second direct load is fatal until File_Delete has released the first.
    if (direct.isAsync) LDebug_Fatal("Cannot load more than one file at a time asynchronously.");
    int32_t n = 0;
    void* buffer = File_Load(path, &n);
    if (!buffer) return nullptr;
    // The load has already finished, so the record reports completion and the full byte count at
    // once.
    direct.nDeviceID = FILE_DIRECT_LOAD_DEVICE;
    direct.isAsyncReadComplete = 1;
    direct.isAsync = 1;
    direct.nAsyncBytesRead = n;
    direct.pBuffer = buffer;
    CopyName(direct.zFilename, path);
    if (size) *size = n;
    return &direct;
}

namespace {
void UpdateAsyncStatus(File* file) {
    const FileDevice* dev = DeviceOfFile(file);
    if (dev && dev->pfUpdateAsyncStatus) dev->pfUpdateAsyncStatus(file->nDeviceID, file);
}
}  // namespace

int32_t File_GetAsyncBytesRead(File* file) {
    if (!file) return 0;
    // The device is polled first so that it can update the counters before they are read.
    UpdateAsyncStatus(file);
    return file->nAsyncBytesRead;
}

int32_t File_IsAsyncReadComplete(File* file) {
    if (!file) return 0;
    UpdateAsyncStatus(file);
    return file->isAsyncReadComplete;
}

void File_Flush(void* buffer) {
    if (!buffer) return;
    FileLoadInfo* info = File_GetLoadInfo(buffer);
    // Only buffers with a load record can be flushed; an unknown address is fatal.
    if (!info) LDebug_Fatal("No files loaded at address: %p", buffer);
    const FileDevice* dev = DeviceOf(info->nDeviceID);
    // A device flush callback gets the record in place of Mem_DeAllocFn; the record itself is
    // always removed afterwards.
    if (dev && dev->pfFlush)
        dev->pfFlush(info->nDeviceID, info);
    else
        Mem_DeAllocFn(buffer);
    File_DeleteLoadInfo(info);
}

int32_t File_EnumerateLoadedFiles(FileEnumerateFn fn, void* user) {
    int32_t count = 0;
    // Every record is counted, even with fn null.
    for (Node* n = List_First(&File_t.tLoadList); n;) {
        Node* next = Node_Next(n);  // the callback may flush this one
        if (fn) fn(reinterpret_cast<FileLoadInfo*>(n), user);
        ++count;
        n = next;
    }
    return count;
}

// ---------------------------------------------------------------------------
// Path operations

int32_t File_Remove(const char* path) {
    if (!path) return 0;
    int32_t removed = 0;
    Alternative alt;
    int32_t n = 0;
    do {
        ResolveAlternative(&alt, path, n, NameIn::Expanded, true);
        const FileDevice& dev = File_t.atDevice[alt.nDeviceID];
        // Every alternative is tried, so one call can remove a file in several places; a device
        // answer of 0 counts as removed.
        if (alt.zRel && *alt.zRel && dev.pfRemove && dev.pfRemove(alt.nDeviceID, alt.zRel) == 0) ++removed;
        n = alt.nNext;
    } while (n);
    return removed;
}

int32_t File_Rename(const char* from, const char* to) {
    // 0 means renamed and -1 means no pairing of alternatives worked, matching the device's
    // answers.
    if (!from || !to) return -1;
    Alternative src;
    Alternative dst;
    int32_t n = 0;
    do {
        // Each source alternative is paired with each destination alternative on the same device;
        // the first rename the device accepts ends the search with 0.
        ResolveAlternative(&src, from, n, NameIn::Expanded, true);
        const FileDevice& dev = File_t.atDevice[src.nDeviceID];
        if (src.zRel && *src.zRel && dev.pfRename) {
            int32_t m = 0;
            do {
                ResolveAlternative(&dst, to, m, NameIn::Expanded, true);
                if (dst.nDeviceID == src.nDeviceID && dst.zRel && *dst.zRel &&
                    dev.pfRename(src.nDeviceID, src.zRel, dst.zRel) == 0)
                    return 0;
                m = dst.nNext;
            } while (m);
        }
        n = src.nNext;
    } while (n);
    return -1;
}

int32_t File_GetFileTime(FileTime* time, const char* path) {
    if (time) *time = 0;
    if (!path) return -1;
    FileTime t = 0;
    Alternative alt;
    int32_t n = 0;
    do {
        // The device need not be present, but an invalid id is still fatal; a deleted device has
        // no callback and is passed over.
        ResolveAlternative(&alt, path, n, NameIn::Expanded, false);
        const FileDevice& dev = File_t.atDevice[alt.nDeviceID];
        if (alt.zRel && *alt.zRel && dev.pfGetFileTime && dev.pfGetFileTime(alt.nDeviceID, &t, alt.zRel) == 0) {
            if (time) *time = t;
            return 0;
        }
        n = alt.nNext;
    } while (n);
    return -1;
}

int32_t File_CompareFileTime(FileTime first, FileTime second) {
    if (first < second) return -1;
    return first > second ? 1 : 0;
}

int32_t File_Exists(const char* path) {
    // A file exists when some alternative opens for reading.
    File* file = File_New(path, "r");
    if (!file) return 0;
    File_Delete(file);
    return 1;
}

int32_t File_IsFilenameValid(const char* path) {
    if (!path) return 0;
    char expanded[FILE_MAX_PATH];
    int32_t n = 0;
    do {
        bool fits = false;
        // Calls Substitute directly, so no device check is fatal: 1 when any alternative fits and
        // starts with a present device's name.
        const int32_t next = Substitute(expanded, path, n, 0, &fits);
        if (fits && File_IsValidDevicename(nullptr, expanded)) return 1;
        n = next;
    } while (n);
    return 0;
}

int32_t File_DirList(const char* path, FileDirListFn fn, void* user) {
    if (!path) return 0;
    int32_t total = 0;
    Alternative alt;
    int32_t n = 0;
    do {
        // Long scans keep connected clients serviced.
        App_RunNetworkInterruptWhileLoading("File_DirList...");
        ResolveAlternative(&alt, path, n, NameIn::Given, true);
        const FileDevice& dev = File_t.atDevice[alt.nDeviceID];
        // An empty name after the device is allowed here, so a device's top level can be listed;
        // counts from all alternatives are added up.
        if (alt.zRel && dev.pfDirList) total += dev.pfDirList(alt.nDeviceID, alt.zRel, fn, user);
        n = alt.nNext;
    } while (n);
    return total;
}

int32_t File_IsSafeRelativePath(const char* path) {
    if (!path) return 0;
    // "/etc" and "a/../b" give 0, while "a/..b", "a/b" and the empty path give 1.
    if (path[0] == '/' || path[0] == '\\') return 0;
    const char* p = path;
    while (true) {
        const char* start = p;
        while (*p && *p != '/' && *p != '\\') ++p;
        if (p - start == 2 && start[0] == '.' && start[1] == '.') return 0;
        // A path of FILE_MAX_PATH characters or more is refused, checked at each separator and at
        // the end.
        if (p - path >= FILE_MAX_PATH) return 0;
        if (!*p) return 1;
        ++p;
    }
}

// ---------------------------------------------------------------------------
// Name helpers

namespace {
// Last "/" or "\" (and ":" when asked) of a name, or null.
const char* LastSeparator(const char* name, bool colon) {
    const char* last = nullptr;
    for (const char* p = name; *p; ++p)
        if (*p == '/' || *p == '\\' || (colon && *p == ':')) last = p;
    return last;
}

const char* CopyTail(char* output, int32_t size, const char* tail) {
    // Without an output buffer the tail is returned in place inside the given text.
    if (!output) return tail;
    CopyCut(output, size, tail, std::strlen(tail));
    return output;
}
}  // namespace

const char* File_RemoveDeviceNameFromPath(char* output, int32_t size, const char* path) {
    if (!path) path = "";
    return CopyTail(output, size, File_GetRealFilename(path));
}

const char* File_GetRealFilename(const char* path) {
    if (!path) return "";
    if (!File_IsValidDevicename(nullptr, path)) return path;
    // The text after the first ':'; a path that starts with no device name comes back unchanged.
    return std::strchr(path, ':') + 1;
}

const char* File_GetFilenameExtension(char* output, int32_t size, const char* name) {
    if (!name) name = "";
    const char* dot = std::strrchr(name, '.');
    // The extension keeps its dot: "b.tar.gz" gives ".gz", and a name with no dot or only a
    // leading one, such as ".cfg", comes back whole.
    return CopyTail(output, size, dot && dot != name ? dot : name);
}

char* File_GetFilenamePath(char* output, int32_t size, const char* path) {
    if (!output || size <= 0) return output;
    if (!path) path = "";
    const char* sep = LastSeparator(path, false);
    // The path up to the last separator, without it: "a/b/c.txt" gives "a/b", and a name with no
    // separator gives "".
    CopyCut(output, size, path, sep ? static_cast<size_t>(sep - path) : 0);
    return output;
}

char* File_GetFilenameNoExtension(char* output, int32_t size, const char* name) {
    if (!output || size <= 0) return output;
    if (!name) name = "";
    const char* dot = std::strrchr(name, '.');
    // Cut at the last dot: "a/b.txt" gives "a/b"; without a dot the whole name is kept.
    CopyCut(output, size, name, dot ? static_cast<size_t>(dot - name) : std::strlen(name));
    return output;
}

const char* File_GetFilenameNoPath(char* output, int32_t size, const char* path) {
    if (!path) path = "";
    // ':' also counts as a separator here, so "LOCAL:x.txt" gives "x.txt".
    const char* sep = LastSeparator(path, true);
    return CopyTail(output, size, sep ? sep + 1 : path);
}

int32_t File_GetBytesRead() { return File_t.nBytesRead; }
void File_ClearBytesRead() { File_t.nBytesRead = 0; }
