#pragma once
// The line rules of profile (INI) files, shared by the INI class and the ESR file: names
// compared ignoring case, blanks around names and values dropped, a value in matching quotes
// unquoted, ";" comment lines, the first of duplicate keys wins (callers stop at the first
// match), values read up to 2047 bytes, lines ended by LF (a CR before it dropped) when read and
// by CR LF when written. Texts are bytes; nothing is converted.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kvx {

inline constexpr std::size_t kProfileValueMax = 2047;

// One line of a profile file as the reader sees it.
struct ProfileLine {
  enum class Kind { kOther, kSection, kKey };  // kOther: blank, comment or no "="
  Kind kind = Kind::kOther;
  std::string_view name;   // section or key name, without the blanks around it
  std::string_view value;  // a key's value: unblanked, unquoted, cut to kProfileValueMax
};

// Parses one line given without its line end.
ProfileLine ParseProfileLine(std::string_view line);

// The bytes of one line in the whole text: [begin, end) without the line end, next is where the
// following line starts.
struct ProfileSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t next = 0;
};

// Calls visit(std::string_view line, const ProfileSpan&) for every line of text.
template <typename Visit>
void ForEachProfileLine(std::string_view text, Visit&& visit) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t lf = text.find('\n', pos);
    std::size_t next = lf == std::string_view::npos ? text.size() : lf + 1;
    std::size_t end = lf == std::string_view::npos ? text.size() : lf;
    if (end > pos && text[end - 1] == '\r') --end;
    visit(text.substr(pos, end - pos), ProfileSpan{pos, end, next});
    pos = next;
  }
}

// Calls visit(const ProfileLine&, const ProfileSpan&) for each line of the first section named
// `section` (the header excluded) and returns the header's span, or nullopt when there is no
// such section. Lines of later sections of the same name are not visited.
template <typename Visit>
std::optional<ProfileSpan> ForEachLineOfSection(std::string_view text, std::string_view section,
                                                Visit&& visit);

bool ProfileNamesEqual(std::string_view a, std::string_view b);

// A whole number in decimal, or hexadecimal after "0x" or "$", with an optional sign; nullopt
// for anything else, also a number outside the 32-bit range.
std::optional<std::int32_t> ParseProfileInteger(std::string_view value);

// Appends "[section]" or "key=value" with CR LF. A CR or LF in a name or value becomes a blank,
// so that no text can add lines of its own to the file.
void AppendSectionLine(std::string& out, std::string_view section);
void AppendKeyLine(std::string& out, std::string_view key, std::string_view value);

template <typename Visit>
std::optional<ProfileSpan> ForEachLineOfSection(std::string_view text, std::string_view section,
                                                Visit&& visit) {
  enum class State { kBefore, kInside, kAfter } state = State::kBefore;
  std::optional<ProfileSpan> header;
  ForEachProfileLine(text, [&](std::string_view raw, const ProfileSpan& span) {
    if (state == State::kAfter) return;
    ProfileLine line = ParseProfileLine(raw);
    if (line.kind == ProfileLine::Kind::kSection) {
      if (state == State::kInside) {
        state = State::kAfter;
      } else if (ProfileNamesEqual(line.name, section)) {
        state = State::kInside;
        header = span;
      }
      return;
    }
    if (state == State::kInside) visit(line, span);
  });
  return header;
}

}  // namespace kvx
