/*
 * Turns the bytes of ID3v2 frame texts into code points, then into CP1251 or into UTF-16 with a
 * byte-order mark. Every non-Latin encoding goes through codePoints, which picks the UTF-16 or
 * UTF-8 reader; a zero code point stays in the sequence as the separator between strings of a
 * list. DecodeFrameText maps the points to CP1251 and drops marks, while ToUtf16WithMark
 * re-encodes each string little-endian behind its own mark. CutAtTerminator works on the raw bytes
 * alone.
 */
#include "tags/frame_text.h"

#include "common/cp1251.h"

namespace kvx {
namespace {

constexpr char32_t kByteOrderMark = 0xFEFF;

std::uint8_t byteAt(std::string_view s, std::size_t i) { return static_cast<std::uint8_t>(s[i]); }

// Collects code points from UTF-16 code units, pairing surrogates; false for a lone one.
class SurrogatePairs {
 public:
  explicit SurrogatePairs(std::u32string& out) : out_(out) {}
  // A high surrogate is held until the next unit: D83D then DE00 gives 0x10000 + (0x3D << 10) +
  // 0x200 = 0x1F600. A second high unit, a low unit without a high one, or a plain unit after a
  // high one fails.
  bool Add(char16_t unit) {
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (high_) return false;
      high_ = unit;
      return true;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
      if (!high_) return false;
      out_ += static_cast<char32_t>(0x10000 + ((high_ - 0xD800) << 10) + (unit - 0xDC00));
      high_ = 0;
      return true;
    }
    if (high_) return false;
    out_ += unit;
    return true;
  }
  // False when the text ends on a high surrogate still waiting for its partner.
  bool Done() const { return high_ == 0; }

 private:
  std::u32string& out_;
  char16_t high_ = 0;
};

enum class ByteOrder { Unknown, Little, Big };

// Each string of the list may open with its own mark; without one it keeps the order of the
// string before it, and a first string of encoding 1 has none to keep.
bool utf16CodePoints(std::string_view bytes, ByteOrder order, std::u32string& out) {
  SurrogatePairs points(out);
  bool atStart = true;
  std::size_t i = 0;
  // Only whole pairs are read here; the loop leaves i at an odd last byte, if there is one.
  for (; i + 1 < bytes.size(); i += 2) {
    const std::uint8_t b0 = byteAt(bytes, i), b1 = byteAt(bytes, i + 1);
    // atStart is set again after each zero unit, so every string of a list may carry its own mark;
    // a mark met elsewhere goes to Add as U+FEFF.
    if (atStart && ((b0 == 0xFF && b1 == 0xFE) || (b0 == 0xFE && b1 == 0xFF))) {
      order = b0 == 0xFF ? ByteOrder::Little : ByteOrder::Big;
      atStart = false;
      continue;
    }
    // With no order known yet, only a zero unit is accepted, which is an empty string of the list.
    if (order == ByteOrder::Unknown) {
      if (b0 != 0 || b1 != 0) return false;
      out += U'\0';  // an empty string ends
      continue;
    }
    const auto unit =
        static_cast<char16_t>(order == ByteOrder::Little ? b0 | b1 << 8 : b0 << 8 | b1);
    if (!points.Add(unit)) return false;
    atStart = unit == 0;
  }
  // An odd last byte is read as a unit whose other byte is zero.
  if (i < bytes.size() && byteAt(bytes, i) != 0) {
    if (order == ByteOrder::Unknown || !points.Add(byteAt(bytes, i))) return false;
  }
  return points.Done();
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool utf8CodePoints(std::string_view bytes, std::u32string& out) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::uint8_t lead = byteAt(bytes, i++);
    if (lead < 0x80) {
      out += lead;
      continue;
    }
    std::size_t more;
    char32_t cp, least;
    // C0 and C1 are refused up front since they can only start overlong forms; overlong E0 and F0
    // forms are caught against least after decoding.
    if (lead >= 0xC2 && lead <= 0xDF) {
      more = 1, cp = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      more = 2, cp = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      more = 3, cp = lead & 0x07, least = 0x10000;
    } else {
      return false;
    }
    // A sequence cut short by the end of the input fails.
    if (bytes.size() - i < more) return false;
    for (std::size_t k = 0; k < more; ++k) {
      const std::uint8_t c = byteAt(bytes, i++);
      if ((c & 0xC0) != 0x80) return false;
      cp = cp << 6 | (c & 0x3F);
    }
    // E0 80 80 decodes to 0, below least 0x800, so it is refused as overlong; F4 90 80 80 decodes
    // to 0x110000, above the limit.
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    out += cp;
  }
  return true;
}

// The code points of a text of encoding 1, 2 or 3.
bool codePoints(TextEncoding encoding, std::string_view bytes, std::u32string& out) {
  switch (encoding) {
    case TextEncoding::Utf16:
      return utf16CodePoints(bytes, ByteOrder::Unknown, out);
    case TextEncoding::Utf16Be:
      return utf16CodePoints(bytes, ByteOrder::Big, out);
    case TextEncoding::Utf8:
      return utf8CodePoints(bytes, out);
    case TextEncoding::Latin:
      break;
  }
  // Latin is handled by the callers before they get here.
  return false;
}

// Writes one unit low byte first, to match the FF FE mark put before each string.
void appendUnit(std::string& out, char16_t unit) {
  out += static_cast<char>(unit & 0xFF);
  out += static_cast<char>(unit >> 8);
}

}  // namespace

std::optional<TextEncoding> TextEncodingOf(std::uint8_t byte) {
  if (byte > 3) return std::nullopt;
  return static_cast<TextEncoding>(byte);
}

std::optional<TerminatedText> CutAtTerminator(TextEncoding encoding, std::string_view bytes) {
  if (encoding == TextEncoding::Latin || encoding == TextEncoding::Utf8) {
    const auto end = bytes.find('\0');
    if (end == std::string_view::npos) return std::nullopt;
    return TerminatedText{bytes.substr(0, end), bytes.substr(end + 1)};
  }
  // Only even offsets are tested, so in 41 00 00 42 the two middle zeros belong to different units
  // and do not end the string; rest skips both terminator bytes.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    if (bytes[i] == '\0' && bytes[i + 1] == '\0')
      return TerminatedText{bytes.substr(0, i), bytes.substr(i + 2)};
  return std::nullopt;
}

std::optional<std::string> DecodeFrameText(TextEncoding encoding, std::string_view bytes) {
  if (encoding == TextEncoding::Latin) return std::string(bytes);
  std::u32string points;
  points.reserve(bytes.size());
  if (!codePoints(encoding, bytes, points)) return std::nullopt;
  std::string text;
  text.reserve(points.size());
  for (char32_t cp : points) {
    if (cp == kByteOrderMark) continue;
    // Points above U+FFFF become '?'.
    text += cp < 0x10000 ? Cp1251FromUnit(static_cast<char16_t>(cp)) : '?';
  }
  return text;
}

std::optional<std::string> ToUtf16WithMark(TextEncoding encoding, std::string_view bytes) {
  // Encodings 0 and 1 come back exactly as given.
  if (encoding == TextEncoding::Latin || encoding == TextEncoding::Utf16) return std::string(bytes);
  std::u32string points;
  if (!codePoints(encoding, bytes, points)) return std::nullopt;
  std::string out;
  out.reserve(bytes.size() * 2 + 2);
  bool inString = false;
  for (char32_t cp : points) {
    // A zero point writes a two-byte terminator, so the next non-empty string opens with its own
    // mark.
    if (cp == 0) {
      out.append(2, '\0');
      inString = false;
      continue;
    }
    // Marks already in the text are dropped, so each string carries only the FF FE written when it
    // starts.
    if (cp == kByteOrderMark) continue;
    if (!inString) out += "\xFF\xFE";
    inString = true;
    if (cp < 0x10000) {
      appendUnit(out, static_cast<char16_t>(cp));
    } else {
      // For U+1F600, 0xF600 >> 10 = 0x3D gives D83D, and 0xF600 & 0x3FF = 0x200 gives DE00.
      appendUnit(out, static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      appendUnit(out, static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    }
  }
  return out;
}

}  // namespace kvx
