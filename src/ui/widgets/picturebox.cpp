#include "ui/widgets/picturebox.h"

namespace {

// STAND-IN: the module's own behaviour replaces this neutral answer.
void AddItem(const char* /*pictureName*/, int32_t /*key*/) {}

constexpr PictureBoxTable PictureBox_tTable = {AddItem};

}  // namespace

// STAND-IN: the module's registrations replace these bodies, which only link the widget.
void PictureBox_Open() { PictureBox_SetTable(&PictureBox_tTable); }
void PictureBox_Close() { PictureBox_SetTable(nullptr); }

// STAND-IN: the module's own behaviour replaces this neutral answer.
void PictureBox_SetRGBA(float /*red*/, float /*green*/, float /*blue*/, float /*alpha*/) {}
