// The server's reporting hooks: fatal errors end the process with status 1 and
// show their text on standard error; warnings go to the warning log; messages
// are dropped.
#pragma once

// Clears the hooks and installs the server's; the option "quiet" leaves the
// warning and message hooks unset.
// The platform's message box: a dedicated server has none, so it shows nothing.
void Debug_MsgBoxFunc(const char* text);
// Records a warning hook's text ("Warning:\n\n" and the message) in the
// warning log, without the prefix: every hook that shows warnings calls it.
void Debug_RecordWarning(const char* text);
void Debug_Open();
void Debug_Close();
void Debug_LogStart();
void Debug_LogEnd();
