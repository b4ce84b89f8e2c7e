/*
 * Turns each frame of an ID3v2 tag into a terminal line or a JSON object. Both paths read a frame
 * once with ReadFrameFields and build their result from the same fields: the id and data size, the
 * encoding when the frame has one, and either its texts or the count of its bytes that are no
 * text. Every text from the frame goes through OneLine or Out before it is written.
 */
#include "frame_output.h"

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli_support.h"
#include "tags/tag_frame.h"

namespace kvx::cli {
namespace {

// The name of an encoding as this program reads it: encoding 0 is CP1251 here.
const char* EncodingName(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Latin:
      break;
    case TextEncoding::Utf16:
      return "UTF-16";
    case TextEncoding::Utf16Be:
      return "UTF-16BE";
    case TextEncoding::Utf8:
      return "UTF-8";
  }
  return "CP1251";
}

// "2 байта", "5 байт".
std::string Bytes(std::size_t n) {
  // Russian plural: a count ending in 2 to 4 takes "байта" unless it ends in 12 to 14, so 3 and 22
  // give "байта", while 5, 12 and 21 give "байт".
  const std::size_t last = n % 10, tens = n % 100;
  const bool few = last >= 2 && last <= 4 && !(tens >= 12 && tens <= 14);
  return std::to_string(n) + (few ? " байта" : " байт");
}

// A text on one line: control characters shown as escapes.
std::string OneLine(std::string_view cp1251) {
  std::string escaped;
  for (char c : cp1251) {
    const auto b = static_cast<unsigned char>(c);
    // Bytes from 32 up, CP1251 letters among them, are kept as they are; only bytes below 32 are
    // escaped.
    if (b >= 32) {
      escaped += c;
    } else if (c == '\n') {
      escaped += "\\n";
    } else if (c == '\r') {
      escaped += "\\r";
    } else if (c == '\t') {
      escaped += "\\t";
    } else {
      // Any other control byte becomes \x and two hex digits, high nibble first: byte 27 gives 1
      // and 11, so "\x1B".
      const char* hex = "0123456789ABCDEF";
      escaped += "\\x";
      escaped += hex[b >> 4];
      escaped += hex[b & 15];
    }
  }
  return Out(escaped);
}

// What a frame holds, on one line: its texts, or how many bytes it holds that are no text.
std::string FrameContentLine(const FrameFields& f) {
  // An unreadable frame shows only that, none of its other fields.
  if (!f.readable) return "не читается";
  std::vector<std::string> parts;
  if (!f.language.empty()) parts.push_back("язык " + OneLine(f.language));
  if (!f.mimeType.empty()) parts.push_back(OneLine(f.mimeType));
  if (f.description)
    parts.push_back((f.kind == FrameKind::Private ? "владелец \"" : "описание \"") +
                    OneLine(*f.description) + "\"");
  // The count shows whenever the frame has bytes beyond its texts, and also for a frame with no
  // text at all, where it can read "0 байт данных".
  if (f.binaryBytes > 0 || !f.text) parts.push_back(Bytes(f.binaryBytes) + " данных");
  std::string line;
  // Parts are joined by commas and the text follows a colon: language rus, a description x and
  // text y give: язык rus, описание "x": y.
  for (const auto& p : parts) line += (line.empty() ? "" : ", ") + p;
  if (f.text) line += (line.empty() ? "" : ": ") + OneLine(*f.text);
  return line;
}

}  // namespace

void PrintFrames(std::ostream& out, const TID3v2& tag) {
  for (const TagFrame& frame : tag.Frames()) {
    const FrameFields f = ReadFrameFields(frame);
    // The id is escaped like any text; the size is the frame's whole data, texts included.
    out << OneLine(frame.id) << "  " << Bytes(frame.data.size()) << "  "
        << (f.encoding ? EncodingName(*f.encoding) : "-") << "  " << FrameContentLine(f) << '\n';
  }
}

nlohmann::ordered_json FramesToJson(const TID3v2& tag) {
  auto frames = nlohmann::ordered_json::array();
  for (const TagFrame& frame : tag.Frames()) {
    const FrameFields f = ReadFrameFields(frame);
    nlohmann::ordered_json item = {{"id", Out(frame.id)}, {"size", frame.data.size()}};
    // The encoding is written as its number, or null when the frame has none; the terminal line
    // shows its name instead.
    item["encoding"] = f.encoding ? nlohmann::ordered_json(static_cast<int>(*f.encoding))
                                  : nlohmann::ordered_json();
    item["readable"] = f.readable;
    if (!f.language.empty()) item["language"] = Out(f.language);
    if (!f.mimeType.empty()) item["mimeType"] = Out(f.mimeType);
    if (f.description) item["description"] = Out(*f.description);
    if (f.text) item["text"] = Out(*f.text);
    // The same test as the terminal line, so "bytes" appears exactly when that line shows a count.
    if (f.binaryBytes > 0 || !f.text) item["bytes"] = f.binaryBytes;
    frames.push_back(std::move(item));
  }
  return frames;
}

}  // namespace kvx::cli
