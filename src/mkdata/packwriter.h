// The resource-pack writer: an "IRES" TVF container of named members, the form
// in which the server loads archives of models, fonts and sprites. Shared by
// vaq2-pack and vaq2-mkdata.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct MkPackMember {
    // A name list ("PATH" body) instead of data ("BODY").
    bool isList = false;
    // The full resource name the server looks up ("LOCAL:models/box.mef").
    std::string zName;
    // The data, or for a list its names separated by ";".
    std::vector<uint8_t> atBody;
};

struct MkPack {
    std::vector<MkPackMember> atMembers;
};

// Fills every list member with the names, in member order, of the data members
// whose names begin with the list's name and "/".
void MkPack_FillLists(MkPack* pack);

// The pack's image; empty when it does not fit in a TVF image.
std::vector<uint8_t> MkPack_Write(const MkPack& pack);
