#pragma once
// A run's journal read in bounded memory: only a regular file reached without a link, never
// waited on, one line at a time, forward or backward. A line counts when it ends in a newline, is
// no longer than kMaxJournalLine and is a JSON object of little depth; the first line that does
// not count ends the journal, as a line a crash cut off does.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "journal/journal_entries.h"
#include "platform/input_file.h"

namespace kvx {

namespace fs = std::filesystem;

inline constexpr std::size_t kMaxJournalLine = 1 << 20;

class JournalReader {
 public:
  // Opens the journal of the run `id` in `runsFolder` and reads its first line. Throws
  // std::runtime_error with the user's message when there is no such journal, it is no regular
  // file, or its first line is no header of that run.
  JournalReader(const fs::path& runsFolder, const std::string& id);
  ~JournalReader();
  JournalReader(const JournalReader&) = delete;
  JournalReader& operator=(const JournalReader&) = delete;

  const nlohmann::json& header() const { return header_; }
  // The journal's last line when it is an end line, read without the lines before it.
  std::optional<nlohmann::json> LastEnd() const;
  // True while the run writing the journal holds it, that is while the run is alive.
  bool Held() const;
  // Calls `each` with every change line in order, from the one after the header up to the end
  // line or the first line that does not count; the end line, when it is reached.
  std::optional<nlohmann::json> Forward(const std::function<void(const nlohmann::json&)>& each);
  // The same change lines, last first.
  void Backward(const std::function<void(const nlohmann::json&)>& each);

 private:
  std::string readLine(std::uint64_t& offset) const;

  std::string id_;
  platform::InputFile input_;
  nlohmann::json header_;
  std::uint64_t changesBegin_ = 0;
  std::optional<std::uint64_t> changesEnd_;  // known once Forward has run
};

// One journal line as JSON; nullopt when it is no object or is nested too deep to be one this
// program writes.
std::optional<nlohmann::json> ParseJournalLine(std::string_view line);

// Counts the songs a run's lines name, each once for the lines about it, which a run writes one
// after another.
class SongCounter {
 public:
  void Add(const JournalEntry& entry);
  std::uint64_t count() const { return count_; }

 private:
  std::string last_;
  std::uint64_t count_ = 0;
};

}  // namespace kvx
