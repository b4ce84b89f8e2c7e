#pragma once
// The window's edge of the code page: CP1251 and UTF-8 texts to and from QString.

#include <QString>
#include <string>
#include <string_view>

#include "common/cp1251.h"

namespace kvx::app {

inline QString FromCp1251(std::string_view text) {
  const std::u16string wide = Cp1251ToUtf16(text);
  return QString::fromUtf16(wide.data(), static_cast<qsizetype>(wide.size()));
}

inline std::string ToCp1251(const QString& text) {
  return Utf16ToCp1251(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                           static_cast<std::size_t>(text.size())));
}

inline QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string ToUtf8(const QString& text) { return text.toStdString(); }

}  // namespace kvx::app
