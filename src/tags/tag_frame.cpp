/*
 * Turns the stored bytes of one ID3v2 frame into readable parts, and into their version 3 form.
 * FrameContent strips the bytes that the format flags put in front of the content (through
 * version4Parts for version 4) and undoes unsynchronisation. ReadFrameFields then lays that
 * content out by the FrameKindOf of the id and decodes its texts. AppendVersion3Frame copies
 * version 3 frames byte for byte and rebuilds version 4 frames with version 3 flags, plain sizes
 * and UTF-16 texts. A view returned into a `scratch` string is valid only while that scratch lives
 * unchanged.
 */
#include "tags/tag_frame.h"

namespace kvx {
namespace {

// Version 3 format flags.
constexpr std::uint8_t kV3Compressed = 0x80;
constexpr std::uint8_t kV3Encrypted = 0x40;
constexpr std::uint8_t kV3Grouped = 0x20;
// Version 4 format flags.
constexpr std::uint8_t kV4Grouped = 0x40;
constexpr std::uint8_t kV4Compressed = 0x08;
constexpr std::uint8_t kV4Encrypted = 0x04;
constexpr std::uint8_t kV4Unsynchronised = 0x02;
constexpr std::uint8_t kV4DataLength = 0x01;

// The byte is read as unsigned, so 0xFF compares as 255 rather than as a negative char.
std::uint8_t byteAt(std::string_view s, std::size_t i) { return static_cast<std::uint8_t>(s[i]); }

void appendBe32(std::string& out, std::uint32_t n) {
  // Most significant byte first: 261 gives 00 00 01 05. Version 3 frame sizes are plain numbers,
  // not syncsafe.
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((n >> shift) & 0xFF);
}

// A version 4 frame taken apart: what its flags add, and the content behind.
struct Version4Parts {
  std::optional<std::uint8_t> group;
  std::optional<std::uint8_t> method;  // encryption
  std::optional<std::uint32_t> dataLength;
  bool compressed = false;
  std::string_view content;
};

std::optional<Version4Parts> version4Parts(const TagFrame& frame, std::string& scratch) {
  std::string_view d = frame.data;
  // Unsynchronisation is undone before the flag bytes are read, so those bytes are the real ones;
  // `scratch` owns the result and `d` views it.
  if (frame.unsynchronised || (frame.formatFlags & kV4Unsynchronised)) {
    scratch = Resynchronised(d);
    d = scratch;
  }
  Version4Parts parts;
  std::size_t pos = 0;
  auto take = [&](std::size_t n) {
    // The check is written as a subtraction so that a large `n` cannot overflow `pos`; `pos` never
    // passes `d.size()`.
    if (d.size() - pos < n) return false;
    pos += n;
    return true;
  };
  if (frame.formatFlags & kV4Grouped) {
    if (!take(1)) return std::nullopt;
    parts.group = byteAt(d, pos - 1);
  }
  if (frame.formatFlags & kV4Encrypted) {
    if (!take(1)) return std::nullopt;
    parts.method = byteAt(d, pos - 1);
  }
  if (frame.formatFlags & kV4DataLength) {
    if (!take(4)) return std::nullopt;
    std::uint32_t n = 0;
    // The data length is syncsafe, 7 bits per byte: 00 00 02 01 gives 2 << 7 | 1 = 257.
    for (std::size_t i = pos - 4; i < pos; ++i) n = n << 7 | (byteAt(d, i) & 0x7F);
    parts.dataLength = n;
  }
  // Compression is only recorded here; FrameContent refuses compressed content, and
  // AppendVersion3Frame carries it over.
  parts.compressed = frame.formatFlags & kV4Compressed;
  parts.content = d.substr(pos);
  return parts;
}

// A text of encoding 1: encoding byte 0 is CP1251 for this system, so is left alone.
bool needsUtf16(std::string_view content) {
  // Encoding bytes 2 and 3 (UTF-16BE and UTF-8 in version 4) have no version 3 equivalent, so only
  // they are converted.
  return !content.empty() && (content[0] == '\2' || content[0] == '\3');
}

// Encoding byte 1, `head` as it stands, `strings` (of `encoding`) as UTF-16, and for a string
// that was cut at its terminator, the terminator and what followed it.
std::optional<std::string> withUtf16(std::string_view head, TextEncoding encoding,
                                     std::string_view strings,
                                     std::optional<std::string_view> afterTerminator = {}) {
  auto converted = ToUtf16WithMark(encoding, strings);
  if (!converted) return std::nullopt;
  // The converted strings are announced by encoding byte 1, which replaces the original encoding
  // byte.
  std::string out = "\1";
  out += head;
  out += *converted;
  if (afterTerminator) {
    // The terminator is written as two zero bytes, the width of a UTF-16 terminator.
    out.append(2, '\0');
    out += *afterTerminator;
  }
  return out;
}

// The content with its texts of encoding 2 or 3 in UTF-16; nullopt when it stays as it is.
std::optional<std::string> contentForVersion3(std::string_view id, std::string_view content) {
  if (!needsUtf16(content)) return std::nullopt;
  const auto encoding = static_cast<TextEncoding>(content[0]);
  const std::string_view rest = content.substr(1);
  switch (FrameKindOf(id)) {
    case FrameKind::Text:
    case FrameKind::UserText:
      return withUtf16({}, encoding, rest);
    case FrameKind::Comment:
      // The three language bytes stay unconverted in front, and everything after them is
      // converted.
      if (rest.size() < 3) return std::nullopt;
      return withUtf16(rest.substr(0, 3), encoding, rest.substr(3));
    case FrameKind::UserUrl: {
      auto description = CutAtTerminator(encoding, rest);
      if (!description) return std::nullopt;
      // Only the description is converted; the URL after its terminator keeps its stored bytes.
      return withUtf16({}, encoding, description->text, description->rest);
    }
    case FrameKind::Picture: {
      auto mime = CutAtTerminator(TextEncoding::Latin, rest);
      if (!mime || mime->rest.empty()) return std::nullopt;
      // The head is the MIME type, its zero byte and the picture type byte: for "image/png" that
      // is 9 + 1 + 1 = 11 bytes.
      const std::string_view head = rest.substr(0, rest.size() - mime->rest.size() + 1);
      auto description = CutAtTerminator(encoding, mime->rest.substr(1));
      if (!description) return std::nullopt;
      return withUtf16(head, encoding, description->text, description->rest);
    }
    case FrameKind::Url:
    case FrameKind::Private:
    case FrameKind::Other:
      // These kinds have no encoding byte, so a leading 2 or 3 is data and is left as it is.
      break;
  }
  return std::nullopt;
}

// The encoding byte at the start of `content`, and what follows it.
std::optional<TextEncoding> encodingOf(std::string_view content, FrameFields& f) {
  if (content.empty()) return std::nullopt;
  // Besides returning the encoding, this records it in `f`, even when the frame later proves
  // unreadable.
  f.encoding = TextEncodingOf(byteAt(content, 0));
  return f.encoding;
}

// Decodes `bytes` into `into`; false when they cannot be read.
bool decodeInto(TextEncoding encoding, std::string_view bytes, std::optional<std::string>& into) {
  into = DecodeFrameText(encoding, bytes);
  return into.has_value();
}

// Decodes the terminated description at the start of `bytes` and leaves `bytes` behind it.
bool takeDescription(TextEncoding encoding, std::string_view& bytes, FrameFields& f) {
  auto cut = CutAtTerminator(encoding, bytes);
  if (!cut || !decodeInto(encoding, cut->text, f.description)) return false;
  bytes = cut->rest;
  return true;
}

bool readFields(std::string_view content, FrameFields& f) {
  switch (f.kind) {
    case FrameKind::Url:
      // A URL frame has no encoding byte; its whole content is the URL, taken byte for byte.
      f.text = std::string(content);
      return true;
    case FrameKind::Other:
      f.binaryBytes = content.size();
      return true;
    case FrameKind::Private: {
      // The owner is a Latin-1 string ended by a zero byte; without that terminator the frame is
      // unreadable. The bytes after it are only counted.
      auto owner = CutAtTerminator(TextEncoding::Latin, content);
      if (!owner) return false;
      f.description = std::string(owner->text);
      f.binaryBytes = owner->rest.size();
      return true;
    }
    default:
      break;
  }
  const auto encoding = encodingOf(content, f);
  if (!encoding) return false;
  std::string_view rest = content.substr(1);
  switch (f.kind) {
    case FrameKind::Text:
      return decodeInto(*encoding, rest, f.text);
    case FrameKind::UserText:
      return takeDescription(*encoding, rest, f) && decodeInto(*encoding, rest, f.text);
    case FrameKind::Comment:
      // Fewer than three bytes cannot hold the language code.
      if (rest.size() < 3) return false;
      f.language = std::string(rest.substr(0, 3));
      rest.remove_prefix(3);
      return takeDescription(*encoding, rest, f) && decodeInto(*encoding, rest, f.text);
    case FrameKind::UserUrl:
      if (!takeDescription(*encoding, rest, f)) return false;
      f.text = std::string(rest);
      return true;
    case FrameKind::Picture: {
      auto mime = CutAtTerminator(TextEncoding::Latin, rest);
      if (!mime || mime->rest.empty()) return false;
      f.mimeType = std::string(mime->text);
      rest = mime->rest.substr(1);  // the picture type
      if (!takeDescription(*encoding, rest, f)) return false;
      f.binaryBytes = rest.size();
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

std::string Resynchronised(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out += bytes[i];
    // The FF is kept and the zero right after it is skipped: FF 00 00 gives FF 00, because only
    // one zero is dropped per FF.
    if (byteAt(bytes, i) == 0xFF && i + 1 < bytes.size() && bytes[i + 1] == '\0') ++i;
  }
  return out;
}

std::optional<std::string_view> FrameContent(const TagFrame& frame, std::string& scratch) {
  if (frame.version == 4) {
    auto parts = version4Parts(frame, scratch);
    // A data length on its own is harmless, but compressed or encrypted content cannot be read
    // here.
    if (!parts || parts->compressed || parts->method) return std::nullopt;
    return parts->content;
  }
  if (frame.formatFlags & (kV3Compressed | kV3Encrypted)) return std::nullopt;
  // In version 3, a compressed or encrypted frame has already returned, so the group byte is the
  // only byte in front of the content.
  if (frame.formatFlags & kV3Grouped) {
    if (frame.data.empty()) return std::nullopt;
    return frame.data.substr(1);
  }
  return frame.data;
}

FrameKind FrameKindOf(std::string_view id) {
  if (id == "TXXX") return FrameKind::UserText;
  if (id == "WXXX") return FrameKind::UserUrl;
  if (id == "COMM" || id == "USLT") return FrameKind::Comment;
  if (id == "APIC") return FrameKind::Picture;
  if (id == "PRIV") return FrameKind::Private;
  if (!id.empty() && id[0] == 'T') return FrameKind::Text;
  if (!id.empty() && id[0] == 'W') return FrameKind::Url;
  return FrameKind::Other;
}

FrameFields ReadFrameFields(std::string_view id, std::string_view content) {
  FrameFields f;
  f.kind = FrameKindOf(id);
  f.readable = readFields(content, f);
  // A terminator after the last string is no part of it.
  if (f.text)
    while (!f.text->empty() && f.text->back() == '\0') f.text->pop_back();
  return f;
}

FrameFields ReadFrameFields(const TagFrame& frame) {
  std::string scratch;
  if (auto content = FrameContent(frame, scratch)) return ReadFrameFields(frame.id, *content);
  FrameFields f;
  f.kind = FrameKindOf(frame.id);
  // Nothing can be decoded, so the whole stored size counts as bytes that are no text.
  f.binaryBytes = frame.data.size();
  f.readable = false;
  return f;
}

bool AppendVersion3Frame(const TagFrame& frame, std::string& out) {
  if (frame.version != 4) {
    out += frame.id;
    appendBe32(out, static_cast<std::uint32_t>(frame.data.size()));
    out += static_cast<char>(frame.statusFlags);
    out += static_cast<char>(frame.formatFlags);
    out += frame.data;
    return true;
  }
  std::string scratch;
  auto parts = version4Parts(frame, scratch);
  // Version 3 puts the decompressed size in front of compressed content; without a data length,
  // that size cannot be written.
  if (!parts || (parts->compressed && !parts->dataLength)) return false;
  std::optional<std::string> converted;
  // Compressed or encrypted content is opaque, so its texts cannot be re-encoded; they are copied
  // unchanged.
  if (!parts->compressed && !parts->method)
    converted = contentForVersion3(frame.id, parts->content);
  const std::string_view content = converted ? std::string_view(*converted) : parts->content;

  // Version 3 puts the decompressed size, the encryption method and the group in that order.
  std::string added;
  std::uint8_t format = 0;
  if (parts->compressed) {
    format |= kV3Compressed;
    appendBe32(added, *parts->dataLength);
  }
  if (parts->method) {
    format |= kV3Encrypted;
    added += static_cast<char>(*parts->method);
  }
  if (parts->group) {
    format |= kV3Grouped;
    added += static_cast<char>(*parts->group);
  }
  if (added.empty() && content.empty()) return false;  // a frame holds at least one byte
  out += frame.id;
  appendBe32(out, static_cast<std::uint32_t>(added.size() + content.size()));
  // Tag alter, file alter and read-only sit one bit higher in version 3.
  out += static_cast<char>((frame.statusFlags << 1) & 0xE0);
  // Version 3 has no unsynchronisation or data length flag, so only compression, encryption and
  // group can be set here.
  out += static_cast<char>(format);
  out += added;
  out += content;
  return true;
}

}  // namespace kvx
