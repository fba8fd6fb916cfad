// Parameter-list tables shared by the sky, water and light objects.
#pragma once
#include <cstddef>
#include <cstdint>

#include "level/parameterlist.h"

struct EnvParameter {
    size_t nOffset;
    int32_t nType;
    const char* zLabel;
    bool isRanged = false;
    double fMinimum = 0.0;
    double fMaximum = 0.0;
};

// A list of the given capacity with every entry saved (flags 7), in order.
inline ParameterList* EnvParameters_Build(const EnvParameter* entries, int32_t n, int32_t capacity) {
    ParameterList* list = ParameterList_New(capacity);
    for (int32_t i = 0; i < n; ++i) {
        const EnvParameter& e = entries[i];
        const auto offset = static_cast<int32_t>(e.nOffset);
        list = e.isRanged ? ParameterList_AddParameterMinMax(list, offset, e.nType, e.zLabel, 7, e.fMinimum, e.fMaximum)
                          : ParameterList_AddParameter(list, offset, e.nType, e.zLabel, 7, nullptr);
    }
    return list;
}
