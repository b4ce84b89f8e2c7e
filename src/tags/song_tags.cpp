#include "tags/song_tags.h"

#include "formats/mix_string.h"
#include "tags/id3v2.h"

namespace kvx {

std::optional<PlannedTag> PlanTagUpdate(const fs::path& file, const TSongData& song,
                                        TagOptions options) {
  if (!options.Comment && !options.TMix) return std::nullopt;
  if (!HasMp3Extension(file)) return std::nullopt;
  TID3v2 tag;
  if (!tag.Load(file)) return std::nullopt;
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
  return [&song, options](const fs::path& file) { return PlanTagUpdate(file, song, options); };
}

bool UpdateTAGFile(const fs::path& file, const TSongData& song, TagOptions options, FileOps& ops) {
  return TagRewriteBatch::RewriteOne(file, SongTagPlanner(song, options), ops);
}

bool ReadTAGFile(const fs::path& file, TSongData& song) {
  TID3v2 tag;
  if (!tag.Load(file)) return false;
  song.Title = tag.Title();
  if (tag.Title().empty()) return false;
  song.Artist = tag.Artist();
  if (tag.Artist().empty()) return false;
  song.Style = tag.Genre();
  song.Path = tag.Url();
  if (tag.Url().empty()) return false;
  const std::string& mix = tag.MixText().empty() ? tag.Comment() : tag.MixText();
  if (mix.empty()) return false;
  MixSTRReader(mix, song);
  return true;
}

}  // namespace kvx
