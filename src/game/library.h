// The start-up and shut-down chain. The program is a stack of libraries; each
// library's open function opens the library beneath it and then its own modules
// in a fixed order, and its close function closes its own modules (in reverse,
// with the exceptions the chain table names) and then the library beneath it.
// One table holds every library's modules; adding a module is one row. App_Open calls J_Open and App_Close
// calls J_Close, once each per process (a test program may reopen the chain after
// Library_ResetForTest).
#pragma once
#include <cstdint>

void A_Open();
void A_Close();
void B_Open();
void B_Close();
void C_Open();
void C_Close();
void D_Open();
void D_Close();
void E0_Open();
void E0_Close();
void E1_Open();
void E1_Close();
void E2_Open();
void E2_Close();
void E3_Open();
void E3_Close();
void E_Open();
void E_Close();
void F_Open();
void F_Close();
void G_Open();
void G_Close();
void H_Open();
void H_Close();
void I_Open();
void I_Close();
void J_Open();
void J_Close();

// One row of the chain table. A library row (no open function) starts a
// library, named by zName; the rows after it, up to the next library row, are
// its modules and steps in open order. A module is named by its prefix ("Zoom"
// for Zoom_Open) and has a close function; a step that is not a module is named
// by its function and has none. A module closes in the reverse of the open
// order, or, when zClosesAfter names another module of its library, directly
// after that one.
struct LibraryRow {
    const char* zName;
    void (*Open)();
    void (*Close)();
    const char* zClosesAfter;
};
// The chain table, bottom library first; row n is null outside 0 to count - 1.
int32_t Library_GetNumberOfRows();
const LibraryRow* Library_GetRow(int32_t n);

// The record of what the chain called, in call order: a module is named by its
// prefix ("Zoom" for Zoom_Open), a step that is not a module by its function
// ("LDebug_EnableLogging", "AnimQTask_OpenTypes", "File_RegisterAlias",
// "MTP_SetOpenedLODVirModels"). Entry n is null outside 0 to count - 1.
constexpr int32_t LIBRARY_TRACE_SIZE = 512;
const char* Library_GetOpened(int32_t n);
int32_t Library_GetNumberOfOpened();
const char* Library_GetClosed(int32_t n);
int32_t Library_GetNumberOfClosed();
// Blocks the tracked heap still held when the chain reached Mem_Close (which
// frees them): what the modules leaked. -1 before the chain has closed.
int32_t Library_GetBlocksLeftAtMemClose();

// Test programs only: after the chain has closed, lets it open again in the same
// process (the display's once-per-process guard is cleared) and empties the
// records above. Fatal while the chain is open.
void Library_ResetForTest();
