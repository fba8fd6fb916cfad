/*
 * Keeps one global command list and one list per console id, the latter created the first time the
 * console is active for a registration or setting. Parse cuts a line into words with
 * SplitCommandLine and looks up the first word in the active console's list. Unless that console
 * forbids them, it then looks among the global commands. It echoes the line if asked, and runs "?"
 * help, the handler or an "Unknown command" message. Close frees every list and command; Open
 * calls it to start empty.
 */
#include "foundation/debugconsolecommand.h"

#include <cstring>

#include "foundation/debugconsole.h"
#include "foundation/lstring.h"
#include "foundation/memory.h"
#include "foundation/node.h"
#include "foundation/vector.h"

namespace {

// A registered command; tNode comes first so that list nodes can be cast back to commands.
struct DebugConsoleCommand {
    Node tNode;
    char acName[DEBUGCONSOLECOMMAND_NAME_SIZE];
    char acUsage[DEBUGCONSOLECOMMAND_TEXT_SIZE];
    char acHelp[DEBUGCONSOLECOMMAND_TEXT_SIZE];
    intptr_t nContext;
    DebugConsoleCommand_HandlerFn pfHandler;
};

// Commands of one console; created when first asked for, kept until close.
struct DebugConsoleCommandList {
    // First member, so that a node of DebugConsoleCommand_sConsoleLists can be cast back to the
    // list.
    Node tNode;
    int32_t nConsoleID;
    List sCommands;
    int32_t isForbidGlobal;
    int32_t isEcho;
};

constexpr char DEBUGCONSOLECOMMAND_SEPARATORS[] = " \r\t\n";

List DebugConsoleCommand_sGlobal;
List DebugConsoleCommand_sConsoleLists;
bool DebugConsoleCommand_isReady = false;

void EnsureLists() {
    if (DebugConsoleCommand_isReady) return;
    List_Init(&DebugConsoleCommand_sGlobal);
    List_Init(&DebugConsoleCommand_sConsoleLists);
    DebugConsoleCommand_isReady = true;
}

// Copies at most size - 1 characters and always terminates; null text gives an empty string.
void CopyText(char* dest, size_t size, const char* text) {
    const size_t n = text ? strnlen(text, size - 1) : 0;
    if (n) std::memcpy(dest, text, n);
    dest[n] = 0;
}

// Linear search by exact name; with duplicates the earliest registered wins, since Append never
// checks for one.
DebugConsoleCommand* FindIn(List* list, const char* name) {
    for (Node* n = List_First(list); n; n = Node_Next(n)) {
        auto* command = reinterpret_cast<DebugConsoleCommand*>(n);
        if (std::strcmp(command->acName, name) == 0) return command;
    }
    return nullptr;
}

void Append(List* list, const char* name, const char* usage, const char* help, DebugConsoleCommand_HandlerFn handler,
            intptr_t context) {
    auto* command =
        static_cast<DebugConsoleCommand*>(Mem_AllocFn(sizeof(DebugConsoleCommand), alignof(DebugConsoleCommand)));
    CopyText(command->acName, sizeof command->acName, name);
    CopyText(command->acUsage, sizeof command->acUsage, usage);
    CopyText(command->acHelp, sizeof command->acHelp, help);
    command->nContext = context;
    command->pfHandler = handler;
    List_AddTail(list, &command->tNode);
}

// Only the first match goes, so of two commands with one name the later one takes over.
void RemoveFrom(List* list, const char* name) {
    if (!name) return;
    if (DebugConsoleCommand* command = FindIn(list, name)) {
        Node_Remove(&command->tNode);
        Mem_DeAllocFn(command);
    }
}

void FreeCommands(List* list) {
    while (Node* n = List_First(list)) {
        Node_Remove(n);
        Mem_DeAllocFn(n);
    }
}

DebugConsoleCommandList* FindList(int32_t id) {
    for (Node* n = List_First(&DebugConsoleCommand_sConsoleLists); n; n = Node_Next(n)) {
        auto* list = reinterpret_cast<DebugConsoleCommandList*>(n);
        if (list->nConsoleID == id) return list;
    }
    return nullptr;
}

// The active console's list, created when missing; null without an active console.
DebugConsoleCommandList* GetActiveList() {
    EnsureLists();
    const int32_t id = DebugConsole_GetActiveConsole();
    // An id of 0 means the active stack is empty.
    if (id <= 0) return nullptr;
    if (DebugConsoleCommandList* list = FindList(id)) return list;
    auto* list = static_cast<DebugConsoleCommandList*>(
        Mem_AllocFn(sizeof(DebugConsoleCommandList), alignof(DebugConsoleCommandList)));
    list->nConsoleID = id;
    List_Init(&list->sCommands);
    list->isForbidGlobal = 0;
    list->isEcho = 1;
    List_AddTail(&DebugConsoleCommand_sConsoleLists, &list->tNode);
    return list;
}

void PrintNames(List* list) {
    for (Node* n = List_First(list); n; n = Node_Next(n)) {
        DebugConsole_PrintCString(reinterpret_cast<DebugConsoleCommand*>(n)->acName);
        DebugConsole_PrintCString("\n");
    }
}

// A known name after "?" prints its usage and help; no name, or an unknown one, lists the
// console's commands and then the global ones. Help searches and lists the global commands even
// when the console forbids them.
void PrintHelp(DebugConsoleCommandList* list, int32_t argc, char** argv) {
    if (argc > 1) {
        DebugConsoleCommand* command = FindIn(&list->sCommands, argv[1]);
        if (!command) command = FindIn(&DebugConsoleCommand_sGlobal, argv[1]);
        if (command) {
            DebugConsole_printf("\nUsage:\n\n%s %s\n", command->acName, command->acUsage);
            if (command->acHelp[0]) {
                DebugConsole_PrintCString("\n");
                DebugConsole_PrintCString(command->acHelp);
                DebugConsole_PrintCString("\n");
            }
            return;
        }
    }
    DebugConsole_PrintCString("\nAvailable commands:\n");
    PrintNames(&list->sCommands);
    PrintNames(&DebugConsoleCommand_sGlobal);
    DebugConsole_PrintCString("\nEnter ? <commandname> for info on a particular command.\n");
}

}  // namespace

void DebugConsoleCommand_Open() {
    EnsureLists();
    // With the lists already set up, Close frees whatever a previous session left.
    DebugConsoleCommand_Close();
}

void DebugConsoleCommand_Close() {
    if (!DebugConsoleCommand_isReady) return;
    while (Node* n = List_First(&DebugConsoleCommand_sConsoleLists)) {
        auto* list = reinterpret_cast<DebugConsoleCommandList*>(n);
        // Commands their owners did not remove go with the list.
        FreeCommands(&list->sCommands);
        Node_Remove(n);
        Mem_DeAllocFn(list);
    }
    FreeCommands(&DebugConsoleCommand_sGlobal);
}

void DebugConsoleCommand_RegisterGlobal(const char* name, const char* usage, const char* help,
                                        DebugConsoleCommand_HandlerFn handler, intptr_t context) {
    EnsureLists();
    Append(&DebugConsoleCommand_sGlobal, name, usage, help, handler, context);
}

void DebugConsoleCommand_RemoveGlobal(const char* name) {
    EnsureLists();
    RemoveFrom(&DebugConsoleCommand_sGlobal, name);
}

void DebugConsoleCommand_Register(const char* name, const char* usage, const char* help,
                                  DebugConsoleCommand_HandlerFn handler, intptr_t context) {
    if (DebugConsoleCommandList* list = GetActiveList()) Append(&list->sCommands, name, usage, help, handler, context);
}

void DebugConsoleCommand_Remove(const char* name) {
    EnsureLists();
    // Uses FindList rather than GetActiveList, so removing from a console that has no list does
    // not create one.
    if (DebugConsoleCommandList* list = FindList(DebugConsole_GetActiveConsole())) RemoveFrom(&list->sCommands, name);
}

void DebugConsoleCommand_Echo(int32_t isEcho) {
    if (DebugConsoleCommandList* list = GetActiveList()) list->isEcho = isEcho;
}

void DebugConsoleCommand_ForbidGlobalCommands(int32_t isForbid) {
    if (DebugConsoleCommandList* list = GetActiveList()) list->isForbidGlobal = isForbid;
}

int32_t DebugConsoleCommand_SplitCommandLine(const char* line, char*** outWords) {
    *outWords = nullptr;
    if (!line || !*line) return 0;
    const size_t length = std::strlen(line);
    // The tokenizer works on a private copy, so the caller's line is not handed to
    // String_Tokenize.
    auto* copy = static_cast<char*>(Mem_AllocFn(length + 1, 1));
    std::memcpy(copy, line, length + 1);

    QVector* words = QVector_New(32, 32, 1);
    size_t textSize = 0;
    for (char* word = String_Tokenize(copy, DEBUGCONSOLECOMMAND_SEPARATORS); word;
         word = String_Tokenize(nullptr, DEBUGCONSOLECOMMAND_SEPARATORS)) {
        QVector_AddElement(words, word);
        // Counts each word and its terminator; removing quotes only shortens words, so the text
        // part of the block is never too small.
        textSize += std::strlen(word) + 1;
    }

    const uint32_t count = QVector_GetSize(words);
    if (count) {
        // One more pointer than words holds the null after the last word. For "say \"hi\"" that is
        // two words and three pointers, then "say" and "hi" with terminators, 7 of the 9 reserved
        // text bytes.
        const size_t arraySize = (count + 1) * sizeof(char*);
        auto* block = static_cast<char**>(Mem_AllocFn(arraySize + textSize, alignof(char*)));
        char* text = reinterpret_cast<char*>(block) + arraySize;
        for (uint32_t i = 0; i < count; ++i) {
            const char* word = static_cast<const char*>(QVector_GetElement(words, i));
            size_t n = std::strlen(word);
            // A lone '"' has one character and stays as it is, while "\"\"" becomes an empty word.
            if (n >= 2 && word[0] == '"' && word[n - 1] == '"') {
                ++word;
                n -= 2;
            }
            block[i] = text;
            std::memcpy(text, word, n);
            text[n] = 0;
            text += n + 1;
        }
        block[count] = nullptr;
        *outWords = block;
    }
    // The vector's entries point into copy, so both go only after every word has been copied into
    // the block.
    QVector_Delete(words);
    Mem_DeAllocFn(copy);
    return static_cast<int32_t>(count);
}

void DebugConsoleCommand_Parse(const char* line) {
    if (DebugConsole_GetActiveConsole() <= 0 || !line) return;
    Mem_PushAllocationState(1);
    char** argv = nullptr;
    const int32_t argc = DebugConsoleCommand_SplitCommandLine(line, &argv);
    if (argc > 0) {
        DebugConsoleCommandList* list = GetActiveList();
        // The console's own command wins over a global one of the same name.
        DebugConsoleCommand* command = FindIn(&list->sCommands, argv[0]);
        if (!command && !list->isForbidGlobal) command = FindIn(&DebugConsoleCommand_sGlobal, argv[0]);
        // The echo prints the line as given, before help, the handler or the error message.
        if (list->isEcho) {
            DebugConsole_PrintCString(line);
            DebugConsole_PrintCString("\n");
        }
        // "?" is checked before the found command, so a command registered under "?" never runs.
        if (std::strcmp(argv[0], "?") == 0) {
            PrintHelp(list, argc, argv);
        } else if (command) {
            if (command->pfHandler) command->pfHandler(argc, argv, command->nContext);
        } else {
            char message[DEBUGCONSOLECOMMAND_UNKNOWN_SIZE];
            String_sprintf(message, sizeof message, "Unknown command: '%s'", argv[0]);
            DebugConsole_PrintCString(message);
            DebugConsole_PrintCString("\n");
        }
        // The whole block is freed here, which is why the words are gone once the handler returns.
        Mem_DeAllocFn(argv);
    }
    Mem_PopAllocationState();
}
