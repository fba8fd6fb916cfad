// Doors: what a lower layer needs from a module above it comes through a table
// of functions of one concern, which the upper module installs when it opens;
// until then (and for an entry a table leaves null) the neutral answer holds.
//
// A door with more than a handful of entries is written once, as a list of
// entries X(answer type, name, (parameters), (arguments), neutral answer), from
// which its header makes the table's fields (DOOR_FIELD) and the wrappers'
// declarations, and its source the neutral functions (DOOR_NEUTRAL), the
// neutral table (DOOR_NEUTRAL_ENTRY) and the wrappers (DOOR_CALL). The neutral
// answer is an expression over the parameters, empty for none or zero.
#pragma once
#include <cstdint>
#include <utility>

template <typename... T>
constexpr void Door_Ignore(const T&...) {}

// The answer of a neutral function: R() when none is given.
template <typename R, typename... V>
constexpr R Door_Answer(V&&... value) {
    if constexpr (sizeof...(V) == 0)
        return R();
    else
        return R(std::forward<V>(value)...);
}

// Empties a text buffer a neutral function was handed; answers 0.
inline int32_t Door_Clear(char* buffer, int32_t size) {
    if (buffer && size > 0) buffer[0] = '\0';
    return 0;
}

#define DOOR_FIELD(ret, name, params, args, neutral) ret(*pf##name) params = nullptr;
#define DOOR_NEUTRAL(ret, name, params, args, neutral) \
    ret Neutral_##name params {                         \
        Door_Ignore args;                                \
        return Door_Answer<ret>(neutral);                \
    }
#define DOOR_NEUTRAL_ENTRY(ret, name, params, args, neutral) .pf##name = Neutral_##name,
// The installed entry, or the neutral one where the table leaves it null.
#define DOOR_CALL(table, neutralTable, name) ((table)->pf##name ? (table)->pf##name : (neutralTable).pf##name)
