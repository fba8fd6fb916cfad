// Screen grabs: the displayed picture saved as uncompressed Targa files, one
// on request or every drawn frame as a numbered sequence.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
// ScreenGrab_InProgress, which the world asks.
#include "presentation/uilink.h"

constexpr char SCREENGRAB_DEFAULT_PATH[] = "LOCAL:grab";
// Numbers run from 0 to this; the names have seven digits.
constexpr int32_t SCREENGRAB_MAX_PICTURE_NUMBER = 9999999;
// A new sequence starts at the first free multiple of this.
constexpr int32_t SCREENGRAB_SEQUENCE_STEP = 100000;
constexpr int32_t SCREENGRAB_HEADER_SIZE = 18;

struct ScreenGrab {
    QTask tQTask;
    char* zDestinationPath;  // heap text; "LOCAL:grab" once updated
    uint8_t isSaveSequenceFromStart;
    uint8_t isAllowEditorSequence;
    uint8_t isPrevSaveSequenceFromStart;
};

// The type, its parameters and the link's entry; closing undoes them.
void ScreenGrab_Open();
void ScreenGrab_Close();

QTaskType ScreenGrab_GetQTaskType();
// Writes one picture into the directory (null: "LOCAL:grab") when a grab is
// pending; nothing when the directory cannot be written or no name is free.
void ScreenGrab_Grab(const char* path);
// A single picture on the next drawn frame; it ends any sequence.
void ScreenGrab_RequestSingle();
// The next picture number and the step of the name search.
int32_t ScreenGrab_GetPictureNumber();
int32_t ScreenGrab_GetDeltaPictureNumber();
