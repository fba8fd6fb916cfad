// Images the model benchmarks publish as read-only resources: model files
// under "LOCAL:models/" and a package naming them, with its empty archive,
// under "LOCAL:bench/".
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "common/model_modules.h"
#include "mkdata/mefwriter.h"
#include "mkdata/mtpwriter.h"
#include "models/mtp.h"

struct BenchImages {
    std::deque<std::vector<uint8_t>> atImages;  // live as long as the resources

    void Publish(const std::string& name, std::vector<uint8_t> bytes) {
        atImages.push_back(std::move(bytes));
        Resource_NewROMResource(name.c_str(), static_cast<int32_t>(atImages.back().size()), atImages.back().data());
    }
    void PublishModel(const std::string& name, const MkModel& model) {
        Publish("LOCAL:models/" + name + ".mef", MkModel_Write(model));
    }
    // A package whose virtual models are the published models of the same
    // names, in order; loaded from "LOCAL:bench/".
    MTP* LoadPackage(const std::string& package, const std::vector<std::string>& models) {
        MkPackage p;
        p.azModels = p.azVirModels = models;
        for (size_t i = 0; i < models.size(); ++i) p.atInstances.push_back({static_cast<int32_t>(i), {}});
        Publish("LOCAL:bench/" + package + ".mtp", MkPackage_Write(p));
        Publish("LOCAL:bench/models/" + package + ".res", {'R', 'E', 'S'});
        MTP_SetRootDir("LOCAL:bench/");
        return MTP_Load(package.c_str());
    }
};

// The modules beneath model packages, opened after the world modules.
using vaq2test::CloseModelFileModules;
using vaq2test::OpenModelFileModules;
