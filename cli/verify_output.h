#pragma once
// kvx's output of a check against the song table: each difference as it is found, then the
// counts. With --json one object whose "differences" are streamed, after the members of another
// command's report when the check follows it (kvx export --verify).

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "json_stream.h"
#include "verify/song_verify.h"

namespace kvx::cli {

class VerifyOutput {
 public:
  explicit VerifyOutput(bool json, nlohmann::json lead = nlohmann::json::object());

  // Runs the check with each difference printed as it is found, then prints the counts; throws
  // ExitWith{kExitNo} when any song differs. An error of the check closes the JSON object and
  // goes on to kvx, which reports it as it does every error.
  void Run(const std::function<VerifySummary(const DifferenceSink&)>& check);

 private:
  void difference(const SongDifference& difference);
  void end(const VerifySummary& summary);

  bool json_;
  JsonObjectStream object_;
};

}  // namespace kvx::cli
