#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The one order of employee names used everywhere (lists, exports, templates): Chinese
// collation of the zh locale, i.e. pinyin order, whatever the process locale says.
// Returns <0, 0 or >0 like strcmp. Texts are UTF-8; ill-formed bytes compare as U+FFFD.
int compareNames(std::string_view a, std::string_view b);
inline bool nameLess(std::string_view a, std::string_view b) {
    return compareNames(a, b) < 0;
}

// The positions of `names` in name order, stable: the order a stable sort with nameLess
// gives. Where the collation allows it, each name's key is made once instead of once per
// comparison, which is most of the cost of ordering a roster of tens of thousands.
std::vector<std::size_t> orderByName(const std::vector<std::string_view>& names);

// Stable, so people who share a name keep the order in which they were given.
template <typename T, typename Projection>
void stableSortByName(std::vector<T>& items, Projection nameOf) {
    std::stable_sort(items.begin(), items.end(),
                     [&nameOf](const T& a, const T& b) { return nameLess(nameOf(a), nameOf(b)); });
}

inline void sortNames(std::vector<std::string>& names) {
    stableSortByName(names, [](const std::string& s) -> std::string_view { return s; });
}

} // namespace qv
