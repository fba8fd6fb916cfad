#include "ui/widgets/picturebox.h"

// STAND-IN: the module's registrations and its door table replace these empty
// bodies; until then the door's neutral entries answer for the widget.
void PictureBox_Open() {}
void PictureBox_Close() {}

// STAND-IN: the module's own behaviour replaces this neutral answer.
void PictureBox_SetRGBA(float /*red*/, float /*green*/, float /*blue*/, float /*alpha*/) {}
