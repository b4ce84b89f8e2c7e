#pragma once
// The texts inside ID3v2 frames: the four forms an encoding byte names, where their strings end,
// and their conversion to the core's CP1251.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kvx {

// The values of a frame's text encoding byte.
enum class TextEncoding : std::uint8_t { Latin = 0, Utf16 = 1, Utf16Be = 2, Utf8 = 3 };

// The encoding a byte names; nullopt for a byte above 3.
std::optional<TextEncoding> TextEncodingOf(std::uint8_t byte);

// A string of a frame cut at its terminator: what comes before it and what follows it.
struct TerminatedText {
  std::string_view text;
  std::string_view rest;
};

// Cuts `bytes` at the first terminator of the encoding: one zero byte, or two at an even offset
// for UTF-16. Nullopt when there is none.
std::optional<TerminatedText> CutAtTerminator(TextEncoding encoding, std::string_view bytes);

// The strings in `bytes` as CP1251, a zero byte between two strings of a list. Encoding 0 is
// taken byte for byte (peers write CP1251 there); UTF-16 follows each string's byte-order mark,
// a string of encoding 1 without one, a lone surrogate or malformed UTF-8 making the whole text
// unreadable (nullopt). A character CP1251 lacks becomes "?"; a byte-order mark is never text.
std::optional<std::string> DecodeFrameText(TextEncoding encoding, std::string_view bytes);

// The same strings as UTF-16 with a byte-order mark (encoding 1), which version 3 of the standard
// allows; nullopt when they cannot be read. Terminators stay where they were.
std::optional<std::string> ToUtf16WithMark(TextEncoding encoding, std::string_view bytes);

}  // namespace kvx
