#include "tags/id3v2.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <utility>

#include "common/ascii_case.h"
#include "platform/input_file.h"
#include "tags/tag_rewrite_batch.h"

namespace kvx {

// The bytes a tag is read from: a file, or bytes already in memory.
class TagSource {
 public:
  virtual ~TagSource() = default;
  virtual bool ok() const = 0;
  virtual std::int64_t length() const = 0;
  // Puts `n` bytes from `offset` into `into`; false when the source does not hold them.
  virtual bool readInto(std::uint64_t offset, std::size_t n, std::string& into) = 0;
};

namespace {

constexpr std::uint8_t kUnsynchronisationFlag = 0x80;
constexpr std::uint8_t kExtendedHeaderFlag = 0x40;
constexpr std::uint32_t kMaxSyncsafe = 0x0FFFFFFF;

bool isBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

std::string_view trimLeft(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  return s;
}
std::string_view trimRight(std::string_view s) {
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}
std::string trim(std::string_view s) { return std::string(trimRight(trimLeft(s))); }

std::uint8_t byteAt(std::string_view s, std::size_t i) { return static_cast<std::uint8_t>(s[i]); }

std::uint32_t plainNumber(std::string_view b) {
  return std::uint32_t{byteAt(b, 0)} << 24 | std::uint32_t{byteAt(b, 1)} << 16 |
         std::uint32_t{byteAt(b, 2)} << 8 | byteAt(b, 3);
}
bool isSyncsafe(std::string_view b) {
  return ((byteAt(b, 0) | byteAt(b, 1) | byteAt(b, 2) | byteAt(b, 3)) & 0x80) == 0;
}
std::uint32_t syncsafeNumber(std::string_view b) {
  return std::uint32_t{byteAt(b, 0)} << 21 | std::uint32_t{byteAt(b, 1)} << 14 |
         std::uint32_t{byteAt(b, 2)} << 7 | byteAt(b, 3);
}

int entryOf(std::string_view frameId) {
  for (std::size_t i = 0; i < FrameIds.size(); ++i)
    if (FrameIds[i] == frameId) return static_cast<int>(i);
  return -1;
}

bool isUpperLatin(char c) { return c >= 'A' && c <= 'Z'; }
bool isFrameId(std::string_view id) {
  if (id.size() != 4 || !isUpperLatin(id[0])) return false;
  for (char c : id.substr(1))
    if (!isUpperLatin(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}

class TagBytes final : public TagSource {
 public:
  explicit TagBytes(std::string_view bytes) : bytes_(bytes) {}

  bool ok() const override { return true; }
  std::int64_t length() const override { return static_cast<std::int64_t>(bytes_.size()); }
  bool readInto(std::uint64_t offset, std::size_t n, std::string& into) override {
    if (offset > bytes_.size() || n > bytes_.size() - offset) return false;
    into.assign(bytes_.substr(static_cast<std::size_t>(offset), n));
    return true;
  }

 private:
  std::string_view bytes_;
};

// A regular file opened for reading (without waiting on a pipe of that name), read only where
// asked: reading a tag touches the header and the tag, not the audio.
class TagFile final : public TagSource {
 public:
  explicit TagFile(const fs::path& file) : input_(file) {
    if (input_) length_ = static_cast<std::int64_t>(input_.size());
  }

  bool ok() const override { return length_ >= 0; }
  std::int64_t length() const override { return length_; }

  bool readInto(std::uint64_t offset, std::size_t n, std::string& into) override {
    const auto length = static_cast<std::uint64_t>(length_);
    if (offset > length || n > length - offset) return false;
    into.resize(n);
    if (input_.ReadAt(offset, into.data(), n) != n) {
      into.clear();
      return false;
    }
    return true;
  }

 private:
  platform::InputFile input_;
  std::int64_t length_ = -1;
};

bool readHeader(TagSource& f, TagInfo& info) {
  std::string h;
  if (!f.ok() || f.length() < 10 || !f.readInto(0, 10, h)) return false;
  for (std::size_t i = 0; i < 3; ++i) info.Marker[i] = h[i];
  info.MajorVersion = byteAt(h, 3);
  info.Revision = byteAt(h, 4);
  info.Flags = byteAt(h, 5);
  for (std::size_t i = 0; i < 4; ++i) info.SizeBytes[i] = byteAt(h, 6 + i);
  info.FileLength = f.length();
  return true;
}

// The tag behind its header, as the frame walk reads it; empty when it cannot be held.
std::string readTagBody(TagSource& f, const TagInfo& info) {
  std::string body;
  const std::int32_t tagEnd = TagTotalSize(info);
  try {
    if (tagEnd <= 10 || !f.readInto(10, static_cast<std::size_t>(tagEnd - 10), body)) return {};
    if (info.MajorVersion == 3 && (info.Flags & kUnsynchronisationFlag))
      body = Resynchronised(body);
  } catch (const std::bad_alloc&) {
    return {};
  }
  return body;
}

// The bytes of the tag at offsets counted from the end of its header. A frame may run past the
// tag's stated end into the file; those bytes come from the file, unless the tag was
// unsynchronised and so no longer lies in the file as it is read.
class TagWindow {
 public:
  TagWindow(TagSource& file, const TagInfo& info, std::string_view body)
      : file_(file),
        body_(body),
        spills_(!(info.MajorVersion == 3 && (info.Flags & kUnsynchronisationFlag))) {}

  std::uint64_t end() const { return body_.size(); }
  // `n` bytes at `pos`, valid until the next call; false when neither tag nor file holds them.
  bool at(std::uint64_t pos, std::size_t n, std::string_view& out) {
    if (pos <= body_.size() && n <= body_.size() - pos) {
      out = body_.substr(static_cast<std::size_t>(pos), n);
      return true;
    }
    if (!spills_ || !file_.readInto(10 + pos, n, spill_)) return false;
    out = spill_;
    return true;
  }

 private:
  TagSource& file_;
  std::string_view body_;
  bool spills_;
  std::string spill_;
};

// Where the frame walk may go on after a frame: the tag's end, padding or another frame.
bool landsWell(TagWindow& w, std::uint64_t pos) {
  if (pos == w.end()) return true;
  if (pos > w.end()) return false;
  std::string_view b;
  if (!w.at(pos, 1, b)) return false;
  if (b[0] == '\0') return true;
  return w.at(pos, 4, b) && isFrameId(b);
}

// Version 4 sizes are syncsafe; some writers stored them plain, which shows when only the
// plain reading lands on something sensible.
std::uint64_t v4FrameSize(TagWindow& w, std::uint64_t frameStart, std::string_view sizeBytes) {
  const std::uint32_t plain = plainNumber(sizeBytes);
  if (!isSyncsafe(sizeBytes)) return plain;
  const std::uint32_t syncsafe = syncsafeNumber(sizeBytes);
  if (syncsafe == plain || landsWell(w, frameStart + 10 + syncsafe)) return syncsafe;
  if (landsWell(w, frameStart + 10 + plain)) return plain;
  return syncsafe;
}

// Where the first frame starts behind the header: behind an extended header when the flags
// announce one (version 3 states its size without the size field, version 4 with it).
std::uint64_t firstFrameOffset(TagWindow& w, const TagInfo& info) {
  if (!(info.Flags & kExtendedHeaderFlag)) return 0;
  std::string_view b;
  if (!w.at(0, 4, b)) return 0;
  if (info.MajorVersion == 4) return isSyncsafe(b) ? syncsafeNumber(b) : plainNumber(b);
  return 4 + std::uint64_t{plainNumber(b)};
}

// Decodes a frame's content into its entry's text (PutFrameText); true when the text was stored.
bool putFrameText(std::string_view frameId, std::string_view data, TagInfo& info) {
  const int entry = entryOf(frameId);
  if (data.empty() || entry < 0) return false;
  const auto e = static_cast<std::size_t>(entry);
  if (e == PrivateEntry) {
    info.FrameTexts[e] = std::string(trimLeft(data));
    return true;
  }
  FrameFields fields = ReadFrameFields(frameId, data);
  const bool described = fields.description && !fields.description->empty();
  if ((e == CommentEntry || e == UrlEntry) && described) return false;
  if (!fields.readable || !fields.text) {
    info.Unreadable[e] = true;
    return false;
  }
  std::string& text = *fields.text;
  text.erase(0, text.size() - trimLeft(text).size());
  info.FrameTexts[e] = std::move(text);
  return true;
}

// The walk over the frames of `body`: decodes the frames of the ten entries into `info`, tells
// `inside` where each frame lies that the tag holds whole, and `outside` the entry whose text a
// frame running past the tag's end gave.
template <typename Inside, typename Outside>
void walkFrames(TagSource& f, TagInfo& info, std::string_view body, Inside&& inside,
                Outside&& outside) {
  TagWindow w(f, info, body);
  const bool allUnsynchronised = info.MajorVersion == 4 && (info.Flags & kUnsynchronisationFlag);
  std::string scratch;
  std::uint64_t pos = firstFrameOffset(w, info);
  while (pos < w.end()) {
    std::string_view header;
    if (!w.at(pos, kFrameHeaderSize, header)) return;
    if (!isUpperLatin(header[0])) return;  // padding, or data that is no frame
    const std::string id(header.substr(0, 4));
    const std::string sizeBytes(header.substr(4, 4));
    TagFrame frame{{}, byteAt(header, 8), byteAt(header, 9),
                   {}, info.MajorVersion, allUnsynchronised};
    const std::uint64_t n =
        info.MajorVersion == 4 ? v4FrameSize(w, pos, sizeBytes) : plainNumber(sizeBytes);
    const std::uint64_t dataStart = pos + kFrameHeaderSize;
    const int entry = entryOf(id);
    const bool whole = dataStart + n <= w.end();
    if (n > 0 && entry >= 0) {
      if (!w.at(dataStart, static_cast<std::size_t>(n), frame.data)) return;
      frame.id = id;
      const auto content = FrameContent(frame, scratch);
      if (!content)
        info.Unreadable[static_cast<std::size_t>(entry)] = true;
      else if (putFrameText(id, *content, info) && !whole)
        outside(static_cast<std::size_t>(entry));
    }
    if (n > 0 && whole)
      inside(pos, n);
    else if (n > 0 && entry < 0)
      return;  // behind the tag's end: nothing to read, nothing to keep
    pos = dataStart + n;
  }
}

std::string assignedText(std::string_view text) { return std::string(trimRight(text)); }

}  // namespace

void TID3v2::Clear() { *this = TID3v2(); }

bool TID3v2::read(TagSource& f) {
  Clear();
  TagInfo info;
  if (!readHeader(f, info)) return false;
  if (!info.HasMarker()) return true;
  found_ = true;
  majorVersion_ = info.MajorVersion;
  tagSize_ = TagTotalSize(info);
  if ((majorVersion_ != 3 && majorVersion_ != 4) || tagSize_ <= 0) return true;
  unsynchronisedFrames_ = majorVersion_ == 4 && (info.Flags & kUnsynchronisationFlag);
  try {
    tagBytes_ = readTagBody(f, info);
    frames_.reserve(16);  // most tags hold fewer frames: one allocation
    walkFrames(
        f, info, tagBytes_,
        [this](std::uint64_t at, std::uint64_t size) {
          frames_.push_back({static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(size)});
        },
        [this](std::size_t entry) { readOutside_[entry] = true; });
    const auto& t = info.FrameTexts;
    title_ = trim(t[0]);
    artist_ = trim(t[1]);
    album_ = trim(t[2]);
    track_ = TrackNumberOf(t[3]);
    year_ = trim(t[4]);
    genre_ = GenreNameOf(t[5]);
    comment_ = trim(t[6]);
    mixText_ = trim(t[7]);
    privateText_ = trim(t[8]);
    url_ = trim(t[9]);
    for (std::size_t i = 0; i < t.size(); ++i) unreadable_[i] = info.Unreadable[i] && t[i].empty();
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool TID3v2::Load(const fs::path& file) {
  TagFile f(file);
  return read(f);
}

bool TID3v2::Parse(std::string_view bytes) {
  TagBytes b(bytes);
  return read(b);
}

void TID3v2::SetTitle(std::string_view text) {
  title_ = assignedText(text);
  assigned_[TitleEntry] = true;
}
void TID3v2::SetArtist(std::string_view text) {
  artist_ = assignedText(text);
  assigned_[ArtistEntry] = true;
}
void TID3v2::SetGenre(std::string_view text) {
  genre_ = assignedText(text);
  assigned_[GenreEntry] = true;
}
void TID3v2::SetComment(std::string_view text) {
  comment_ = assignedText(text);
  assigned_[CommentEntry] = true;
}
void TID3v2::SetMixText(std::string_view text) {
  mixText_ = assignedText(text);
  assigned_[MixTextEntry] = true;
}
void TID3v2::SetUrl(std::string_view text) {
  url_ = assignedText(text);
  assigned_[UrlEntry] = true;
}

TagFrame TID3v2::frameAt(std::size_t i) const {
  const std::string_view bytes = tagBytes_;
  const FramePlace& p = frames_[i];
  return TagFrame{bytes.substr(p.at, 4),   byteAt(bytes, p.at + 8),
                  byteAt(bytes, p.at + 9), bytes.substr(p.at + kFrameHeaderSize, p.size),
                  majorVersion_,           unsynchronisedFrames_};
}

std::vector<TagFrame> TID3v2::Frames() const {
  std::vector<TagFrame> frames;
  frames.reserve(frames_.size());
  for (std::size_t i = 0; i < frames_.size(); ++i) frames.push_back(frameAt(i));
  return frames;
}

int TID3v2::entryOfFrame(const TagFrame& frame) const {
  const int entry = entryOf(frame.id);
  if (entry != static_cast<int>(CommentEntry) && entry != static_cast<int>(UrlEntry)) return entry;
  const FrameFields fields = ReadFrameFields(frame);
  return fields.description && fields.description->empty() ? entry : -1;
}

std::optional<std::string> TID3v2::RenderTag() const {
  // A property's content after the encoding byte; an empty one leaves its frame out.
  std::array<std::string, 10> content;
  content[TitleEntry] = title_;
  content[ArtistEntry] = artist_;
  content[AlbumEntry] = album_;
  if (track_ > 0) content[TrackEntry] = std::to_string(track_);
  content[YearEntry] = year_;
  content[GenreEntry] = genre_;
  if (!comment_.empty()) content[CommentEntry] = std::string("eng\0", 4) + comment_;
  content[MixTextEntry] = mixText_;
  content[PrivateEntry] = privateText_;
  if (!url_.empty()) content[UrlEntry] = std::string(1, '\0') + url_;

  std::vector<int> entries(frames_.size());
  for (std::size_t i = 0; i < frames_.size(); ++i) entries[i] = entryOfFrame(frameAt(i));

  std::string frames;
  for (std::size_t e = 0; e < FrameIds.size(); ++e) {
    // A property not assigned keeps the frames it was read from, unless its text came from one
    // running past the tag's end, which cannot be kept: then it is written like an assigned one.
    bool kept = false;
    if (!assigned_[e] && !readOutside_[e])
      for (std::size_t i = 0; i < frames_.size(); ++i)
        if (entries[i] == static_cast<int>(e))
          kept = AppendVersion3Frame(frameAt(i), frames) || kept;
    if (kept || content[e].empty()) continue;
    const auto n = static_cast<std::uint32_t>(content[e].size() + 1);
    frames += FrameIds[e];
    for (int shift = 24; shift >= 0; shift -= 8) frames += static_cast<char>((n >> shift) & 0xFF);
    frames.append(3, '\0');  // two flag bytes, encoding byte 0
    frames += content[e];
  }
  for (std::size_t i = 0; i < frames_.size(); ++i)
    if (entries[i] < 0) AppendVersion3Frame(frameAt(i), frames);
  if (frames.size() > kMaxSyncsafe) return std::nullopt;

  TagInfo info;
  FillTagHeader(info, static_cast<std::uint32_t>(frames.size()));
  std::string tag;
  tag.reserve(10 + frames.size());
  tag.append(info.Marker.data(), 3);
  tag += static_cast<char>(info.MajorVersion);
  tag += static_cast<char>(info.Revision);
  tag += static_cast<char>(info.Flags);
  for (auto b : info.SizeBytes) tag += static_cast<char>(b);
  tag += frames;
  return tag;
}

bool TID3v2::Save(const fs::path& file, FileOps& ops) const {
  if (!HasMp3Extension(file)) return false;
  auto tag = RenderTag();
  return tag && ReplaceTagInFile(file, *tag, ops);
}

bool ReadTagHeader(const fs::path& file, TagInfo& info) {
  TagFile f(file);
  return readHeader(f, info);
}

std::int32_t TagTotalSize(const TagInfo& info) {
  const auto& b = info.SizeBytes;
  const std::int64_t total = 10 + std::int64_t{b[0]} * 2097152 + std::int64_t{b[1]} * 16384 +
                             std::int64_t{b[2]} * 128 + b[3];
  return total > info.FileLength ? 0 : static_cast<std::int32_t>(total);
}

void CollectFrames(const fs::path& file, TagInfo& info) {
  TagFile f(file);
  if (!f.ok()) return;
  try {
    const std::string body = readTagBody(f, info);
    walkFrames(
        f, info, body, [](std::uint64_t, std::uint64_t) {}, [](std::size_t) {});
  } catch (const std::bad_alloc&) {
    // A frame too large for memory ends the walk; the frames stored so far stay.
  }
}

void PutFrameText(std::string_view frameId, std::string_view data, TagInfo& info) {
  putFrameText(frameId, data, info);
}

std::uint8_t TrackNumberOf(std::string_view text) {
  std::string_view s = trimRight(trimLeft(text));
  if (auto slash = s.find('/'); slash != std::string_view::npos) s = s.substr(0, slash);
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return 0;
  std::uint32_t value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    if (value > 255) return 0;
  }
  return negative ? 0 : static_cast<std::uint8_t>(value);
}

std::string GenreNameOf(std::string_view text) {
  std::string_view s = trimRight(trimLeft(text));
  if (auto close = s.rfind(')'); close != std::string_view::npos) s.remove_prefix(close + 1);
  return std::string(s);
}

void FillTagHeader(TagInfo& info, std::uint32_t frameBytes) {
  info.Marker = {'I', 'D', '3'};
  info.MajorVersion = 3;
  info.Revision = 0;
  info.Flags = 0;
  info.SizeBytes = {static_cast<std::uint8_t>((frameBytes >> 21) & 127),
                    static_cast<std::uint8_t>((frameBytes >> 14) & 127),
                    static_cast<std::uint8_t>((frameBytes >> 7) & 127),
                    static_cast<std::uint8_t>(frameBytes & 127)};
}

bool HasMp3Extension(const fs::path& file) {
  const std::string name = file.filename().string();
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || name.size() - dot != 4) return false;
  return UpperAscii(name.substr(dot)) == ".MP3";
}

bool ReplaceTagInFile(const fs::path& file, std::string_view newTag, FileOps& ops) {
  auto plan = [&](const fs::path& f) -> std::optional<PlannedTag> {
    TagInfo info;
    if (!ReadTagHeader(f, info)) return std::nullopt;
    return PlannedTag{std::string(newTag),
                      info.HasMarker() ? static_cast<std::uint64_t>(TagTotalSize(info)) : 0};
  };
  return TagRewriteBatch::RewriteOne(file, plan, ops);
}

}  // namespace kvx
