// Console commands: a typed line names a command and gives its arguments.
// Commands live either on one console (only while it is active) or globally.
#pragma once
#include <cstdint>

constexpr int32_t DEBUGCONSOLECOMMAND_NAME_SIZE = 64;
constexpr int32_t DEBUGCONSOLECOMMAND_TEXT_SIZE = 256;
// Room of the "Unknown command" message; longer first words are cut in it.
constexpr int32_t DEBUGCONSOLECOMMAND_UNKNOWN_SIZE = 204;

// argv[0] is the command name; argv[argc] is null. The words belong to the
// caller and are gone when the handler returns. The result is not used.
using DebugConsoleCommand_HandlerFn = int32_t (*)(int32_t argc, char** argv, intptr_t context);

void DebugConsoleCommand_Open();
void DebugConsoleCommand_Close();

// Names longer than 63 characters and texts longer than 255 are cut; missing
// texts are stored empty.
void DebugConsoleCommand_RegisterGlobal(const char* name, const char* usage, const char* help,
                                        DebugConsoleCommand_HandlerFn handler, intptr_t context);
// Names that are not registered are ignored.
void DebugConsoleCommand_RemoveGlobal(const char* name);
// On the active console; nothing without one.
void DebugConsoleCommand_Register(const char* name, const char* usage, const char* help,
                                  DebugConsoleCommand_HandlerFn handler, intptr_t context);
void DebugConsoleCommand_Remove(const char* name);
// Whether the active console prints each line it executes (on at first).
void DebugConsoleCommand_Echo(int32_t isEcho);
// Whether the active console ignores global commands (off at first).
void DebugConsoleCommand_ForbidGlobalCommands(int32_t isForbid);

// Cuts a line into words at blanks, carriage returns, tabs and line feeds
// outside double quotes; a word wholly in double quotes loses them. Returns the
// word count and, through outWords, one block holding the null-terminated
// pointer array and the words, freed with one Mem_DeAllocFn. No words: 0 and null.
int32_t DebugConsoleCommand_SplitCommandLine(const char* line, char*** outWords);
// Executes the line on the active console: "?" [name] prints help.
void DebugConsoleCommand_Parse(const char* line);
