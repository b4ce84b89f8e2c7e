#include "song_output.h"

#include <charconv>
#include <ostream>
#include <string_view>

#include "base/date_root_text.h"
#include "cli_support.h"

namespace kvx::cli {

std::string NumberText(double value) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  return ec == std::errc() ? std::string(buf, end) : std::string("?");
}

void PrintSong(std::ostream& out, const TSongData& s, const std::string& indent) {
  auto text = [&](std::string_view name, std::string_view value) {
    out << indent << name << ": " << Out(value) << '\n';
  };
  auto number = [&](std::string_view name, double value) {
    out << indent << name << ": " << NumberText(value) << '\n';
  };
  text("Path", s.Path);
  text("Artist", s.Artist);
  text("Title", s.Title);
  text("Category", s.Category);
  text("Style", s.Style);
  text("Mood", s.Mood);
  text("Sex", s.Sex);
  text("Language", s.Language);
  text("DayPart", s.DayPart);
  number("Time", s.Time);
  number("StartTime", s.StartTime);
  number("FadeInLen", s.FadeInLen);
  number("FadeOutLen", s.FadeOutLen);
  number("MixIn", s.MixIn);
  number("MixOut", s.MixOut);
  number("Abort", s.Abort);
  number("Intro", s.Intro);
  number("Outro", s.Outro);
  number("Protect", s.Protect);
  number("StartVol", s.StartVol);
  number("EndVol", s.EndVol);
  out << indent << "DateAdd: " << NumberText(s.DateAdd) << " (" << DateRootText(s.DateAdd) << ")\n";
  out << indent << "NoAutoMix: " << (s.NoAutoMix ? "true" : "false") << '\n';
}

}  // namespace kvx::cli
