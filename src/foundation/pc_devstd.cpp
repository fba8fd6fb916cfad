/*
 * Serves the standard device by mapping each open file onto a C stream kept in one of
 * DEVSTD_MAX_FILES fixed records. devSTD_NewDevice registers every callback with the file layer,
 * which later passes back the File header it was given. RecordOf turns that header back into its
 * record, and each callback returns a failure or neutral value for an unknown or freed handle.
 * Paths pass File_IsSafeRelativePath before any system call, and writers and renames first create
 * missing parent directories. The record table is shared by every device this code creates, so
 * registering a new device closes every stream still open.
 */
#include "foundation/pc_devstd.h"
#include "foundation/pc_real.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "foundation/ldebug.h"

namespace {

// RecordOf finds a record by the address of tFile. isUsed marks a slot that holds an open stream,
// and a zeroed record is a free slot.
struct DevStdFile {
    File tFile;  // first: the layer hands this header around
    FILE* pStream;
    int32_t nError;
    int32_t nStatus;
    int32_t nAccess;
    int32_t isUsed;
};

DevStdFile devSTD_atFile[DEVSTD_MAX_FILES];

// The record of a handle this device gave out, or null.
DevStdFile* RecordOf(File* file) {
    // Linear scan over all records, so a handle whose slot has since been freed also yields null.
    for (DevStdFile& rec : devSTD_atFile)
        if (&rec.tFile == file) return rec.isUsed ? &rec : nullptr;
    return nullptr;
}

// Closes any open stream and zeroes every record, leaving all slots free.
void CloseAll() {
    for (DevStdFile& rec : devSTD_atFile) {
        if (rec.isUsed && rec.pStream) std::fclose(rec.pStream);
        std::memset(&rec, 0, sizeof(rec));
    }
}

bool IsDirectory(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// ftell reports failure as -1, which passes through unchanged; a position past INT32_MAX also
// becomes -1 instead of wrapping.
int32_t ClampToInt32(long value) {
    if (value < 0 || value > INT32_MAX) return -1;
    return static_cast<int32_t>(value);
}

}  // namespace

int32_t devSTD_NewDevice(const char* name) {
    const int32_t id = File_AllocDeviceID();
    if (!id) return 0;
    // Clears the shared record table before the callback slots are filled.
    CloseAll();
    File_SetDeviceName(id, name);
    File_SetDevicePath(id, "");
    File_SetDeviceNewDeviceCallback(id, devSTD_NewDevice);
    File_SetDeviceDeleteDeviceCallback(id, devSTD_DeleteDevice);
    File_SetDeviceNewCallback(id, devSTD_New);
    File_SetDeviceDeleteCallback(id, devSTD_Delete);
    File_SetDeviceReadCallback(id, devSTD_Read);
    File_SetDeviceWriteCallback(id, devSTD_Write);
    File_SetDeviceSeekCallback(id, devSTD_Seek);
    File_SetDeviceGetPosCallback(id, devSTD_GetPos);
    File_SetDeviceGetSizeCallback(id, devSTD_GetSize);
    File_SetDeviceisEOFCallback(id, devSTD_isEOF);
    File_SetDeviceGetStatusCallback(id, devSTD_GetStatus);
    File_SetDeviceGetErrorCallback(id, devSTD_GetError);
    File_SetDeviceSyncCallback(id, devSTD_Sync);
    File_SetDeviceDirListCallback(id, devSTD_DirList);
    File_SetDeviceGetFileTimeCallback(id, devSTD_GetFileTime);
    File_SetDeviceRemoveCallback(id, devSTD_Remove);
    File_SetDeviceRenameCallback(id, devSTD_Rename);
    File_SetDevicePrintfCallback(id, devSTD_printf);
    return id;
}

void devSTD_DeleteDevice(int32_t /*id*/) {
    // Streams still open at shut-down are flushed and closed.
    CloseAll();
}

File* devSTD_New(int32_t /*id*/, const char* path, int32_t access) {
    if (!path || !*path || !File_IsSafeRelativePath(path)) return nullptr;
    DevStdFile* rec = nullptr;
    // Takes the first free slot, but marks it used only once the stream has opened, so a failed
    // open leaves the slot free.
    for (DevStdFile& r : devSTD_atFile) {
        if (!r.isUsed) {
            rec = &r;
            break;
        }
    }
    if (!rec) return nullptr;
    const char* mode = nullptr;
    switch (access) {
        case FILE_ACCESS_READ: mode = "rb"; break;
        case FILE_ACCESS_WRITE: mode = "wb"; break;
        // w+b truncates an existing file, so read-write access starts from an empty file.
        case FILE_ACCESS_READWRITE: mode = "w+b"; break;
        default: LDebug_Fatal("Illegal openmode (%X) for file %s.", static_cast<unsigned>(access), path);
    }
    struct stat st;
    if (access == FILE_ACCESS_READ) {
        // Only regular files: opening a FIFO would block, a directory reads as garbage.
        if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    } else {
        // Writers get their parent directories made first; for example, "save/slot1/game.sav"
        // creates save/slot1.
        devSTD_CreateDir(path);
    }
    FILE* stream = std::fopen(path, mode);
    if (!stream) return nullptr;
    // Checked again on the open stream, because write modes skip the earlier stat and the path may
    // name something other than a regular file.
    if (fstat(fileno(stream), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fclose(stream);
        return nullptr;
    }
    // Zeroing also clears tFile, nError and nStatus for the new handle.
    std::memset(rec, 0, sizeof(*rec));
    rec->pStream = stream;
    rec->nAccess = access;
    rec->isUsed = 1;
    return &rec->tFile;
}

// An unknown handle is ignored; otherwise the stream is closed and the slot is zeroed for reuse.
void devSTD_Delete(int32_t /*id*/, File* file) {
    DevStdFile* rec = RecordOf(file);
    if (!rec) return;
    std::fclose(rec->pStream);
    std::memset(rec, 0, sizeof(*rec));
}

int32_t devSTD_Read(int32_t /*id*/, File* file, void* buffer, int32_t count) {
    DevStdFile* rec = RecordOf(file);
    if (!rec || !buffer || count < 0) return 0;
    auto* out = static_cast<unsigned char*>(buffer);
    size_t got = 0;
    const size_t want = static_cast<size_t>(count);
    // Partial reads continue where they stopped, a few times, until the end.
    for (int32_t tries = 0; tries < 10 && got < want && !std::feof(rec->pStream); ++tries)
        got += std::fread(out + got, 1, want - got, rec->pStream);
    // Returns 1 only when all count bytes arrived. A count of 0 returns 1 without touching the
    // stream, and a short file returns 0 with the bytes already read left in buffer.
    return got == want ? 1 : 0;
}

int32_t devSTD_Write(int32_t /*id*/, File* file, const void* buffer, int32_t count) {
    DevStdFile* rec = RecordOf(file);
    if (!rec || !buffer || count < 0) return 0;
    if (count == 0) return 1;
    // Writes one element of count bytes, so the result is 1 only for a complete write.
    return std::fwrite(buffer, static_cast<size_t>(count), 1, rec->pStream) == 1 ? 1 : 0;
}

int32_t devSTD_Seek(int32_t /*id*/, File* file, int32_t offset, int32_t origin) {
    int whence = SEEK_SET;
    switch (origin) {
        case FILE_SEEK_SET: whence = SEEK_SET; break;
        case FILE_SEEK_CUR: whence = SEEK_CUR; break;
        case FILE_SEEK_END: whence = SEEK_END; break;
        default: LDebug_Fatal("Unkown seek origin");
    }
    // The origin is checked before the handle, and an unknown handle is not seeked.
    if (DevStdFile* rec = RecordOf(file)) std::fseek(rec->pStream, offset, whence);
    return 0;
}

int32_t devSTD_GetPos(int32_t /*id*/, File* file) {
    DevStdFile* rec = RecordOf(file);
    return rec ? ClampToInt32(std::ftell(rec->pStream)) : -1;
}

int32_t devSTD_GetSize(int32_t /*id*/, File* file) {
    DevStdFile* rec = RecordOf(file);
    if (!rec) return -1;
    // Saves the position, measures the end, then seeks back, so a size query does not move reads.
    // For example, at position 10 of a 500-byte file it returns 500 and the next read still starts
    // at 10.
    const long pos = std::ftell(rec->pStream);
    if (pos < 0 || std::fseek(rec->pStream, 0, SEEK_END) != 0) return -1;
    const long size = std::ftell(rec->pStream);
    std::fseek(rec->pStream, pos, SEEK_SET);
    return ClampToInt32(size);
}

int32_t devSTD_isEOF(int32_t /*id*/, File* file) {
    DevStdFile* rec = RecordOf(file);
    // An unknown handle reads as being at its end, so read loops stop.
    return rec ? (std::feof(rec->pStream) ? 1 : 0) : 1;
}

int32_t devSTD_GetStatus(int32_t /*id*/, File* file) {
    DevStdFile* rec = RecordOf(file);
    return rec ? rec->nStatus : 0;
}

int32_t devSTD_GetError(int32_t /*id*/, File* file) {
    DevStdFile* rec = RecordOf(file);
    if (!rec) return 0;
    // A stored error code takes precedence; otherwise the stream's error flag maps to 1.
    return rec->nError ? rec->nError : (std::ferror(rec->pStream) ? 1 : 0);
}

int32_t devSTD_Sync(int32_t /*id*/, File* file, int32_t mode) {
    DevStdFile* rec = RecordOf(file);
    // Only FILE_SYNC_FLUSH does anything; other modes are accepted and ignored.
    if (rec && mode == FILE_SYNC_FLUSH) std::fflush(rec->pStream);
    return 0;
}

int32_t devSTD_printf(int32_t /*id*/, File* file, const char* format, va_list args) {
    DevStdFile* rec = RecordOf(file);
    if (!rec || !format) return 0;
    // Reals written to files must read back as the values they came from.
    const Real_NearestRoundingScope nearest;
    const int n = std::vfprintf(rec->pStream, format, args);
    // Returns the character count from vfprintf, with a failure turned into 0.
    return n < 0 ? 0 : n;
}

int32_t devSTD_GetFileTime(int32_t /*id*/, FileTime* time, const char* path) {
    // The time is zeroed up front, so any failure leaves it at 0; an empty path stats the working
    // directory.
    if (time) *time = 0;
    struct stat st;
    if (!path || !File_IsSafeRelativePath(path) || stat(*path ? path : ".", &st) != 0) return -1;
    if (time) *time = static_cast<FileTime>(st.st_mtime);
    return 0;
}

int32_t devSTD_Remove(int32_t /*id*/, const char* path) {
    if (!path || !*path || !File_IsSafeRelativePath(path)) return -1;
    // Files only: a directory is not removed through this layer.
    return unlink(path) == 0 ? 0 : -1;
}

int32_t devSTD_Rename(int32_t /*id*/, const char* from, const char* to) {
    if (!from || !*from || !to || !*to || !File_IsSafeRelativePath(from) || !File_IsSafeRelativePath(to)) return -1;
    struct stat st;
    // Files only, like remove.
    if (stat(from, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    // Makes the destination's parent directories before moving the file into them.
    devSTD_CreateDir(to);
    return std::rename(from, to) == 0 ? 0 : -1;
}

int32_t devSTD_DirList(int32_t id, const char* path, FileDirListFn fn, void* user) {
    if (!path || !File_IsSafeRelativePath(path)) return 0;
    // An empty path lists the working directory.
    DIR* dir = opendir(*path ? path : ".");
    if (!dir) return 0;
    // Sorted, so that every host lists a directory in the same order.
    std::vector<std::string> names;
    while (const dirent* e = readdir(dir))
        if (e->d_name[0] != '.') names.emplace_back(e->d_name);
    closedir(dir);
    std::sort(names.begin(), names.end());

    const char* device = File_GetDeviceName(id);
    const size_t pathLen = std::strlen(path);
    // The root lists as "LOCAL:name"; elsewhere one "/" joins directory and name.
    const char* sep = (pathLen == 0 || path[pathLen - 1] == '/' || path[pathLen - 1] == '\\') ? "" : "/";
    int32_t count = 0;
    for (const std::string& name : names) {
        FileDirEntry entry;
        char local[FILE_MAX_PATH];
        // For path "maps", stat uses "maps/a.bsp" and the entry holds the device name followed by
        // "maps/a.bsp". For path "", stat uses "./a.bsp" and the entry holds just the device name
        // and "a.bsp".
        const int fullLen = std::snprintf(entry.zName, sizeof(entry.zName), "%s%s%s%s", device, path, sep, name.c_str());
        const int localLen = std::snprintf(local, sizeof(local), "%s%s%s", *path ? path : ".", *path ? sep : "/",
                                           name.c_str());
        // A name too long to open again through this layer is not reported.
        if (fullLen < 0 || fullLen >= FILE_MAX_PATH || localLen < 0 || localLen >= FILE_MAX_PATH) continue;
        struct stat st;
        if (stat(local, &st) != 0) continue;
        entry.isDirectory = S_ISDIR(st.st_mode) ? 1 : 0;
        // Sizes above INT32_MAX are reported as INT32_MAX.
        entry.nSize = st.st_size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(st.st_size);
        if (fn) fn(&entry, user);
        // Entries are counted even when no callback is given, so a null fn just counts them.
        ++count;
    }
    return count;
}

int32_t devSTD_CreateDir(const char* path) {
    char dir[FILE_MAX_PATH];
    File_GetFilenamePath(dir, sizeof(dir), path);
    // A path with no directory part needs nothing created and counts as success.
    return *dir ? devSTD_CheckAndCreateDir(dir) : 1;
}

int32_t devSTD_CheckAndCreateDir(const char* directory) {
    if (!directory) return 0;
    char dir[FILE_MAX_PATH];
    size_t len = std::strlen(directory);
    if (len >= sizeof(dir)) return 0;
    std::memcpy(dir, directory, len + 1);
    // Backslashes become slashes, and trailing slashes are dropped, but a lone "/" is kept.
    for (size_t i = 0; i < len; ++i)
        if (dir[i] == '\\') dir[i] = '/';
    while (len > 1 && dir[len - 1] == '/') dir[--len] = 0;
    // From the outside inwards: each level that is not yet a directory is made.
    for (size_t i = 1; i <= len; ++i) {
        // Each slash and the end mark a prefix, so for "a/b/c" the loop checks "a", then "a/b",
        // then "a/b/c". Starting at 1 keeps a leading "/" from producing an empty prefix.
        if (i < len && dir[i] != '/') continue;
        const char keep = dir[i];
        dir[i] = 0;
        // EEXIST counts as done, so a level that appears between the check and mkdir does not
        // fail. A level that exists as a file also gets through here, but it fails the final
        // IsDirectory check.
        if (!IsDirectory(dir) && mkdir(dir, DEVSTD_DIR_MODE) != 0 && errno != EEXIST) {
            dir[i] = keep;
            return 0;
        }
        dir[i] = keep;
    }
    return IsDirectory(dir) ? 1 : 0;
}

int32_t devSTD_GetOpenCount() {
    int32_t n = 0;
    // isUsed is only ever 0 or 1, so the sum is the number of open streams.
    for (const DevStdFile& rec : devSTD_atFile) n += rec.isUsed;
    return n;
}
