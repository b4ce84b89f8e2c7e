#include "journal/journal_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "journal/run_journal.h"
#include "platform/input_file.h"

namespace kvx {
namespace {

constexpr std::size_t kBlock = 64 * 1024;
// Deeper than any line this program writes (a row's values sit at depth 2).
constexpr int kMaxDepth = 8;

// The count of bytes read, -1 on an error.
std::int64_t ReadAt(const platform::InputFile& file, char* data, std::size_t size,
                    std::uint64_t offset) {
  const std::optional<std::size_t> n = file.ReadAt(offset, data, size);
  return n ? static_cast<std::int64_t>(*n) : -1;
}

// Nested deeper than kMaxDepth, counted over the bytes with texts skipped: such a line is none
// this program wrote, and the library's comparisons and dumps would recurse that deep.
bool TooDeep(std::string_view line) {
  int depth = 0;
  bool inText = false, escaped = false;
  for (char c : line) {
    if (inText) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        inText = false;
    } else if (c == '"') {
      inText = true;
    } else if (c == '{' || c == '[') {
      if (++depth > kMaxDepth) return true;
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  return false;
}

}  // namespace

std::optional<nlohmann::json> ParseJournalLine(std::string_view line) {
  if (TooDeep(line)) return std::nullopt;
  nlohmann::json entry = nlohmann::json::parse(line.begin(), line.end(), nullptr, false);
  if (entry.is_discarded() || !entry.is_object()) return std::nullopt;
  return entry;
}

JournalReader::JournalReader(const fs::path& runsFolder, const std::string& id) : id_(id) {
  // An id names a file of the folder, nothing beside or below it.
  if (id.empty() || id.find('/') != std::string::npos || id.front() == '.')
    throw std::runtime_error("Нет запуска " + id);
  const fs::path file = JournalFileOf(runsFolder, id);
  // Not waited on when it is a pipe; a link is not followed.
  input_ = platform::InputFile(file, false);
  if (input_.opening() == platform::InputFile::Opening::Missing)
    throw std::runtime_error("Нет запуска " + id + " в папке " + runsFolder.string());
  if (!input_) throw std::runtime_error("Журнал запуска " + id + " не является обычным файлом");
  std::optional<nlohmann::json> header;
  std::uint64_t offset = 0;
  const std::string line = readLine(offset);
  if (offset > 0) header = ParseJournalLine(line);
  if (!header) throw std::runtime_error("Повреждён журнал запуска " + id);
  HeaderFromJson(*header, id);
  header_ = std::move(*header);
  changesBegin_ = offset;
}

JournalReader::~JournalReader() = default;

// The line from `offset` without its newline, `offset` moved past it; `offset` stays when the
// line does not end within kMaxJournalLine bytes.
std::string JournalReader::readLine(std::uint64_t& offset) const {
  std::string line;
  std::vector<char> block(kBlock);
  for (std::uint64_t at = offset; line.size() <= kMaxJournalLine;) {
    const std::int64_t n = ReadAt(input_, block.data(), block.size(), at);
    if (n <= 0) return {};
    const char* newline = static_cast<const char*>(std::memchr(block.data(), '\n', n));
    line.append(block.data(), newline ? newline - block.data() : n);
    at += static_cast<std::uint64_t>(n);
    if (newline && line.size() <= kMaxJournalLine) {
      offset += line.size() + 1;
      return line;
    }
  }
  return {};
}

std::optional<nlohmann::json> JournalReader::LastEnd() const {
  const std::uint64_t size = input_.SizeNow();
  if (size <= changesBegin_) return std::nullopt;
  // An end line is short; a longer last line is none.
  const std::uint64_t span = std::min<std::uint64_t>(size - changesBegin_, kBlock);
  std::string tail(span, '\0');
  if (ReadAt(input_, tail.data(), span, size - span) != static_cast<std::int64_t>(span) ||
      tail.back() != '\n')
    return std::nullopt;
  tail.pop_back();
  const std::size_t start = tail.rfind('\n');
  if (start == std::string::npos && span < size - changesBegin_) return std::nullopt;
  auto entry = ParseJournalLine(std::string_view(tail).substr(start + 1));
  if (!entry || !IsEndLine(*entry)) return std::nullopt;
  return entry;
}

bool JournalReader::Held() const { return input_.WriterLockHeld(); }

std::optional<nlohmann::json> JournalReader::Forward(
    const std::function<void(const nlohmann::json&)>& each) {
  std::optional<nlohmann::json> end;
  std::vector<char> block(kBlock);
  std::string line;
  std::uint64_t readAt = changesBegin_, lineStart = changesBegin_;
  std::size_t have = 0, used = 0;
  for (;;) {
    if (used == have) {
      const std::int64_t n = ReadAt(input_, block.data(), block.size(), readAt);
      if (n <= 0) break;  // a last line without its newline was cut off
      readAt += static_cast<std::uint64_t>(n);
      have = static_cast<std::size_t>(n);
      used = 0;
    }
    const char* from = block.data() + used;
    const char* newline = static_cast<const char*>(std::memchr(from, '\n', have - used));
    const std::size_t take = newline ? static_cast<std::size_t>(newline - from) : have - used;
    if (line.size() + take > kMaxJournalLine) break;
    line.append(from, take);
    used += take;
    if (!newline) continue;
    ++used;
    std::optional<nlohmann::json> entry = ParseJournalLine(line);
    if (!entry) break;
    if (IsEndLine(*entry)) {
      end = std::move(entry);
      break;
    }
    each(*entry);
    lineStart += line.size() + 1;
    line.clear();
  }
  changesEnd_ = lineStart;
  return end;
}

void JournalReader::Backward(const std::function<void(const nlohmann::json&)>& each) {
  if (!changesEnd_) Forward([](const nlohmann::json&) {});
  // Every line between the two ends counts and ends in a newline: Forward has read them.
  std::string pending;  // the bytes from `at` up to the lines already handed over
  std::vector<char> block(kBlock);
  for (std::uint64_t at = *changesEnd_; at > changesBegin_;) {
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, at - changesBegin_));
    at -= n;
    if (ReadAt(input_, block.data(), n, at) != static_cast<std::int64_t>(n))
      throw std::runtime_error("Не удаётся прочитать журнал запуска " + id_);
    pending.insert(0, block.data(), n);
    while (pending.size() >= 2) {
      const std::size_t start = pending.rfind('\n', pending.size() - 2);
      if (start == std::string::npos && at > changesBegin_) break;
      const std::size_t from = start == std::string::npos ? 0 : start + 1;
      if (auto entry =
              ParseJournalLine(std::string_view(pending).substr(from, pending.size() - 1 - from)))
        each(*entry);
      pending.resize(from);
    }
  }
}

void SongCounter::Add(const JournalEntry& entry) {
  // A removed source's line comes with its batch's end and names a song its move named before.
  if (std::holds_alternative<SourceRemovedEntry>(entry)) return;
  std::string song = SongOf(entry);
  if (song.empty() || song == last_) return;
  last_ = std::move(song);
  ++count_;
}

}  // namespace kvx
