// Files on named devices. A path begins with a device name ("LOCAL:") or an
// alias ("SESSION:", "MISSION:", ...) followed by a relative path; aliases expand
// to device paths, possibly several ";"-separated alternatives tried in turn.
//
// Paths reach this layer from outside (configuration values, script arguments,
// command-line options), so the path handed to a device is always relative to
// the device's root: absolute paths, ".." components and over-long paths are
// refused (the operation fails as for a missing file). "\" is read as "/".
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "foundation/ldebug.h"
#include "foundation/node.h"

constexpr int32_t FILE_MAX_DEVICES = 4;          // ids 1 to 4; slot 0 unused
constexpr int32_t FILE_MAX_ALIASES = 32;
constexpr int32_t FILE_MAX_PATH = 260;           // path buffers, terminator included
constexpr int32_t FILE_DEVICE_NAME_SIZE = 16;    // "LOCAL:" and the terminator
constexpr int32_t FILE_DEVICE_PATH_SIZE = 32;
constexpr int32_t FILE_ALIAS_PREFIX_SIZE = 16;
constexpr int32_t FILE_DIRECT_LOAD_DEVICE = -1;  // device id of the direct-load handle

// Access codes.
constexpr int32_t FILE_ACCESS_NONE = 0;
constexpr int32_t FILE_ACCESS_READ = 1;
constexpr int32_t FILE_ACCESS_WRITE = 2;
constexpr int32_t FILE_ACCESS_READWRITE = 3;

// Seek origins.
constexpr int32_t FILE_SEEK_SET = 0;
constexpr int32_t FILE_SEEK_CUR = 1;
constexpr int32_t FILE_SEEK_END = 2;

// Sync modes.
constexpr int32_t FILE_SYNC_WAIT = 0;
constexpr int32_t FILE_SYNC_FLUSH = 2;

using FileTime = int64_t;  // modification time in seconds

// Open-file handle; every device's own file record begins with it.
struct File {
    int32_t nDeviceID;
    int32_t isAsyncReadComplete;
    int32_t isAsync;              // direct-load handle: in use
    int32_t nAsyncBytesRead;
    void* pBuffer;
    char zFilename[FILE_MAX_PATH];  // the path as the caller gave it
};

// One buffer handed out by File_Load; the path text follows the record.
struct FileLoadInfo {
    Node tNode;
    const char* zName;
    int32_t nDeviceID;
    int32_t nSize;
    void* pBuffer;
};

// A directory entry as reported to a listing callback.
struct FileDirEntry {
    char zName[FILE_MAX_PATH];  // device name, directory, "/" and entry name
    int32_t nSize;
    int32_t isDirectory;
};

using FileDirListFn = void (*)(FileDirEntry* entry, void* user);
using FileEnumerateFn = void (*)(FileLoadInfo* info, void* user);
using FileNewDeviceFn = int32_t (*)(const char* name);

// Device operations; the device id always comes first.
using FileDevNewDeviceFn = int32_t (*)(const char* name);
using FileDevDeleteDeviceFn = void (*)(int32_t id);
using FileDevNewFn = File* (*)(int32_t id, const char* path, int32_t access);
using FileDevDeleteFn = void (*)(int32_t id, File* file);
using FileDevReadFn = int32_t (*)(int32_t id, File* file, void* buffer, int32_t count);
using FileDevWriteFn = int32_t (*)(int32_t id, File* file, const void* buffer, int32_t count);
using FileDevSeekFn = int32_t (*)(int32_t id, File* file, int32_t offset, int32_t origin);
using FileDevQueryFn = int32_t (*)(int32_t id, File* file);  // GetPos, GetSize, isEOF, GetStatus, GetError
using FileDevGetLineFn = int32_t (*)(int32_t id, File* file, char* buffer, int32_t size);
using FileDevSyncFn = int32_t (*)(int32_t id, File* file, int32_t mode);
using FileDevLoadFn = void* (*)(int32_t id, File* file, int32_t* size, FileLoadInfo* info);
using FileDevDirListFn = int32_t (*)(int32_t id, const char* path, FileDirListFn fn, void* user);
using FileDevGetFileTimeFn = int32_t (*)(int32_t id, FileTime* time, const char* path);
using FileDevUpdateAsyncStatusFn = void (*)(int32_t id, File* file);
using FileDevAsyncLoadFn = void (*)(int32_t id, File* file, int32_t* size, FileLoadInfo* info);
using FileDevRemoveFn = int32_t (*)(int32_t id, const char* path);
// Renames a file within one device, replacing a file of the new name; 0 on success.
using FileDevRenameFn = int32_t (*)(int32_t id, const char* from, const char* to);
using FileDevFlushFn = void (*)(int32_t id, FileLoadInfo* info);
using FileDevPrintfFn = int32_t (*)(int32_t id, File* file, const char* format, va_list args);

void File_Open();
void File_Close();

// Devices.
int32_t File_NewDevice(const char* name, FileNewDeviceFn create);
void File_DeleteDevice(int32_t id);
// Next free id (0 when all four are taken).
int32_t File_AllocDeviceID();
void File_DeAllocDeviceID(int32_t id);
void File_RegisterDevices();
void File_RemoveDevices();
void File_SetDefaultDeviceID(int32_t id);
int32_t File_GetDefaultDeviceID();
int32_t File_IsValidDevicename(int32_t* id, const char* path);
int32_t File_GetDeviceID(const char* path);
const char* File_GetDeviceName(int32_t id);
void File_SetDevicePath(int32_t id, const char* path);
void File_SetDeviceName(int32_t id, const char* name);

void File_SetDeviceNewDeviceCallback(int32_t id, FileDevNewDeviceFn fn);
void File_SetDeviceDeleteDeviceCallback(int32_t id, FileDevDeleteDeviceFn fn);
void File_SetDeviceNewCallback(int32_t id, FileDevNewFn fn);
void File_SetDeviceDeleteCallback(int32_t id, FileDevDeleteFn fn);
void File_SetDeviceReadCallback(int32_t id, FileDevReadFn fn);
void File_SetDeviceWriteCallback(int32_t id, FileDevWriteFn fn);
void File_SetDeviceSeekCallback(int32_t id, FileDevSeekFn fn);
void File_SetDeviceGetPosCallback(int32_t id, FileDevQueryFn fn);
void File_SetDeviceGetSizeCallback(int32_t id, FileDevQueryFn fn);
void File_SetDeviceisEOFCallback(int32_t id, FileDevQueryFn fn);
void File_SetDeviceGetLineCallback(int32_t id, FileDevGetLineFn fn);
void File_SetDeviceGetStatusCallback(int32_t id, FileDevQueryFn fn);
void File_SetDeviceGetErrorCallback(int32_t id, FileDevQueryFn fn);
void File_SetDeviceSyncCallback(int32_t id, FileDevSyncFn fn);
void File_SetDeviceLoadCallback(int32_t id, FileDevLoadFn fn);
void File_SetDeviceDirListCallback(int32_t id, FileDevDirListFn fn);
void File_SetDeviceGetFileTimeCallback(int32_t id, FileDevGetFileTimeFn fn);
void File_SetDeviceUpdateAsyncStatusCallback(int32_t id, FileDevUpdateAsyncStatusFn fn);
void File_SetDeviceAsyncLoadCallback(int32_t id, FileDevAsyncLoadFn fn);
void File_SetDeviceRemoveCallback(int32_t id, FileDevRemoveFn fn);
void File_SetDeviceRenameCallback(int32_t id, FileDevRenameFn fn);
void File_SetDeviceFlushCallback(int32_t id, FileDevFlushFn fn);
void File_SetDevicePrintfCallback(int32_t id, FileDevPrintfFn fn);

// Aliases. A prefix (with its colon) of up to 15 characters and a path of up to
// 259; longer ones are refused with a warning (result 0) after any old
// definition of the prefix was removed. A full table is fatal.
int32_t File_RegisterAlias(const char* prefix, const char* path);
void File_RemoveAlias(const char* prefix);
void File_CleanAlias();
// Expands alternative n of the path's alias into output (FILE_MAX_PATH bytes),
// "\" turned into "/", upper-cased when asked. Returns the next alternative
// index, or 0 when there is none. A result that would not fit leaves output
// empty, so that it names no file.
int32_t File_SubstituteAlias(char* output, const char* path, int32_t n, int32_t upper);
const char* File_GetLastSubstitutedFilename();

// Access string to access code: "r" 1, "w" 2, "w+" and "r+" 3, else 0.
int32_t File_GetCreationMode(const char* access);

// Open files.
File* File_New(const char* path, const char* access);
void File_Delete(File* file);
int32_t File_Read(File* file, void* buffer, int32_t count);
int32_t File_Write(File* file, const void* buffer, int32_t count);
int32_t File_Seek(File* file, int32_t offset, int32_t origin);
int32_t File_GetPos(File* file);
int32_t File_GetSize(File* file);
int32_t File_IsEOF(File* file);
int32_t File_GetStatus(File* file);
int32_t File_GetError(File* file);
int32_t File_GetLine(File* file, char* buffer, int32_t size);
int32_t File_Sync(File* file, int32_t mode);
int32_t File_WaitIO(File* file);
int32_t File_printf(File* file, const char* format, ...) LDEBUG_PRINTF(2, 3);
int32_t File_vprintf(File* file, const char* format, va_list args) LDEBUG_PRINTF(2, 0);

// Whole-file load: a new buffer holding the file, followed by one zero byte that
// the size does not count (so text can be scanned safely). An empty file gives
// a valid buffer of size 0. Null (size untouched) when the file does not open.
void* File_Load(const char* path, int32_t* size);
File* File_LoadAsync(const char* path, int32_t* size);
int32_t File_GetAsyncBytesRead(File* file);
int32_t File_IsAsyncReadComplete(File* file);
// Gives back a buffer from File_Load.
void File_Flush(void* buffer);
int32_t File_EnumerateLoadedFiles(FileEnumerateFn fn, void* user);
FileLoadInfo* File_NewLoadInfo(const char* name, int32_t deviceId);
FileLoadInfo* File_GetLoadInfo(const void* buffer);
void File_DeleteLoadInfo(FileLoadInfo* info);

// Path operations over every alternative.
int32_t File_Remove(const char* path);
// Renames a file over any file of the new name, both on one device: the first
// alternative of `from` with the file, to the first alternative of `to` on the
// same device that takes it. 0 on success, -1 otherwise. Writers use it to
// replace a file only once its new contents are complete.
int32_t File_Rename(const char* from, const char* to);
int32_t File_GetFileTime(FileTime* time, const char* path);
int32_t File_CompareFileTime(FileTime first, FileTime second);
int32_t File_Exists(const char* path);
int32_t File_IsFilenameValid(const char* path);
int32_t File_DirList(const char* path, FileDirListFn fn, void* user);

// 1 when a device-relative path stays inside its device's root: not absolute,
// no ".." component, shorter than FILE_MAX_PATH.
int32_t File_IsSafeRelativePath(const char* path);

// Name helpers. Outputs are cut to size - 1 characters and terminated.
const char* File_RemoveDeviceNameFromPath(char* output, int32_t size, const char* path);
const char* File_GetRealFilename(const char* path);
const char* File_GetFilenameExtension(char* output, int32_t size, const char* name);
char* File_GetFilenamePath(char* output, int32_t size, const char* path);
char* File_GetFilenameNoExtension(char* output, int32_t size, const char* name);
const char* File_GetFilenameNoPath(char* output, int32_t size, const char* path);

int32_t File_GetBytesRead();
void File_ClearBytesRead();
