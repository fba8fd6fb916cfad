// Save-game fields added to a parameter list in runs of one type: each is an
// offset in the record and its label, saved with flags 7.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "level/parameterlist.h"

struct SaveField {
    size_t nOffset;
    const char* zLabel;
};

inline ParameterList* AddSaveFields(ParameterList* list, int32_t type, std::initializer_list<SaveField> fields) {
    for (const SaveField& f : fields)
        list = ParameterList_AddParameter(list, static_cast<int32_t>(f.nOffset), type, f.zLabel, 7, nullptr);
    return list;
}
