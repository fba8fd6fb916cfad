#include "ui/widgets/picturebox.h"

// STAND-IN: the module's registrations replace these empty bodies.
void PictureBox_Open() {}
void PictureBox_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
void PictureBox_AddItem(const char* /*pictureName*/, int32_t /*key*/) {}
void PictureBox_SetRGBA(float /*red*/, float /*green*/, float /*blue*/, float /*alpha*/) {}
