// The standard device: "LOCAL:" on the C library's streams, relative to the
// working directory. Paths it receives are relative to that directory.
#pragma once
#include <cstdarg>
#include <cstdint>

#include "foundation/file.h"

constexpr int32_t DEVSTD_MAX_FILES = 16;
constexpr uint32_t DEVSTD_DIR_MODE = 0700;

// Creation function for File_NewDevice: allocates an id and fills the slots.
int32_t devSTD_NewDevice(const char* name);
// Closes every stream still open.
void devSTD_DeleteDevice(int32_t id);
File* devSTD_New(int32_t id, const char* path, int32_t access);
void devSTD_Delete(int32_t id, File* file);
int32_t devSTD_Read(int32_t id, File* file, void* buffer, int32_t count);
int32_t devSTD_Write(int32_t id, File* file, const void* buffer, int32_t count);
int32_t devSTD_Seek(int32_t id, File* file, int32_t offset, int32_t origin);
int32_t devSTD_GetPos(int32_t id, File* file);
int32_t devSTD_GetSize(int32_t id, File* file);
int32_t devSTD_isEOF(int32_t id, File* file);
int32_t devSTD_GetStatus(int32_t id, File* file);
int32_t devSTD_GetError(int32_t id, File* file);
int32_t devSTD_Sync(int32_t id, File* file, int32_t mode);
int32_t devSTD_DirList(int32_t id, const char* path, FileDirListFn fn, void* user);
int32_t devSTD_GetFileTime(int32_t id, FileTime* time, const char* path);
int32_t devSTD_Remove(int32_t id, const char* path);
int32_t devSTD_Rename(int32_t id, const char* from, const char* to);
int32_t devSTD_printf(int32_t id, File* file, const char* format, va_list args) LDEBUG_PRINTF(3, 0);

// Makes the directory part of a file path exist.
int32_t devSTD_CreateDir(const char* path);
// Makes a directory exist, creating missing parents from the outside inwards.
// 1 when it exists afterwards.
int32_t devSTD_CheckAndCreateDir(const char* directory);
// Number of stream records in use.
int32_t devSTD_GetOpenCount();
