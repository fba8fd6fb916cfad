// Opening and closing the start-up chain in tests. One test program may open
// and close the chain once per test: CloseChain lets it open again.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "common/sample_data.h"
#include "common/test_support.h"

namespace vaq2test {

// What main does before App_Open: joins "vaq2server" and args into the command
// line, sets a dedicated server's defaults and applies the shell's options.
void PrepareServerSettings(const std::vector<const char*>& args = {});
// PrepareServerSettings(args), then J_Open.
void OpenChain(const std::vector<const char*>& args = {});
// J_Close, then AllowChainReopen().
void CloseChain();
// After a chain closed some other way (App_Close, or J_Close in the test body):
// lets the next test open it again.
void AllowChainReopen();

// Opens the chain in SetUp and closes it in TearDown, with a fresh temporary
// working directory holding the built sample data (start-up needs its
// scripts; the warning log is written there at close). Override
// ChainArgs to give options. A derived SetUp sets its injected hooks (the flow
// clock, ...) first and then calls ChainFixture::SetUp(); a derived TearDown
// deletes what it made and then calls ChainFixture::TearDown().
class ChainFixture : public testing::Test {
protected:
    virtual std::vector<const char*> ChainArgs() const { return {}; }
    void SetUp() override {
        ASSERT_TRUE(InstallSampleData(dir_.path())) << "the sample data is not built";
        OpenChain(ChainArgs());
    }
    void TearDown() override { CloseChain(); }

    TempDir dir_;
    ScopedCwd cwd_{dir_.path()};
};

}  // namespace vaq2test
