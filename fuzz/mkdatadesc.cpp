// The data tool's description parser on arbitrary text: every input is either
// built into an image or refused with a line and a reason, never a crash. No
// file is written.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_seeds.h"
#include "mkdata/mkdesc.h"

namespace {

// Wraps a description text as a named seed's bytes, with no terminating zero.
fuzzsupport::Seed Text(const char* name, const std::string& text) {
    return {name, std::vector<uint8_t>(text.begin(), text.end())};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Seeds the corpus with one sample description for each kind named on its first line: package,
    // model, models and animation. Together they use the keywords the parser takes, such as bones,
    // vertices, faces and rotations.
    fuzzsupport::SeedCorpus(argc, argv,
                            {Text("package", "package\nmodel box\nanim idle\nvirtual box box\nvirtual none none\n"
                                             "virtual far 8192 0\ngtt 0 -1\n"),
                             Text("model", "model\nkind 1\nbound 0 0 0 1\nbones 2 0 0\nbone r 0 0 0\n"
                                           "bone a 1 0 0\nbone b 0 1 0\nattach A 0 0 0 1\nmagic 0 0 0 2\n"
                                           "collision 0\nmaterial 0xFFFF 0xFFFF\nvertex 0 0 0 bone 1\n"
                                           "vertex 1 0 0 bone 2\nvertex 0 1 0\nface 0 1 2\n"
                                           "sphere 0 0 0 1 0 1\n"),
                             Text("models", "models\nmodel a\nlodsize 2\ncollision 1\nmaterial 1 2\n"
                                            "vertex 0 0 0 uv 0.5 0.5\nmodel b # comment\n"),
                             Text("animation", "animation idle\nrepeat 1\ntime 4800\nbones 2 0 0\n"
                                               "translation 0 0 0 0\nrotation 0 1 0 0 0 1\n"
                                               "rotation 2400 2 0.25 0 0 0.96 0 0 0 1 0 0 0 1\n"
                                               "trigger 100 -1 3 0 0 1\n")});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Inputs over 1 MiB are skipped.
    if (size > (1u << 20)) return 0;
    std::vector<uint8_t> image;
    std::string error;
    // The whole input becomes the description text, embedded zeros included.
    const bool isBuilt =
        MkDesc_Build("fuzz.desc", std::string(reinterpret_cast<const char*>(data), size), &image, &error);
    // The outcome must be consistent. A build gives a non-empty image and an empty error; a
    // refusal gives an empty image and an error. For example, isBuilt true with an empty image
    // makes the first test true and traps.
    if (isBuilt == image.empty() || isBuilt != error.empty()) __builtin_trap();
    return 0;
}
