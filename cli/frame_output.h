#pragma once
// The frames of a tag for the terminal and for JSON: each frame's id, size, encoding, and its
// texts in UTF-8 or the number of bytes it holds that are no text.

#include <iosfwd>
#include <nlohmann/json.hpp>

#include "tags/id3v2.h"

namespace kvx::cli {

// One line per frame: id, size, encoding ("-" when it has none), what it holds; control
// characters in texts shown as escapes.
void PrintFrames(std::ostream& out, const TID3v2& tag);
// One object per frame: "id", "size", "encoding" (its byte, or null), "readable", and those of
// "language", "mimeType", "description", "text" and "bytes" the frame has.
nlohmann::ordered_json FramesToJson(const TID3v2& tag);

}  // namespace kvx::cli
