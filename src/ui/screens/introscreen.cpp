#include "ui/screens/introscreen.h"

// STAND-IN: the module's registrations replace these empty bodies.
void IntroScreen_Open() {}
void IntroScreen_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
QTask* IntroScreen_New(QTask* /*screen*/, int32_t /*credits*/, int32_t /*flag*/) { return nullptr; }
