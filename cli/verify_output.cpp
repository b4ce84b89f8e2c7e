/*
 * Writes a check's differences as they are found, then the counts, as text on standard output or
 * through one JsonObjectStream keyed "differences". Run hands difference to the check as its sink,
 * so each difference is written before the next is looked for. The object is closed either by end
 * or, when the check throws, by Run's error path, and never by both.
 */
#include "verify_output.h"

#include <iostream>
#include <utility>

#include "cli_support.h"
#include "exit_codes.h"

namespace kvx::cli {
namespace {

std::string DifferenceText(const SongDifference& d) {
  // Kinds other than Field carry their own fixed text; a Field difference shows both values.
  if (d.kind != DifferenceKind::Field) return DifferenceKindText(d.kind);
  return std::string(d.field) + ": в файле «" + Out(d.inFile) + "», в таблице «" + Out(d.inTable) +
         "»";
}

}  // namespace

VerifyOutput::VerifyOutput(bool json, nlohmann::json lead)
    : json_(json), object_(std::cout, "differences", std::move(lead)) {}

void VerifyOutput::difference(const SongDifference& d) {
  if (json_) {
    nlohmann::json item;
    // A song from a file is named by that file, any other by its number.
    if (d.file.empty())
      item["number"] = d.number;
    else
      item["file"] = d.file.string();
    item["path"] = Out(d.path);
    item["kind"] = DifferenceKindKey(d.kind);
    if (d.kind == DifferenceKind::Field) {
      item["field"] = d.field;
      item["inFile"] = Out(d.inFile);
      item["inTable"] = Out(d.inTable);
    }
    item["text"] = DifferenceText(d);
    object_.Item(item);
    return;
  }
  if (d.file.empty())
    std::cout << d.number;
  else
    std::cout << d.file.string();
  if (!d.path.empty()) std::cout << ' ' << Out(d.path);
  std::cout << ": " << DifferenceText(d) << '\n';
}

void VerifyOutput::end(const VerifySummary& s) {
  // Clean means no song differs, however many were checked.
  const bool clean = s.differing == 0;
  if (json_) {
    // These members come out sorted by key, as the fields form an nlohmann::json object.
    object_.Close({{"status", clean ? "clean" : "differs"},
                   {"esrSongs", s.esrSongs},
                   {"tags", s.tags},
                   {"matching", s.checked() - s.differing},
                   {"differing", s.differing}});
  } else {
    // The exchange-file count shows when it has songs or no tags were read, so at least one count
    // line is always printed.
    if (s.esrSongs > 0 || s.tags == 0) std::cout << "Песен в файле обмена: " << s.esrSongs << '\n';
    if (s.tags > 0) std::cout << "Тегов: " << s.tags << '\n';
    std::cout << "Совпадают с таблицей: " << s.checked() - s.differing << '\n'
              << "С расхождениями: " << s.differing << '\n';
  }
  std::cout.flush();
  // Thrown after the report is flushed, so main returns 1 with the output complete.
  if (!clean) throw ExitWith{kExitNo};
}

void VerifyOutput::Run(const std::function<VerifySummary(const DifferenceSink&)>& check) {
  VerifySummary summary;
  try {
    summary = check([this](const SongDifference& d) { difference(d); });
  } catch (const std::exception& e) {
    // The JSON output stays one whole object, with an error status and the message; text output
    // adds nothing, as main prints the message.
    if (json_) object_.Close({{"status", "error"}, {"message", e.what()}});
    throw;
  }
  // Outside the try, so the ExitWith that end throws is not treated as an error of the check.
  end(summary);
}

}  // namespace kvx::cli
