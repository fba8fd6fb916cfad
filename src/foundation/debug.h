// The server's reporting hooks: fatal errors end the process with status 1 and
// show their text on standard error; warnings and messages are dropped.
#pragma once

// Clears the hooks and installs the server's; the option "quiet" leaves the
// warning and message hooks unset.
void Debug_Open();
void Debug_Close();
void Debug_LogStart();
void Debug_LogEnd();
