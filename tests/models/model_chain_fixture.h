// The start-up chain with generated models: a test publishes model files and a
// package as read-only resources and loads the package into the running chain.
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "common/chain_fixture.h"
#include "foundation/resource.h"
#include "mkdata/mefwriter.h"
#include "mkdata/mtpwriter.h"
#include "models/mtp.h"

namespace vaq2test {

class ModelChainTest : public ChainFixture {
protected:
    // Publishes the model file "LOCAL:models/<name>.mef".
    void Model(const std::string& name, const MkModel& model) {
        Rom("LOCAL:models/" + name + ".mef", MkModel_Write(model));
    }
    // Publishes and loads the package with its (empty) model archive.
    MTP* Package(const std::string& name, const MkPackage& package) {
        Rom("LOCAL:test/" + name + ".mtp", MkPackage_Write(package));
        Rom("LOCAL:test/models/" + name + ".res", {'R', 'E', 'S'});
        MTP_SetRootDir("LOCAL:test/");
        return MTP_Load(name.c_str());
    }

private:
    void Rom(const std::string& name, std::vector<uint8_t> bytes) {
        images_.push_back(std::move(bytes));
        ASSERT_NE(
            Resource_NewROMResource(name.c_str(), static_cast<int32_t>(images_.back().size()), images_.back().data()),
            nullptr)
            << name;
    }
    std::deque<std::vector<uint8_t>> images_;
};

}  // namespace vaq2test
