#pragma once
// TagLib writing a song's frames into a file's tag in place: the yardstick of the tag rewrites.

#include <id3v2tag.h>
#include <mpegfile.h>
#include <textidentificationframe.h>
#include <tstring.h>
#include <urllinkframe.h>

#include <filesystem>
#include <string>

#include "base/song_data.h"
#include "common/cp1251.h"
#include "formats/mix_string.h"

namespace kvx::bench {

// The texts the export writes into a tag, in UTF-8.
struct TagLibSong {
  std::string title, artist, genre, url, mix;
};

inline TagLibSong TagLibSongOf(const TSongData& song) {
  return {Cp1251ToUtf8(song.Title.view()), Cp1251ToUtf8(song.Artist.view()),
          Cp1251ToUtf8(song.Style.view()), Cp1251ToUtf8(song.Path.view()),
          Cp1251ToUtf8(MixSTRFormer(song, true))};
}

// The same frames as the export with both tag options: title, artist, genre, comment, "TMIX"
// and the path as a URL frame.
inline bool TagLibWrite(const std::filesystem::path& file, const TagLibSong& song) {
  using TagLib::String;
  TagLib::MPEG::File f(file.c_str(), false);
  auto* tag = f.ID3v2Tag(true);
  tag->setTitle(String(song.title, String::UTF8));
  tag->setArtist(String(song.artist, String::UTF8));
  tag->setGenre(String(song.genre, String::UTF8));
  tag->setComment(String(song.mix, String::UTF8));
  tag->removeFrames("TMIX");
  auto* mix = new TagLib::ID3v2::TextIdentificationFrame("TMIX", String::Latin1);
  mix->setText(String(song.mix, String::UTF8));
  tag->addFrame(mix);
  tag->removeFrames("WXXX");
  auto* url = new TagLib::ID3v2::UserUrlLinkFrame(String::Latin1);
  url->setUrl(String(song.url, String::UTF8));
  tag->addFrame(url);
  return f.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone);
}

}  // namespace kvx::bench
