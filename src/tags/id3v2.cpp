#include "tags/id3v2.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

#include "common/cp1251.h"
#include "common/utf8_wide.h"
#include "tags/tag_rewrite_batch.h"

namespace kvx {

// The bytes a tag is read from: a file, or bytes already in memory.
class TagSource {
 public:
  virtual ~TagSource() = default;
  virtual bool ok() const = 0;
  virtual std::int64_t length() const = 0;
  // How far reads are expected to go; a hint for reading ahead.
  virtual void setLimit(std::uint64_t limit) = 0;
  // `n` bytes at `offset`, valid until the next read; false when the source does not hold them.
  virtual bool read(std::uint64_t offset, std::size_t n, std::string_view& out) = 0;
};

namespace {

constexpr std::size_t kWindow = 64 * 1024;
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
  void setLimit(std::uint64_t) override {}
  bool read(std::uint64_t offset, std::size_t n, std::string_view& out) override {
    if (offset > bytes_.size() || n > bytes_.size() - offset) return false;
    out = bytes_.substr(static_cast<std::size_t>(offset), n);
    return true;
  }

 private:
  std::string_view bytes_;
};

// A regular file opened for reading (without waiting on a pipe of that name), read only where
// asked. Small reads are served from a window of up to 64 KiB that never reaches past `limit`
// unless a read itself does, so reading a tag touches the header and the tag, not the audio.
class TagFile final : public TagSource {
 public:
  explicit TagFile(const fs::path& file)
      : fd_(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {
    struct stat st {};
    if (fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) length_ = st.st_size;
  }
  ~TagFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  TagFile(const TagFile&) = delete;
  TagFile& operator=(const TagFile&) = delete;

  bool ok() const override { return length_ >= 0; }
  std::int64_t length() const override { return length_; }
  void setLimit(std::uint64_t limit) override { limit_ = limit; }

  bool read(std::uint64_t offset, std::size_t n, std::string_view& out) override {
    const auto length = static_cast<std::uint64_t>(length_);
    if (offset > length || n > length - offset) return false;
    if (offset >= windowStart_ && offset + n <= windowStart_ + window_.size()) {
      out = std::string_view(window_).substr(offset - windowStart_, n);
      return true;
    }
    if (n > kWindow) {
      if (!readAt(offset, n, large_)) return false;
      out = large_;
      return true;
    }
    std::uint64_t want = limit_ > offset ? std::min<std::uint64_t>(limit_ - offset, kWindow) : 0;
    want = std::min<std::uint64_t>(std::max<std::uint64_t>(want, n), length - offset);
    window_.clear();
    if (!readAt(offset, static_cast<std::size_t>(want), window_)) return false;
    windowStart_ = offset;
    out = std::string_view(window_).substr(0, n);
    return true;
  }

 private:
  bool readAt(std::uint64_t offset, std::size_t n, std::string& into) {
    into.resize(n);
    std::size_t done = 0;
    while (done < n) {
      ssize_t got = ::pread(fd_, into.data() + done, n - done, static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        into.clear();
        return false;
      }
      done += static_cast<std::size_t>(got);
    }
    return true;
  }

  int fd_;
  std::int64_t length_ = -1;
  std::uint64_t limit_ = 0;
  std::string window_;
  std::uint64_t windowStart_ = 0;
  std::string large_;
};

bool readHeader(TagSource& f, TagInfo& info) {
  std::string_view h;
  if (!f.ok() || f.length() < 10 || !f.read(0, 10, h)) return false;
  for (std::size_t i = 0; i < 3; ++i) info.Marker[i] = h[i];
  info.MajorVersion = byteAt(h, 3);
  info.Revision = byteAt(h, 4);
  info.Flags = byteAt(h, 5);
  for (std::size_t i = 0; i < 4; ++i) info.SizeBytes[i] = byteAt(h, 6 + i);
  info.FileLength = f.length();
  return true;
}

// Where the frame walk may go on after a frame: the tag's end, padding or another frame.
bool landsWell(TagSource& f, std::uint64_t pos, std::uint64_t tagEnd) {
  if (pos == tagEnd) return true;
  if (pos > tagEnd) return false;
  std::string_view b;
  if (!f.read(pos, 1, b)) return false;
  if (b[0] == '\0') return true;
  return f.read(pos, 4, b) && isFrameId(b);
}

// Version 4 sizes are syncsafe; some writers stored them plain, which shows when only the
// plain reading lands on something sensible.
std::uint64_t v4FrameSize(TagSource& f, std::uint64_t frameStart, std::string_view sizeBytes,
                          std::uint64_t tagEnd) {
  const std::uint32_t plain = plainNumber(sizeBytes);
  if (!isSyncsafe(sizeBytes)) return plain;
  const std::uint32_t syncsafe = syncsafeNumber(sizeBytes);
  if (syncsafe == plain || landsWell(f, frameStart + 10 + syncsafe, tagEnd)) return syncsafe;
  if (landsWell(f, frameStart + 10 + plain, tagEnd)) return plain;
  return syncsafe;
}

// Where the first frame starts: behind the header, and behind an extended header when the
// flags announce one (version 3 states its size without the size field, version 4 with it).
std::uint64_t firstFrameOffset(TagSource& f, const TagInfo& info) {
  if (!(info.Flags & kExtendedHeaderFlag)) return 10;
  std::string_view b;
  if (!f.read(10, 4, b)) return 10;
  if (info.MajorVersion == 4)
    return 10 + std::uint64_t{isSyncsafe(b) ? syncsafeNumber(b) : plainNumber(b)};
  return 14 + std::uint64_t{plainNumber(b)};
}

void collectFrames(TagSource& f, TagInfo& info) {
  const auto tagEnd = static_cast<std::uint64_t>(TagTotalSize(info));
  const auto fileEnd = static_cast<std::uint64_t>(info.FileLength);
  f.setLimit(tagEnd);
  try {
    std::uint64_t offset = firstFrameOffset(f, info);
    while (offset < tagEnd && offset < fileEnd) {
      std::string_view header;
      if (!f.read(offset, 10, header)) return;
      if (!isUpperLatin(header[0])) return;  // padding, or data that is no frame
      const std::string id(header.substr(0, 4));
      const std::string sizeBytes(header.substr(4, 4));
      std::uint64_t n = info.MajorVersion == 4 ? v4FrameSize(f, offset, sizeBytes, tagEnd)
                                               : plainNumber(sizeBytes);
      const std::uint64_t dataStart = offset + 10;
      if (n > fileEnd - std::min(dataStart, fileEnd)) return;
      if (n > 0 && entryOf(id) >= 0) {
        std::string_view data;
        if (!f.read(dataStart, static_cast<std::size_t>(n), data)) return;
        PutFrameText(id, data, info);
      }
      offset = dataStart + n;
    }
  } catch (const std::bad_alloc&) {
    // A frame too large for memory ends the walk; the frames stored so far stay.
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
  try {
    collectFrames(f, info);
    const auto& t = info.FrameTexts;
    title_ = trim(t[0]);
    artist_ = trim(t[1]);
    album_ = trim(t[2]);
    track_ = TrackNumberOf(t[3]);
    year_ = trim(t[4]);
    genre_ = GenreNameOf(t[5]);
    // The language code and the byte after it come first.
    comment_ = t[6].size() > 4 ? trim(std::string_view(t[6]).substr(4)) : std::string();
    mixText_ = trim(t[7]);
    privateText_ = trim(t[8]);
    url_ = trim(t[9]);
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

void TID3v2::SetTitle(std::string_view text) { title_ = assignedText(text); }
void TID3v2::SetArtist(std::string_view text) { artist_ = assignedText(text); }
void TID3v2::SetGenre(std::string_view text) { genre_ = assignedText(text); }
void TID3v2::SetComment(std::string_view text) { comment_ = assignedText(text); }
void TID3v2::SetMixText(std::string_view text) { mixText_ = assignedText(text); }
void TID3v2::SetUrl(std::string_view text) { url_ = assignedText(text); }

std::optional<std::string> TID3v2::RenderTag() const {
  // Content after the encoding byte per entry; an empty content leaves the frame out.
  std::array<std::string, 10> content;
  content[0] = title_;
  content[1] = artist_;
  content[2] = album_;
  if (track_ > 0) content[3] = std::to_string(track_);
  content[4] = year_;
  content[5] = genre_;
  if (!comment_.empty()) content[6] = std::string("eng\0", 4) + comment_;
  content[7] = mixText_;
  content[8] = privateText_;
  if (!url_.empty()) content[9] = std::string(1, '\0') + url_;

  std::uint64_t frameBytes = 0;
  for (const auto& c : content)
    if (!c.empty()) frameBytes += 11 + c.size();
  if (frameBytes > kMaxSyncsafe) return std::nullopt;

  TagInfo info;
  FillTagHeader(info, static_cast<std::uint32_t>(frameBytes));
  std::string tag;
  tag.reserve(10 + frameBytes);
  tag.append(info.Marker.data(), 3);
  tag += static_cast<char>(info.MajorVersion);
  tag += static_cast<char>(info.Revision);
  tag += static_cast<char>(info.Flags);
  for (auto b : info.SizeBytes) tag += static_cast<char>(b);
  for (std::size_t i = 0; i < content.size(); ++i) {
    if (content[i].empty()) continue;
    const auto n = static_cast<std::uint32_t>(content[i].size() + 1);
    tag += FrameIds[i];
    for (int shift = 24; shift >= 0; shift -= 8) tag += static_cast<char>((n >> shift) & 0xFF);
    tag.append(3, '\0');  // two flag bytes, encoding byte 0
    tag += content[i];
  }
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
  if (f.ok()) collectFrames(f, info);
}

void PutFrameText(std::string_view frameId, std::string_view data, TagInfo& info) {
  if (data.empty()) return;
  const int entry = entryOf(frameId);
  if (entry < 0) return;
  std::string text;
  if (data.size() > 3 && byteAt(data, 0) == 0x01 && byteAt(data, 1) == 0xFF &&
      byteAt(data, 2) == 0xFE) {
    std::u16string units;
    units.reserve((data.size() - 2) / 2);
    for (std::size_t i = 3; i < data.size(); i += 2) {
      const char16_t high = i + 1 < data.size() ? byteAt(data, i + 1) : 0;
      units += static_cast<char16_t>(high << 8 | byteAt(data, i));
    }
    text = Utf16ToCp1251(units);
  } else if (info.MajorVersion == 4 && data.size() > 3) {
    text = Utf16ToCp1251(Utf8ToWide(data));
  } else {
    text = data;
  }
  info.FrameTexts[static_cast<std::size_t>(entry)] = std::string(trimLeft(text));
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
  std::string ext = name.substr(dot);
  for (char& c : ext)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return ext == ".MP3";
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
