#pragma once
// The text of the settings page's memo, line by line (trailing and doubled blanks included).

namespace kvx::app {

inline constexpr int kMemoLineCount = 28;
extern const char* const kMemoLines[kMemoLineCount];

}  // namespace kvx::app
