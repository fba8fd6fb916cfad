// Fixture for tests of the debug consoles: opens the console module on a clean
// heap and reads back what the active console holds.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/debugconsole.h"
#include "heap_fixture.h"

class ConsoleTest : public HeapTest {
protected:
    void SetUp() override {
        HeapTest::SetUp();
        DebugConsole_Open();
    }
    void TearDown() override {
        DebugConsole_Close();
        HeapTest::TearDown();
    }
};

// Lines of the active console.
inline std::vector<std::string> ConsoleLines() {
    std::vector<std::string> lines;
    char buffer[8192];
    for (int32_t row = 0; row < DebugConsole_GetLines(); ++row)
        lines.emplace_back(buffer, static_cast<size_t>(DebugConsole_GetLineCString(buffer, sizeof buffer, row)));
    return lines;
}

// Lines of the active console joined with line breaks.
inline std::string ConsoleText() {
    std::string text;
    for (const std::string& line : ConsoleLines()) text += line + "\n";
    return text;
}
