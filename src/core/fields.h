#pragma once

#include <tuple>
#include <utility>

// Ties every field of `object` into a pair of tuples of references: first `state`, the
// fields that play reads and writes, then `rest`, those it does not (what only drawing
// uses, services the object is handed). Both are parenthesised lists of the class's field
// names in declaration order, the `state` fields declared first.
//
// The names are bound to the fields by a structured binding, which must name every field
// of the class: a field added later stops the build until it is named here, and so sorted
// into one of the two. Whatever walks the fields (a replay's hash, its snapshot) then
// reaches the new one without being told.
#define MW_TIE_FIELDS(object, state, rest)                                                \
    [&]() {                                                                               \
        auto& [MW_FIELD_NAMES state, MW_FIELD_NAMES rest] = (object);                     \
        return std::pair{std::tie(MW_FIELD_NAMES state), std::tie(MW_FIELD_NAMES rest)}; \
    }()
#define MW_FIELD_NAMES(...) __VA_ARGS__
