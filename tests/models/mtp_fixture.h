// Model packages and model files for the models tests: the data writers make
// the images, which are published as read-only resources under the names the
// loaders ask for.
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "foundation/file.h"
#include "foundation/memory.h"
#include "foundation/pc_appcontext.h"
#include "foundation/resource.h"
#include "models/hierarchy.h"
#include "models/mtp.h"
#include "models/mtp_samples.h"
#include "presentation/rendermode.h"

namespace vaq2test {

struct MtpEnv {
    TempDir dir;
    ScopedCwd cwd{dir.path()};
    std::deque<std::vector<uint8_t>> images;
    std::string zRoot = "LOCAL:common/";

    MtpEnv() {
        File_Open();
        Resource_Open();
        RenderMode_Open();
        Hierarchy_Open();
        MTP_Open();
        AppContext_SetServerDedicatedState(1);
    }
    ~MtpEnv() {
        MTP_Close();
        Hierarchy_Close();
        RenderMode_Close();
        Resource_Close();
        File_Close();
        AppContext_SetServerDedicatedState(0);
    }

    // Publishes the bytes under the name; they live as long as the set-up.
    void Rom(const std::string& name, std::vector<uint8_t> bytes) {
        images.push_back(std::move(bytes));
        if (images.back().empty()) images.back().push_back(0);
        ASSERT_NE(
            Resource_NewROMResource(name.c_str(), static_cast<int32_t>(images.back().size()), images.back().data()),
            nullptr)
            << name;
    }
    void Model(const std::string& name, const MkModel& model) {
        Rom("LOCAL:models/" + name + ".mef", MkModel_Write(model));
    }
    // The package and its model archive under the current root.
    void Package(const std::string& name, const MkPackage& package) {
        Rom(zRoot + name + ".mtp", MkPackage_Write(package));
        Rom(zRoot + "models/" + name + ".res", {'R', 'E', 'S'});
    }
    MTP* Load(const std::string& name) {
        MTP_SetRootDir(zRoot.c_str());
        return MTP_Load(name.c_str());
    }
};

}  // namespace vaq2test
