// The tag of any file: read without a fault, and what was read survives a rewrite unchanged.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tags/id3v2.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kvx::TID3v2 tag;
  if (!tag.Parse(std::string_view(reinterpret_cast<const char*>(data), size))) return 0;
  const auto rendered = tag.RenderTag();
  if (!rendered) return 0;
  kvx::TID3v2 again;
  if (!again.Parse(*rendered) || !again.Found() || !SameProperties(tag, again)) std::abort();
  return 0;
}
