/*
 * Registers "import-esr" and "import-mp3", which share the options in ImportArgs and both run
 * through RunStreamed. RunStreamed builds ImportOptions whose per-song callback feeds a
 * ReportStream, then runs the command's import lambda. On success it hands the final ImportReport
 * to ReportStream::End, which closes the JSON object and turns Refused and Stopped into exit
 * codes. An exception first closes the JSON with an "error" status and is then rethrown. Each
 * lambda turns a NotRun result into an exception naming the cause.
 */
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/song_base.h"
#include "cli_front_end.h"
#include "cli_support.h"
#include "commands.h"
#include "exit_codes.h"
#include "import/esr_import.h"
#include "import/mp3_import.h"
#include "json_stream.h"
#include "kvx_app.h"
#include "preflight_output.h"
#include "run_options.h"

namespace kvx::cli {
namespace {

namespace fs = std::filesystem;

// policy holds 0, 1 or 2 as described in the --policy help, and is converted by ReplacePolicyOf
// when the run starts.
struct ImportArgs {
  std::string base;
  std::string music;
  bool move = false;
  int policy = 0;
  bool json = false;
  bool dryRun = false;
};

// Each subcommand registers the same options into its own ImportArgs, so the two commands never
// share values.
void AddCommonOptions(CLI::App* cmd, ImportArgs& args) {
  cmd->add_option("--base", args.base, "Папка песенной базы (с таблицей BaseSong.db)")->required();
  AddMusicOption(cmd, args.music);
  cmd->add_flag("--move", args.move, "Перенести файлы в папку с музыкой (иначе копировать)");
  AddPolicyOption(cmd, args.policy,
                  "Замена файлов: keep (0) оставлять старые файлы, данные не обновлять; "
                  "data (1) обновить только данные; replace (2) заменить файл и обновить данные");
  cmd->add_flag("--json", args.json, "Вывести результат как объект JSON");
  cmd->add_flag("--dry-run", args.dryRun, kDryRunHelp);
}

SongBasePlaces BaseOf(const ImportArgs& args) {
  // The music folder comes first and the table path second, in SongBasePlaces' member order; any
  // further member is value-initialized.
  return {MusicFolderOf(args.base, args.music), SongTablePathOf(args.base), {}};
}

// Any value not listed, including Done, gives "done".
const char* StatusKey(RunEnd status) {
  switch (status) {
    case RunEnd::NotRun:
      return "not-run";
    case RunEnd::Refused:
      return "refused";
    case RunEnd::Stopped:
      return "stopped";
    default:  // Done: an import ends in no other way
      break;
  }
  return "done";
}

// E.g. an action text followed by " (detail)", or the action text alone when the detail is empty.
std::string SongText(const SongReport& song) {
  std::string text = SongActionText(song.action);
  std::string detail = SongDetailText(song);
  if (!detail.empty()) text += " (" + detail + ")";
  return text;
}

// Prints each song's line as the run hands it over, so that a run over millions of songs holds no
// report; with --json one object whose "songs" come first, closed also when an error ends the run.
class ReportStream {
 public:
  explicit ReportStream(bool json) : json_(json) {}

  // A song from an exchange file has no file path and is named by its number; a song from an MP3
  // import is named by its file.
  void Song(const SongReport& s) {
    if (json_) {
      nlohmann::json item;
      if (s.file.empty())
        item["number"] = s.number;
      else
        item["file"] = s.file.string();
      item["path"] = Out(s.path);
      item["title"] = Out(s.title);
      item["action"] = SongActionKey(s.action);
      item["detail"] = SongDetailKey(s);
      item["text"] = SongText(s);
      object_.Item(item);
      return;
    }
    if (s.file.empty())
      std::cout << s.number;
    else
      std::cout << s.file.string();
    // The table path is printed only when the report carries one.
    if (!s.path.empty()) std::cout << ' ' << Out(s.path);
    std::cout << ": " << SongText(s) << '\n';
  }

  // The fields are written before any exit code is thrown, so the JSON object is complete even for
  // Refused or Stopped. "run" is added only when the report names one.
  void End(const ImportReport& report) {
    nlohmann::json fields = {{"status", StatusKey(report.status)},
                             {"message", report.message},
                             {"imported", report.imported},
                             {"count", report.count},
                             {"preflight", PreflightJson(report.preflight)}};
    if (!report.run.empty()) fields["run"] = report.run;
    close(fields);
    if (report.status == RunEnd::Refused) throw ExitWith{kExitNo};
    // The front end has shown why nothing was done.
    if (report.status == RunEnd::Stopped) throw ExitWith{kExitError};
  }
  // The run ended with an error, which kvx reports as it does every error.
  void Fail(const std::string& message) { close({{"status", "error"}, {"message", message}}); }

 private:
  // Does nothing in text mode, where no object was opened for the songs.
  void close(const nlohmann::json& fields) {
    if (json_) object_.Close(fields);
  }

  bool json_;
  // The songs are written under "songs", ahead of the closing fields passed to close.
  JsonObjectStream object_{std::cout, "songs"};
};

// Runs an import with its report streamed.
template <typename Run>
void RunStreamed(const ImportArgs& args, Run run) {
  ReportStream stream(args.json);
  // The options are given in the order move, policy, per-song callback, dryRun. The callback
  // refers to the local stream, so it is valid only while run executes.
  ImportOptions options{args.move, ReplacePolicyOf(args.policy),
                        [&](const SongReport& s) { stream.Song(s); }, args.dryRun};
  ImportReport report;
  try {
    report = run(options);
  } catch (const std::exception& e) {
    stream.Fail(e.what());
    // Rethrown after the JSON is closed, so the top level reports the error as it does any other.
    throw;
  }
  // The dry-run note goes to stderr, keeping stdout for the report.
  if (args.dryRun) std::cerr << kDryRunNote << '\n';
  stream.End(report);
}

// Only infoToStdout is set; every other answer keeps its default.
CliFrontEnd FrontEndFor(const ImportArgs& args) {
  CliAnswers answers;
  answers.infoToStdout = !args.json;
  return CliFrontEnd(answers);
}

}  // namespace

void RegisterImportCommands(CLI::App& app) {
  {
    auto args = std::make_shared<ImportArgs>();
    auto file = std::make_shared<std::string>();
    CLI::App* cmd = app.add_subcommand("import-esr", "Импорт песен из файла обмена (ESR)");
    cmd->add_option("FILE", *file, "Файл обмена")->required();
    AddCommonOptions(cmd, *args);
    SetExample(cmd, "kvx import-esr /media/usb/Rock/rock.esr --base ~/Kavolta --policy data");
    cmd->callback([args, file] {
      fs::path esr(*file);
      // A bare name has an empty parent path, so "rock.esr" gives folder "." and name "rock.esr",
      // while "/media/usb/Rock/rock.esr" gives folder "/media/usb/Rock".
      fs::path folder = esr.parent_path().empty() ? fs::path(".") : esr.parent_path();
      CliFrontEnd front = FrontEndFor(*args);
      RunStreamed(*args, [&](const ImportOptions& options) {
        ImportReport report = ImportFromEsr(BaseOf(*args), folder, esr.filename(), options, front);
        // NotRun is reported as an error naming the file, not as a status, so End never sees it.
        if (report.status == RunEnd::NotRun) throw std::runtime_error("Файл не найден: " + *file);
        return report;
      });
    });
  }
  {
    auto args = std::make_shared<ImportArgs>();
    auto files = std::make_shared<std::vector<std::string>>();
    CLI::App* cmd = app.add_subcommand("import-mp3", "Импорт песен из тегов MP3-файлов");
    cmd->add_option("FILE", *files, "MP3-файлы")->required();
    AddCommonOptions(cmd, *args);
    SetExample(
        cmd, "kvx import-mp3 /media/usb/new/*.mp3 --base ~/Kavolta --music ~/Kavolta/Music --move");
    cmd->callback([args, files] {
      std::vector<fs::path> names(files->begin(), files->end());
      CliFrontEnd front = FrontEndFor(*args);
      // The names are taken as given, relative to the current folder.
      RunStreamed(*args, [&](const ImportOptions& options) {
        ImportReport report = ImportFromMp3(BaseOf(*args), fs::path(), names, options, front);
        // Here NotRun means the import got no files to work on.
        if (report.status == RunEnd::NotRun) throw std::runtime_error("Не указаны MP3-файлы");
        return report;
      });
    });
  }
}

}  // namespace kvx::cli
