// Application shell: command line, open/run/close of the whole system.
#pragma once
#include <cstdint>

constexpr int32_t APP_CMDLINE_SIZE = 1024;
constexpr char APP_VERSION[] = "1.2";

using AppMain_OptionFn = void (*)(const char* value);

// Calls fn with the text after the option for every token of the stored command
// line that begins with the option (letters compared without case).
void AppMain_ParseCmdLineArgs(const char* option, AppMain_OptionFn fn);
void AppMain_FindPrefix(const char* line, const char* option, AppMain_OptionFn fn);
// Copies src dropping double quotes and turning blanks outside quotes into 0x01;
// writes no terminator and at most APP_CMDLINE_SIZE - 1 bytes.
void AppMain_QuoteFixString(const char* src, char* dest);
char* GetFilenameFromCommandLine(char* text);
