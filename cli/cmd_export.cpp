/*
 * Implements "kvx export". The parsed flags become ExportOptions, and a song list is gathered from
 * the base's song table. A CliFrontEnd answers the run's questions from the flags, RunExport does
 * the work, and its ExportSummary is printed as text or JSON. With --verify, the listed paths are
 * captured before the run, and VerifyExport then compares what was written against the table, its
 * output following the summary. A run that ends neither Done nor Cancelled exits with kExitError;
 * a cancelled one exits with kExitNo after its report.
 */
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/song_base.h"
#include "base/song_table.h"
#include "cli_front_end.h"
#include "cli_support.h"
#include "commands.h"
#include "common/cp1251.h"
#include "exit_codes.h"
#include "export/export_list.h"
#include "export/export_run.h"
#include "export/export_selection.h"
#include "kvx_app.h"
#include "preflight_output.h"
#include "run_options.h"
#include "verify/export_verify.h"
#include "verify_output.h"

namespace kvx::cli {
namespace {

// One field per command-line option, filled by CLI11. The defaults "none" and "skip" and the
// IsMember checks keep copy, by and onMissing within the keys the lookups below expect.
struct ExportArgs {
  bool all = false;
  std::string by;
  std::optional<std::string> root;
  std::vector<std::string> paths;
  std::string base;
  std::string music;
  std::string copy = "none";
  std::string dest;
  std::string esr;
  bool tagComment = false;
  bool tagMix = false;
  std::string onMissing = "skip";
  bool json = false;
  bool dryRun = false;
  bool verify = false;
};

// Only one selection applies, tested in the order --all, --by, --path; the option rules at
// registration forbid combining them. Text from the command line is converted from UTF-8 to CP1251
// before it is matched against the table.
ExportList GatherList(const ExportArgs& args, const fs::path& tablePath) {
  std::unique_ptr<SongTable> table = OpenSongTable(tablePath);
  ExportList list;
  if (args.all) {
    AddRootToList(*table, RootField::Category, nullptr, list);
  } else if (!args.by.empty()) {
    static const std::map<std::string, RootField> kFields = {{"category", RootField::Category},
                                                             {"artist", RootField::Artist},
                                                             {"date", RootField::DateAdd}};
    // Dereferencing root needs no check: --by requires --root, so root is set whenever by is
    // non-empty.
    const std::string root = Utf8ToCp1251(*args.root);
    // at() cannot throw here, because IsMember restricts --by to exactly the three keys of
    // kFields.
    AddRootToList(*table, kFields.at(args.by), &root, list);
  } else {
    for (const std::string& path : args.paths) AddPathToList(*table, Utf8ToCp1251(path), list);
  }
  return list;
}

// "completed" is true only for RunEnd::Done, "esr" is null when no exchange file was made, and a
// stayed song gets "cause" only when its cause text is non-empty.
nlohmann::json SummaryJson(const ExportSummary& s) {
  nlohmann::json stayed = nlohmann::json::array();
  for (const StayedSong& song : s.stayed) {
    stayed.push_back({{"path", Out(song.item.Path.view())},
                      {"title", Out(song.item.Title.view())},
                      {"artist", Out(song.item.Artist.view())},
                      {"reason", StayReasonKey(song.reason)},
                      {"reasonText", StayReasonText(song.reason)}});
    if (!song.cause.empty()) stayed.back()["cause"] = song.cause;
  }
  return {{"completed", s.end == RunEnd::Done},
          {"handled", s.handled},
          {"copied", s.copied},
          {"written", s.written},
          {"tagged", s.tagged},
          {"esr", s.esrFile ? nlohmann::json(s.esrFile->string()) : nlohmann::json()},
          {"stayed", stayed},
          {"preflight", PreflightJson(s.preflight)}};
}

// Text mode prints the five counts, then one line per song left in the list, with its reason and,
// if any, its cause.
void PrintSummary(const ExportSummary& s, bool json) {
  if (json) {
    PrintJson(SummaryJson(s));
    return;
  }
  std::cout << "Обработано песен: " << s.handled << '\n'
            << "Скопировано файлов: " << s.copied << '\n'
            << "Записано в файл обмена: " << s.written << '\n'
            << "Записано в теги: " << s.tagged << '\n'
            << "Осталось в списке: " << s.stayed.size() << '\n';
  for (const StayedSong& song : s.stayed) {
    std::cout << "  " << Out(song.item.Path.view()) << " — " << StayReasonText(song.reason);
    if (!song.cause.empty()) std::cout << ": " << song.cause;
    std::cout << '\n';
  }
  // Only a cancelled run adds this note; its exit code is set later by RunExportCommand.
  if (s.end == RunEnd::Cancelled) std::cout << "Экспорт остановлен.\n";
}

// Builds the options, gathers the list, runs the export, then reports. With --verify, the report
// and the check share one output.
void RunExportCommand(const ExportArgs& args) {
  SongBasePlaces places;
  places.songTablePath = SongTablePathOf(args.base);
  places.musicPath = MusicFolderOf(args.base, args.music);

  ExportOptions options;
  static const std::map<std::string, CopyMode> kModes = {
      {"none", CopyMode::None}, {"flat", CopyMode::Flat}, {"tree", CopyMode::Tree}};
  // at() cannot throw, because --copy is checked against the same three names.
  options.copyMode = kModes.at(args.copy);
  options.dest = args.dest;
  // An exchange file is made only when --esr is given; its path reaches the run through the front
  // end's answers.
  options.createEsr = !args.esr.empty();
  options.tagComment = args.tagComment;
  options.tagMix = args.tagMix;
  options.dryRun = args.dryRun;

  ExportList list = GatherList(args, places.songTablePath);
  CliAnswers answers;
  if (!args.esr.empty()) answers.esrFile = fs::path(args.esr);
  // Questions about missing files are answered from --on-missing, so the run never waits for
  // input.
  answers.okOnQuestions = OnMissingIsOk(args.onMissing);
  // Informational text goes to stdout only in text mode, leaving stdout to the single JSON object
  // otherwise.
  answers.infoToStdout = !args.json;
  CliFrontEnd ui(answers);

  // The run takes the songs it tagged out of the list; the check needs to know them.
  std::vector<std::string> listed;
  if (args.verify)
    for (const TSongItem& item : list.items()) listed.push_back(item.Path.str());

  ExportSummary summary = RunExport(options, places, list, ui);
  // The dry-run note goes to stderr so that stdout carries only the report.
  if (args.dryRun) std::cerr << kDryRunNote << '\n';
  if (summary.end != RunEnd::Done && summary.end != RunEnd::Cancelled)
    throw ExitWith{kExitError};  // the front end has shown why nothing was done
  if (args.verify) {
    // The check's output follows the export's report, in one JSON object with --json.
    if (!args.json) PrintSummary(summary, false);
    // In JSON mode the summary becomes the starting object that VerifyOutput extends. In text mode
    // an empty object is passed, since the summary was already printed.
    VerifyOutput output(args.json, args.json ? SummaryJson(summary) : nlohmann::json::object());
    output.Run([&](const DifferenceSink& each) {
      // VerifyExport gets the paths captured before the run rather than the list, and each
      // difference goes to the sink that VerifyOutput provides.
      return VerifyExport(options, places, listed, summary, each);
    });
  } else {
    PrintSummary(summary, args.json);
  }
  // A cancelled run still gets its report and check printed before it exits with kExitNo.
  if (summary.end == RunEnd::Cancelled) throw ExitWith{kExitNo};
}

}  // namespace

// The selection options exclude one another. Whether a selection is present at all is checked in
// the callback, because the exclusion rules only forbid combinations.
void RegisterExportCommands(CLI::App& app) {
  auto args = std::make_shared<ExportArgs>();
  CLI::App* cmd = app.add_subcommand(
      "export", "Экспорт песен: копии MP3-файлов, файл обмена (ESR), данные в тегах");
  auto* all = cmd->add_flag("--all", args->all, "Экспортировать все песни таблицы");
  auto* by = cmd->add_option("--by", args->by, "Выбор песен по полю: category, artist или date")
                 ->check(CLI::IsMember({"category", "artist", "date"}));
  auto* root = cmd->add_option("--root", args->root, "Значение поля (как в списке корней)");
  auto* path = cmd->add_option("--path", args->paths,
                               "Относительный путь песни, как в таблице (можно повторять)");
  // --all rules out --by and --path, and --by rules out --path. --by and --root require each
  // other, so e.g. "--by artist" alone is rejected by the parser.
  all->excludes(by)->excludes(path);
  by->excludes(path)->needs(root);
  root->needs(by);
  cmd->add_option("--base", args->base, "Папка песенной базы (с BaseSong.db)")->required();
  AddMusicOption(cmd, args->music);
  cmd->add_option("--copy", args->copy, "Копирование файлов: none, flat или tree")
      ->check(CLI::IsMember({"none", "flat", "tree"}));
  cmd->add_option("--dest", args->dest, "Папка назначения для копий");
  cmd->add_option("--esr", args->esr,
                  "Файл обмена; без него файл не создаётся, существующий заменяется");
  cmd->add_flag("--tag-comment", args->tagComment, "Записать данные в TAG-комментарии");
  cmd->add_flag("--tag-mix", args->tagMix, "Записать данные в TAG-секцию KV");
  cmd->add_option("--on-missing", args->onMissing,
                  "Если файл не найден: skip (пропустить) или stop (остановить)")
      ->check(CLI::IsMember({"skip", "stop"}));
  cmd->add_flag("--json", args->json, "Итог в виде объекта JSON");
  auto* dryRun = cmd->add_flag("--dry-run", args->dryRun, kDryRunHelp);
  auto* verify =
      cmd->add_flag("--verify", args->verify,
                    "Сверить записанное (файл обмена, теги) с таблицей песен; код 1, если есть "
                    "расхождения");
  verify->excludes(dryRun);  // a dry run writes nothing for the check to read
  SetExample(cmd,
             "kvx export --base ~/Kavolta --by category --root Rock --copy tree --dest "
             "/media/usb/Rock --esr /media/usb/Rock/rock.esr --tag-mix --verify");
  cmd->callback([args] {
    // This catches a call with no selection at all, e.g. only "--base ~/Kavolta", which no
    // exclusion rule rejects.
    if (!args->all && args->by.empty() && args->paths.empty())
      throw CLI::RequiredError("--all, --by с --root или --path");
    RunExportCommand(*args);
  });
}

}  // namespace kvx::cli
