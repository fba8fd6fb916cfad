// Fixture for script tests that read and write files: the file layer ("LOCAL:"
// on a temporary working directory), resources and the script language, on
// the tracked heap.
#pragma once
#include "common/test_support.h"
#include "foundation/file.h"
#include "foundation/heap_fixture.h"
#include "foundation/resource.h"
#include "script/script.h"

class ScriptFileTest : public HeapTest {
protected:
    vaq2test::TempDir dir_;
    vaq2test::ScopedCwd cwd_{dir_.path()};

    void SetUp() override {
        HeapTest::SetUp();
        File_Open();
        Resource_Open();
        Script_Open();
    }
    void TearDown() override {
        Script_Close();
        Resource_Close();
        File_Close();
        HeapTest::TearDown();
    }
};
