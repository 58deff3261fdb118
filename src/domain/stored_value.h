#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace qv {

// One value of a stored JSON object (a setting, a remembered choice) read by its type.
// Missing: the fallback. Of another type — a hand edit, an older or newer version — also
// the fallback, and `path` goes into `wrongTypes` so that the caller can say so in its log:
// a damaged value must neither switch a feature off silently nor throw out of a flow, as
// nlohmann's value() and get() do.
template <class T, class JsonT>
T storedValueOr(const JsonT& object, std::string_view key, T fallback,
                std::vector<std::string>* wrongTypes = nullptr, std::string_view path = {}) {
    if (!object.is_object())
        return fallback;
    const auto found = object.find(std::string(key));
    if (found == object.end())
        return fallback;
    bool fits = false;
    if constexpr (std::is_same_v<T, bool>)
        fits = found->is_boolean();
    else if constexpr (std::is_integral_v<T>)
        fits = found->is_number_integer();
    else if constexpr (std::is_floating_point_v<T>)
        fits = found->is_number();
    else if constexpr (std::is_same_v<T, std::string>)
        fits = found->is_string();
    else
        static_assert(std::is_same_v<T, bool>, "a stored value is a boolean, number or text");
    if (fits)
        return found->template get<T>();
    if (wrongTypes)
        wrongTypes->push_back(path.empty() ? std::string(key) : std::string(path));
    return fallback;
}

} // namespace qv
