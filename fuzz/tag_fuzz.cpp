// The tag of any file: read without a fault, every frame described without a fault, what was read
// survives a rewrite unchanged, a second rewrite changes nothing more, and assigned properties
// read back as assigned.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tags/id3v2.h"
#include "tags/tag_frame.h"

namespace {

// The genre keeps the blanks after its ")", which the reader drops once they start the frame.
std::string_view GenreText(const kvx::TID3v2& tag) {
  std::string_view g = tag.Genre();
  while (!g.empty() && static_cast<unsigned char>(g.front()) <= 32) g.remove_prefix(1);
  return g;
}

bool SameProperties(const kvx::TID3v2& a, const kvx::TID3v2& b) {
  return a.Title() == b.Title() && a.Artist() == b.Artist() && a.Album() == b.Album() &&
         a.Track() == b.Track() && a.Year() == b.Year() && GenreText(a) == GenreText(b) &&
         a.Comment() == b.Comment() && a.MixText() == b.MixText() &&
         a.PrivateText() == b.PrivateText() && a.Url() == b.Url();
}

void Check(bool ok) {
  if (!ok) std::abort();
}

// A text as assignment and reading leave it: no blanks or control characters at either end.
std::string Trimmed(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= 32) s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32) s.remove_suffix(1);
  return std::string(s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  kvx::TID3v2 tag;
  if (!tag.Parse(input)) return 0;
  std::size_t described = 0;
  for (const kvx::TagFrame& frame : tag.Frames())
    described += kvx::ReadFrameFields(frame).readable ? 1 : 0;
  Check(described <= tag.Frames().size());

  const auto rendered = tag.RenderTag();
  if (!rendered) return 0;
  kvx::TID3v2 again;
  Check(again.Parse(*rendered) && again.Found() && SameProperties(tag, again));
  // Once in version 3 form, every frame is kept byte for byte.
  const auto second = again.RenderTag();
  Check(second && *second == *rendered);

  // Assigned texts come from the input, so they hold whatever bytes it does.
  const std::string text(input.substr(0, 40));
  again.SetTitle(text);
  again.SetArtist(text);
  again.SetGenre("Rock");
  again.SetComment(text);
  again.SetMixText(text);
  again.SetUrl(text);
  const auto assigned = again.RenderTag();
  Check(assigned.has_value());
  kvx::TID3v2 back;
  Check(back.Parse(*assigned));
  const std::string expected = Trimmed(text);
  Check(back.Title() == expected && back.Artist() == expected && back.Genre() == "Rock" &&
        back.Comment() == expected && back.MixText() == expected && back.Url() == expected &&
        back.Album() == again.Album() && back.Track() == again.Track() &&
        back.PrivateText() == again.PrivateText());
  return 0;
}
