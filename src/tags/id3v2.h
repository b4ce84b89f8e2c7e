#pragma once
// The ID3v2 tag at the start of an MP3 file, read into the ten properties the system knows. Reads
// versions 3 and 4 by each frame's structure and encoding, writes version 3 without padding: the
// properties assigned as CP1251 under encoding byte 0 (peers read exactly that), every other frame
// of the tag as it was.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fileops/file_ops.h"
#include "tags/tag_frame.h"

namespace kvx {

namespace fs = std::filesystem;

class TagSource;

// The entry number (index + 1) fixes the property a frame feeds and the order of writing.
inline constexpr std::array<std::string_view, 10> FrameIds = {
    "TIT2", "TPE1", "TALB", "TRCK", "TYER", "TCON", "COMM", "TMIX", "PRIV", "WXXX"};
// The index of each entry in FrameIds (its number - 1).
enum FrameEntry : std::size_t {
  TitleEntry,
  ArtistEntry,
  AlbumEntry,
  TrackEntry,
  YearEntry,
  GenreEntry,
  CommentEntry,
  MixTextEntry,
  PrivateEntry,
  UrlEntry
};

// The working record of one read or write.
struct TagInfo {
  std::array<char, 3> Marker{};
  std::uint8_t MajorVersion = 0;
  std::uint8_t Revision = 0;
  std::uint8_t Flags = 0;
  std::array<std::uint8_t, 4> SizeBytes{};  // most significant first
  std::int64_t FileLength = 0;
  std::array<std::string, 10> FrameTexts;  // one per entry of FrameIds
  // A frame of the entry was there but its text could not be read.
  std::array<bool, 10> Unreadable{};

  bool HasMarker() const { return Marker[0] == 'I' && Marker[1] == 'D' && Marker[2] == '3'; }
};

class TID3v2 {
 public:
  TID3v2() = default;

  // Everything cleared: no tag found, numbers 0, texts empty.
  void Clear();
  // Reads the file's tag into the properties. False only when the file cannot be opened or
  // read or holds fewer than 10 bytes; a damaged tag gives true with fewer properties.
  bool Load(const fs::path& file);
  // The same from the bytes of a whole file.
  bool Parse(std::string_view bytes);
  // Writes the tag in place of the old one. False when the name does not end in ".MP3" (any
  // case) or the rewrite could not be completed; the file then stays as it was (apart from being
  // made writable).
  bool Save(const fs::path& file, FileOps& ops = RealFileOps()) const;
  // The tag Save writes: first the ten entries in order, an assigned property as its own frame
  // (none when empty), any other as the frames it was read from (as its own frame when its text
  // came from a frame running past the tag's end, or none of them can be kept); then every other
  // frame read, in its order. Frames of a version 4 tag are put in version 3 form
  // (AppendVersion3Frame); one that cannot be is left out. Nullopt when the frames do not fit the
  // 28-bit tag size.
  std::optional<std::string> RenderTag() const;

  // The frames read by the last Load or Parse, in their order; valid while the object lives on
  // unchanged.
  std::vector<TagFrame> Frames() const;
  // True when the entry's property is empty because its frames could not be read.
  bool Unreadable(FrameEntry entry) const {
    return entry < unreadable_.size() && unreadable_[entry];
  }

  bool Found() const { return found_; }
  std::uint8_t MajorVersion() const { return majorVersion_; }
  std::int32_t TagSize() const { return tagSize_; }

  const std::string& Title() const { return title_; }
  const std::string& Artist() const { return artist_; }
  const std::string& Album() const { return album_; }
  std::uint8_t Track() const { return track_; }
  const std::string& Year() const { return year_; }
  const std::string& Genre() const { return genre_; }
  const std::string& Comment() const { return comment_; }
  const std::string& MixText() const { return mixText_; }
  const std::string& PrivateText() const { return privateText_; }
  const std::string& Url() const { return url_; }

  // Assignment drops the characters of codes 0 to 32 at the end.
  void SetTitle(std::string_view text);
  void SetArtist(std::string_view text);
  void SetGenre(std::string_view text);
  void SetComment(std::string_view text);
  void SetMixText(std::string_view text);
  void SetUrl(std::string_view text);

 private:
  bool read(TagSource& source);
  TagFrame frameAt(std::size_t i) const;
  // The entry a frame stands for: its id's, but a comment or URL frame with a description is
  // someone else's; -1 for none.
  int entryOfFrame(const TagFrame& frame) const;

  // Where a frame lies in tagBytes_: its header's offset and its data's size.
  struct FramePlace {
    std::uint32_t at = 0;
    std::uint32_t size = 0;
  };

  bool found_ = false;
  std::uint8_t majorVersion_ = 0;
  std::int32_t tagSize_ = 0;
  std::string title_, artist_, album_;
  std::uint8_t track_ = 0;
  std::string year_, genre_, comment_, mixText_, privateText_, url_;
  std::array<bool, 10> assigned_{};
  std::array<bool, 10> unreadable_{};
  std::array<bool, 10> readOutside_{};  // the text came from a frame past the tag's end
  std::string tagBytes_;  // the tag behind its header (a version 3 tag's unsynchronisation undone)
  std::vector<FramePlace> frames_;
  bool unsynchronisedFrames_ = false;  // a version 4 tag whose header says so
};

// Reads the first 10 bytes into the header fields and sets FileLength. False when the file
// cannot be opened or read or holds fewer than 10 bytes.
bool ReadTagHeader(const fs::path& file, TagInfo& info);
// 10 + the stated size (each size byte taken whole); 0 when that runs past the end of the file.
std::int32_t TagTotalSize(const TagInfo& info);
// The frame walk: fills FrameTexts from the frames of the tag. Stops quietly at padding, at
// data that is no frame and at whatever the file's bytes cannot hold.
void CollectFrames(const fs::path& file, TagInfo& info);
// Decodes one frame's content (FrameContent) by its structure into the text of its entry: a text
// frame's text, the text of a comment frame with an empty description, the URL of a URL frame
// with an empty description, a private frame's bytes. Frames of other ids, and comment and URL
// frames with a description, are ignored; one that cannot be decoded marks its entry Unreadable.
void PutFrameText(std::string_view frameId, std::string_view data, TagInfo& info);
// The track number of a "TRCK" text ("5/12" gives 5); 0 when it is no number from 0 to 255.
std::uint8_t TrackNumberOf(std::string_view text);
// The genre name of a "TCON" text: everything after the last ")" ("(17)Rock" gives "Rock").
std::string GenreNameOf(std::string_view text);
// A version 3 header stating `frameBytes` bytes of frames, as a syncsafe number.
void FillTagHeader(TagInfo& info, std::uint32_t frameBytes);
// True when the file name's extension (from its last ".") is ".MP3" in any case.
bool HasMp3Extension(const fs::path& file);
// Puts `newTag` in place of the file's old tag: a TagRewriteBatch of one file, so a failure at
// any step leaves either the old file or the new one whole. True when the file was rewritten.
bool ReplaceTagInFile(const fs::path& file, std::string_view newTag, FileOps& ops = RealFileOps());

}  // namespace kvx
