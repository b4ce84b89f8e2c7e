#pragma once
// What scripts and people read of an enum's values, listed once per enum: a stable key for JSON
// output and a short Russian text, so that the two cannot drift apart.

#include <cstddef>

namespace kvx {

template <typename Enum>
struct EnumName {
  Enum value;
  const char* key;   // stable, for scripts: "not-in-table", ...
  const char* text;  // Russian, for reports
};

// True when `table` lists the values 0, 1, 2, ... in order, so that a value is its entry's index.
template <typename Enum, std::size_t N>
constexpr bool ListedInOrder(const EnumName<Enum> (&table)[N]) {
  for (std::size_t i = 0; i < N; ++i)
    if (static_cast<std::size_t>(table[i].value) != i) return false;
  return true;
}

// The key of `value` in a table ListedInOrder; "" for a value it lacks.
template <typename Enum, std::size_t N>
constexpr const char* EnumKey(const EnumName<Enum> (&table)[N], Enum value) {
  const auto i = static_cast<std::size_t>(value);
  return i < N ? table[i].key : "";
}

// The text of `value` in a table ListedInOrder; "" for a value it lacks.
template <typename Enum, std::size_t N>
constexpr const char* EnumText(const EnumName<Enum> (&table)[N], Enum value) {
  const auto i = static_cast<std::size_t>(value);
  return i < N ? table[i].text : "";
}

}  // namespace kvx
