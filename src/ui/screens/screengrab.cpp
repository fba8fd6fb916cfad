/*
 * Writes screenshots of the display as uncompressed Targa files, either one at a time on a key
 * press or one per drawn frame while a sequence records. The task type carries three saved
 * parameters, the destination path and two sequence switches. Run turns the grab keys into a
 * single request, and UpdateInternalData starts or stops recording. Draw calls ScreenGrab_Grab,
 * which picks a free numbered name and writes the picture. The picture number, step, request
 * flags, header and pixel buffer are module state shared by all tasks of the type; Open hands
 * kLink to ScreenGrab_SetTable and Close withdraws it.
 */
#include "ui/screens/screengrab.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "foundation/file.h"
#include "foundation/inputdevice.h"
#include "foundation/memory.h"
#include "foundation/pc_appcontext.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "presentation/display.h"
#include "presentation/screen.h"

namespace {

// The grab keys: a modifier (the shared byte of the keys without a
// character code) with key 47; 559 lies past the key-state table and never
// reads as held.
constexpr int32_t SCREENGRAB_KEY = 47;
constexpr int32_t SCREENGRAB_BLOCK_KEY = 559;

struct ScreenGrabModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
    // The next number to try; FindName advances it.
    int32_t nPictureNumber = 0;
    // The step the name search uses: SCREENGRAB_SEQUENCE_STEP at the start of a single grab or a
    // sequence, then 1 once a free name is found.
    int32_t nDeltaPictureNumber = SCREENGRAB_SEQUENCE_STEP;
    uint8_t isRecord = 0;
    uint8_t isGrabSingle = 0;
    uint8_t atTargaHeader[SCREENGRAB_HEADER_SIZE] = {};
    // The picture buffer, kept between frames so that a sequence does not
    // allocate on every drawn frame; freed at close.
    void* pPixels = nullptr;
    size_t nPixelBytes = 0;
};
ScreenGrabModule ScreenGrab_t;

ScreenGrab* AsGrab(QTask* task) { return reinterpret_cast<ScreenGrab*>(task); }

// True while a single grab is pending or a sequence records; both Draw and ScreenGrab_Grab do
// nothing otherwise.
int32_t InProgress() { return (ScreenGrab_t.isRecord || ScreenGrab_t.isGrabSingle) ? 1 : 0; }
constexpr ScreenGrabTable kLink = {InProgress};

bool IsKeyHeld(int32_t code) {
    return code >= 0 && code < KEYBOARD_NUM_KEY_CODES && (Keyboard_tKeyboard.abyKey[code] & KEYBOARD_KEY_DOWN) != 0;
}

void StartSequence() {
    ScreenGrab_t.nDeltaPictureNumber = SCREENGRAB_SEQUENCE_STEP;
    ScreenGrab_t.isRecord = 1;
}

// Little-endian, as the Targa header stores its 16-bit fields, so 640 gives 0x80, 0x02.
void PutU16(uint8_t* at, int32_t value) {
    at[0] = static_cast<uint8_t>(value & 0xFF);
    at[1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

void BuildHeader(int32_t width, int32_t height) {
    uint8_t* h = ScreenGrab_t.atTargaHeader;
    std::memset(h, 0, SCREENGRAB_HEADER_SIZE);
    h[2] = 2;  // uncompressed true colour
    PutU16(h + 12, width);
    PutU16(h + 14, height);
    // 24 bits per pixel, matching the three bytes per pixel that WritePicture reads.
    h[16] = 24;
    h[17] = 32;  // first row at the top
}

// The directory without one trailing separator; false when it does not fit.
bool Directory(char* out, size_t size, const char* path) {
    // A null or empty path falls back to the default directory. "shots/" becomes "shots", so each
    // name built later holds exactly one separator there.
    const char* from = (path && path[0]) ? path : SCREENGRAB_DEFAULT_PATH;
    const size_t n = std::strlen(from);
    // A length equal to size would leave no room for the terminator.
    if (n >= size) return false;
    std::memcpy(out, from, n + 1);
    if (n > 0 && (out[n - 1] == '/' || out[n - 1] == '\\')) out[n - 1] = '\0';
    return true;
}

bool IsWritable(const char* directory) {
    char name[FILE_MAX_PATH];
    // Writability is probed by creating empty.dat there. A path too long for FILE_MAX_PATH counts
    // as not writable.
    const int n = std::snprintf(name, sizeof name, "%s/empty.dat", directory);
    if (n < 0 || n >= static_cast<int>(sizeof name)) return false;
    File* f = File_New(name, "w");
    if (!f) return false;
    File_Delete(f);
    return true;
}

bool Exists(const char* name) {
    File* f = File_New(name, "r");
    if (!f) return false;
    File_Delete(f);
    return true;
}

// The first free name from the current number on (see the header), or false
// when the search runs past the last seven-digit number.
bool FindName(char* name, size_t size, const char* directory) {
    int32_t& number = ScreenGrab_t.nPictureNumber;
    int32_t& step = ScreenGrab_t.nDeltaPictureNumber;
    for (;;) {
        // A number outside 0 to SCREENGRAB_MAX_PICTURE_NUMBER stops the search, so the loop ends
        // even when every name is taken.
        if (number < 0 || number > SCREENGRAB_MAX_PICTURE_NUMBER) return false;
        const int n = std::snprintf(name, size, "%s/A%07d.tga", directory, number);
        if (n < 0 || n >= static_cast<int>(size)) return false;
        // Taken names are skipped by whole steps. On a free name the step drops to 1 and the
        // number moves past it, so the next frame of a sequence tries the following number.
        if (!Exists(name)) {
            step = 1;
            number += 1;
            return true;
        }
        number += step;
    }
}

// A buffer of at least bytes (never empty), or null when none can be had.
void* PixelBuffer(size_t bytes) {
    // A zero request still gets one byte, so a zero-sized mode proceeds with a non-null buffer.
    if (bytes == 0) bytes = 1;
    // The buffer is reused while it is big enough, so it never shrinks.
    if (ScreenGrab_t.pPixels && ScreenGrab_t.nPixelBytes >= bytes) return ScreenGrab_t.pPixels;
    Mem_DeAlloc(ScreenGrab_t.pPixels);
    ScreenGrab_t.pPixels = nullptr;
    ScreenGrab_t.nPixelBytes = 0;
    // Allocation is switched on just for this call when it was off, and the previous state is
    // restored.
    const int32_t wasEnabled = Mem_AllocationEnabled();
    if (!wasEnabled) Mem_EnableAllocation();
    ScreenGrab_t.pPixels = Mem_Alloc(bytes);
    if (!wasEnabled) Mem_DisableAllocation();
    if (ScreenGrab_t.pPixels) ScreenGrab_t.nPixelBytes = bytes;
    return ScreenGrab_t.pPixels;
}

void WritePicture(const char* name) {
    const DisplayMode* mode = Display_GetActiveMode();
    // A dimension outside 1 to 65535 cannot fit the 16-bit header field and is written as 0,
    // giving an empty picture. A 640x480 mode needs 640*480*3 = 921600 bytes.
    const int32_t width = mode->nWidth > 0 && mode->nWidth <= 0xFFFF ? mode->nWidth : 0;
    const int32_t height = mode->nHeight > 0 && mode->nHeight <= 0xFFFF ? mode->nHeight : 0;
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
    // One write takes at most a 32-bit count.
    if (bytes > static_cast<size_t>(INT32_MAX)) return;
    void* pixels = PixelBuffer(bytes);
    if (!pixels) return;
    File* f = File_New(name, "w");
    if (!f) return;
    // With no pixels only the header is written.
    if (bytes) Display_Snapshot(pixels);
    BuildHeader(width, height);
    File_Write(f, ScreenGrab_t.atTargaHeader, SCREENGRAB_HEADER_SIZE);
    if (bytes) File_Write(f, pixels, static_cast<int32_t>(bytes));
    // Waits for the writes to finish before the file is released.
    File_WaitIO(f);
    File_Delete(f);
}

void* Create(QTask* task, void*) {
    ScreenGrab* g = AsGrab(task);
    g->zDestinationPath = nullptr;
    g->isSaveSequenceFromStart = 0;
    g->isAllowEditorSequence = 0;
    g->isPrevSaveSequenceFromStart = 0;
    return nullptr;
}

void* Delete(QTask* task) {
    ScreenGrab* g = AsGrab(task);
    Mem_DeAlloc(g->zDestinationPath);
    g->zDestinationPath = nullptr;
    return nullptr;
}

void* UpdateInternalData(QTask* task, void*) {
    ScreenGrab* g = AsGrab(task);
    if (!g->zDestinationPath) {
        // The default path is copied with its terminator into a buffer the task owns, which Delete
        // frees.
        g->zDestinationPath = static_cast<char*>(Mem_Alloc(sizeof SCREENGRAB_DEFAULT_PATH));
        std::memcpy(g->zDestinationPath, SCREENGRAB_DEFAULT_PATH, sizeof SCREENGRAB_DEFAULT_PATH);
    }
    // Only the switch turning on starts a sequence and resets the step. Staying on does not
    // restart it, and turning it off stops recording.
    if (g->isSaveSequenceFromStart && !g->isPrevSaveSequenceFromStart) StartSequence();
    else if (!g->isSaveSequenceFromStart) ScreenGrab_t.isRecord = 0;
    g->isPrevSaveSequenceFromStart = g->isSaveSequenceFromStart;
    return nullptr;
}

void* Run(QTask*) {
    // The grab keys are read only in fullscreen.
    if (!AppContext_IsFullscreen()) return nullptr;
    const bool modifier = (Keyboard_tKeyboard.isPresent & KEYBOARD_KEY_DOWN) != 0;
    if (modifier && IsKeyHeld(SCREENGRAB_KEY) && !IsKeyHeld(SCREENGRAB_BLOCK_KEY)) ScreenGrab_RequestSingle();
    return nullptr;
}

void* Draw(QTask* task) {
    const ScreenGrab* g = AsGrab(task);
    // A pending single grab is always written. Recording writes a frame only while a level's
    // dynamic task is active or editor sequences are allowed.
    if (InProgress() && (!ScreenGrab_t.isRecord || Level_DynamicQTaskActive() || g->isAllowEditorSequence))
        ScreenGrab_Grab(g->zDestinationPath);
    return nullptr;
}

void* GetParameterList(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = ScreenGrab_t.ptParameterList;
    return nullptr;
}

}  // namespace

void ScreenGrab_Grab(const char* path) {
    if (!InProgress()) return;
    // The single request is cleared before any step can fail, so a failed write is not retried on
    // the next frame.
    ScreenGrab_t.isGrabSingle = 0;
    // At the start of a single grab or a sequence the number is rounded down to a multiple of the
    // step. FindName then skips whole blocks, so each run begins at a block boundary, and its
    // later frames, with step 1, take consecutive numbers.
    if (ScreenGrab_t.nDeltaPictureNumber == SCREENGRAB_SEQUENCE_STEP)
        ScreenGrab_t.nPictureNumber -= ScreenGrab_t.nPictureNumber % SCREENGRAB_SEQUENCE_STEP;
    char directory[FILE_MAX_PATH];
    if (!Directory(directory, sizeof directory, path) || !IsWritable(directory)) return;
    char name[FILE_MAX_PATH];
    if (!FindName(name, sizeof name, directory)) return;
    WritePicture(name);
}

void ScreenGrab_RequestSingle() {
    // Resets the step and stops any recording, so the next grab starts a fresh block and writes
    // one picture.
    ScreenGrab_t.nDeltaPictureNumber = SCREENGRAB_SEQUENCE_STEP;
    ScreenGrab_t.isGrabSingle = 1;
    ScreenGrab_t.isRecord = 0;
}

int32_t ScreenGrab_GetPictureNumber() { return ScreenGrab_t.nPictureNumber; }
int32_t ScreenGrab_GetDeltaPictureNumber() { return ScreenGrab_t.nDeltaPictureNumber; }

void ScreenGrab_Open() {
    // Resets numbering and flags, so pictures are numbered from 0 again after each Open.
    ScreenGrab_t = ScreenGrabModule{};
    QTaskType t = QTask_NewQTaskType("ScreenGrab", sizeof(ScreenGrab), QTask_GetBaseQTaskType(), 0);
    ScreenGrab_t.eType = t;
    Level_SetQTaskTypeSaved(t);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, Create);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_RUN, Run);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Screen_GetDrawQTaskEvent(), Draw);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, Delete);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetUpdateInternalDataQTaskEvent(), UpdateInternalData);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetGetParameterListQTaskEvent(), GetParameterList);
    const uint8_t saved = PARAMETERLIST_FLAG_SAVED;
    const int32_t flag = Level_GetParameterTypebool8();
    ParameterList* l = ParameterList_New(3);
    l = ParameterList_AddParameter(l, offsetof(ScreenGrab, zDestinationPath), Level_GetParameterTypeVarString(),
                                   "Destination Path", saved, nullptr);
    l = ParameterList_AddParameter(l, offsetof(ScreenGrab, isSaveSequenceFromStart), flag, "Save sequence from start",
                                   saved, nullptr);
    l = ParameterList_AddParameter(l, offsetof(ScreenGrab, isAllowEditorSequence), flag,
                                   "Allow sequence grabbing from editor", saved, nullptr);
    ScreenGrab_t.ptParameterList = l;
    ScreenGrab_SetTable(&kLink);
}

void ScreenGrab_Close() {
    // Withdraws kLink, then frees the picture buffer kept between frames.
    ScreenGrab_SetTable(nullptr);
    Mem_DeAlloc(ScreenGrab_t.pPixels);
    ParameterList_Delete(ScreenGrab_t.ptParameterList);
    if (ScreenGrab_t.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(ScreenGrab_t.eType);
    ScreenGrab_t = ScreenGrabModule{};
}

QTaskType ScreenGrab_GetQTaskType() { return ScreenGrab_t.eType; }
