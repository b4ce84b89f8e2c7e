/*
 * Moves a song between a TSongData and the ID3v2 tag of its MP3 file, always through TID3v2.
 * PlanTagUpdate loads the existing tag, overwrites the title, artist, genre and URL and whichever
 * mix frames the options choose, then renders the new tag bytes. UpdateTAGFile hands that plan to
 * a one-file TagRewriteBatch, which does the actual writing. ReadTagSong goes the other way: it
 * fills the song field by field and stops at the first required text that is missing.
 */
#include "tags/song_tags.h"

#include <initializer_list>

#include "formats/mix_string.h"
#include "tags/id3v2.h"

namespace kvx {

std::optional<PlannedTag> PlanTagUpdate(const fs::path& file, const TSongData& song,
                                        TagOptions options) {
  if (!options.Comment && !options.TMix) return std::nullopt;
  if (!HasMp3Extension(file)) return std::nullopt;
  TID3v2 tag;
  if (!tag.Load(file)) return std::nullopt;
  // The old tag's size tells the batch how many leading bytes of the file the new tag replaces; it
  // is 0 when no tag was found.
  const std::uint64_t replaces = tag.Found() ? static_cast<std::uint64_t>(tag.TagSize()) : 0;
  tag.SetTitle(song.Title);
  tag.SetArtist(song.Artist);
  tag.SetGenre(song.Style);
  tag.SetUrl(song.Path);
  const std::string mix = MixSTRFormer(song, true);
  if (options.Comment) tag.SetComment(mix);
  if (options.TMix) tag.SetMixText(mix);
  auto bytes = tag.RenderTag();
  if (!bytes) return std::nullopt;
  return PlannedTag{std::move(*bytes), replaces};
}

TagPlanner SongTagPlanner(const TSongData& song, TagOptions options) {
  // The lambda holds `song` by reference, so the song must outlive the planner; its fields are
  // read only when the planner is called.
  return [&song, options](const fs::path& file) { return PlanTagUpdate(file, song, options); };
}

bool UpdateTAGFile(const fs::path& file, const TSongData& song, TagOptions options, FileOps& ops) {
  return TagRewriteBatch::RewriteOne(file, SongTagPlanner(song, options), ops);
}

TagSongFailure ReadTagSong(const fs::path& file, TSongData& song) {
  TID3v2 tag;
  if (!tag.Load(file)) return TagSongFailure::NoTag;
  // Frames are read only from version 3 and 4 tags; for any other version, every missing text is
  // reported as NoTag.
  const bool framesRead = tag.Found() && (tag.MajorVersion() == 3 || tag.MajorVersion() == 4);
  // A missing text whose frame could not be decoded says more than a missing frame.
  auto missing = [&](std::initializer_list<FrameEntry> entries, TagSongFailure failure) {
    if (!framesRead) return TagSongFailure::NoTag;
    for (FrameEntry e : entries)
      if (tag.Unreadable(e)) return TagSongFailure::Unreadable;
    return failure;
  };
  song.Title = tag.Title();
  if (tag.Title().empty()) return missing({TitleEntry}, TagSongFailure::NoTitle);
  song.Artist = tag.Artist();
  if (tag.Artist().empty()) return missing({ArtistEntry}, TagSongFailure::NoArtist);
  song.Style = tag.Genre();
  song.Path = tag.Url();
  if (tag.Url().empty()) return missing({UrlEntry}, TagSongFailure::NoPath);
  // A non-empty TMIX wins over the comment; an empty TMIX falls back to the comment's text.
  const std::string& mix = tag.MixText().empty() ? tag.Comment() : tag.MixText();
  if (mix.empty()) return missing({MixTextEntry, CommentEntry}, TagSongFailure::NoMix);
  MixSTRReader(mix, song);
  return TagSongFailure::None;
}

bool ReadTAGFile(const fs::path& file, TSongData& song) {
  return ReadTagSong(file, song) == TagSongFailure::None;
}

}  // namespace kvx
