#include "ui/widgets/inputbox.h"

namespace {

// STAND-IN: the module's own behaviour replaces this neutral answer.
void SetString(const char* /*text*/) {}

constexpr InputBoxTable InputBox_tTable = {SetString};

}  // namespace

// STAND-IN: the module's registrations replace these bodies, which only link the widget.
void InputBox_Open() { InputBox_SetTable(&InputBox_tTable); }
void InputBox_Close() { InputBox_SetTable(nullptr); }
