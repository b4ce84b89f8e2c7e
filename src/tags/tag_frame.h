#pragma once
// One frame of an ID3v2 tag: the content a reader gets from it, the parts a user reads in it,
// and its form in a version 3 tag.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tags/frame_text.h"

namespace kvx {

inline constexpr std::size_t kFrameHeaderSize = 10;

// One frame as a tag holds it.
struct TagFrame {
  std::string_view id;  // four bytes
  std::uint8_t statusFlags = 0;
  std::uint8_t formatFlags = 0;
  std::string_view data;        // behind the header, as stored
  std::uint8_t version = 3;     // the major version of its tag: 3 or 4
  bool unsynchronised = false;  // version 4: the tag's header marks every frame unsynchronised
};

// The bytes with their unsynchronisation undone: every FF 00 back to FF.
std::string Resynchronised(std::string_view bytes);

// The frame's content behind what its flags add in front of it (group, encryption method, data
// length), its unsynchronisation undone (`scratch` then holds it). Nullopt when it is compressed
// or encrypted, or too short for what its flags announce.
std::optional<std::string_view> FrameContent(const TagFrame& frame, std::string& scratch);

// How a frame's content is laid out, by its id.
enum class FrameKind {
  Text,      // T***: encoding, strings
  UserText,  // TXXX: encoding, description, strings
  Comment,   // COMM, USLT: encoding, language, description, text
  UserUrl,   // WXXX: encoding, description, URL
  Url,       // W***: URL
  Picture,   // APIC: encoding, MIME type, picture type, description, picture
  Private,   // PRIV: owner, data
  Other,     // bytes this reader does not look into
};
FrameKind FrameKindOf(std::string_view id);

// The parts of a frame a user reads. Texts are CP1251; a URL is taken byte for byte, as every
// text of encoding 0.
struct FrameFields {
  FrameKind kind = FrameKind::Other;
  std::optional<TextEncoding> encoding;    // frames with an encoding byte
  std::string language;                    // Comment
  std::optional<std::string> description;  // UserText, Comment, UserUrl, Picture; Private: owner
  // Text, UserText, Comment: the text (strings of a list apart by a zero byte, none after the
  // last); Url, UserUrl: the URL.
  std::optional<std::string> text;
  std::string mimeType;         // Picture
  std::size_t binaryBytes = 0;  // Picture, Private, Other: the bytes that are no text
  bool readable = true;  // false: a text could not be decoded, or the content is out of reach
};

// The parts of a frame with id `id` and content `content` (FrameContent).
FrameFields ReadFrameFields(std::string_view id, std::string_view content);
// The same for a whole frame; unreadable when its content is compressed or encrypted.
FrameFields ReadFrameFields(const TagFrame& frame);

// Appends the frame as a version 3 tag holds it: a version 3 frame byte for byte; a version 4
// frame with a plain size, its flags moved to their version 3 places (unsynchronisation and the
// data length, which version 3 lacks, undone or dropped) and its texts of encoding 2 or 3 made
// UTF-16 with a byte-order mark. False, with nothing appended, for a version 4 frame that cannot
// be put in that form: compressed without its data length, too short for its flags, or left
// without a byte.
bool AppendVersion3Frame(const TagFrame& frame, std::string& out);

}  // namespace kvx
