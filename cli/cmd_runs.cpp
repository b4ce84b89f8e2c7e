// kvx runs: the runs journalled in a base, and pruning them.

#include <iostream>
#include <memory>
#include <string>

#include "cli_support.h"
#include "commands.h"
#include "exit_codes.h"
#include "journal/run_list.h"
#include "kvx_app.h"

namespace kvx::cli {
namespace {

// keep is read only with --prune; the option rules make the two appear together.
struct RunsOptions {
  std::string base;
  bool json = false;
  bool prune = false;
  std::size_t keep = 0;
};

// These are the JSON names of the states; Going is shown as "running". A value outside the four
// states gives an empty string.
const char* StateKey(RunState state) {
  switch (state) {
    case RunState::Finished:
      return "finished";
    case RunState::Unfinished:
      return "unfinished";
    case RunState::Going:
      return "running";
    case RunState::Undone:
      return "undone";
  }
  return "";
}

// Each text is a suffix appended to the end of a run's line, with its own two leading spaces; a
// finished run adds nothing.
const char* StateText(RunState state) {
  switch (state) {
    case RunState::Finished:
      return "";
    case RunState::Unfinished:
      return "  не завершён";
    case RunState::Going:
      return "  ещё идёт";
    case RunState::Undone:
      return "  отменён";
  }
  return "";
}

// Runs appear in the order ListRuns returns them. In JSON they form an array under "runs", with
// "undoes" present only when it is non-empty.
void List(const RunsOptions& o) {
  const std::vector<RunSummary> runs = ListRuns(o.base);
  if (o.json) {
    nlohmann::json out = nlohmann::json::array();
    for (const RunSummary& r : runs) {
      nlohmann::json item = {
          {"id", r.id},       {"when", r.when},           {"kind", r.kind},
          {"songs", r.songs}, {"bytesKept", r.bytesKept}, {"state", StateKey(r.state)}};
      if (!r.undoes.empty()) item["undoes"] = r.undoes;
      out.push_back(std::move(item));
    }
    PrintJson({{"runs", out}});
    return;
  }
  for (const RunSummary& r : runs) {
    std::cout << r.id << "  " << r.when << "  " << r.kind;
    // The undoes text follows the kind only when set, as in JSON.
    if (!r.undoes.empty()) std::cout << ' ' << r.undoes;
    std::cout << "  песен: " << r.songs << "  сохранено байт: " << r.bytesKept << StateText(r.state)
              << '\n';
  }
}

// Prints the ids that PruneRuns removed, as {"removed": [...]} or one line each; when nothing is
// removed, text mode prints nothing.
void Prune(const RunsOptions& o) {
  const std::vector<std::string> removed = PruneRuns(o.base, o.keep);
  if (o.json) {
    PrintJson({{"removed", removed}});
    return;
  }
  for (const std::string& id : removed) std::cout << "удалён журнал " << id << '\n';
}

}  // namespace

void RegisterRunsCommands(CLI::App& app) {
  auto o = std::make_shared<RunsOptions>();
  CLI::App* cmd = app.add_subcommand(
      "runs", "Запуски импорта и экспорта, записанные в журнал песенной базы, новые первыми");
  cmd->add_option("--base", o->base, "Папка песенной базы")->required();
  cmd->add_flag("--json", o->json, "Вывести список как объект JSON");
  auto* prune =
      cmd->add_flag("--prune", o->prune, "Удалить журналы старых запусков и сохранённые ими файлы");
  // Together with the next line this makes --prune and --keep required together, e.g. "--prune
  // --keep 20", never one without the other.
  cmd->add_option("--keep", o->keep, "Сколько последних запусков оставить при --prune")
      ->needs(prune);
  prune->needs(cmd->get_option("--keep"));
  SetExample(cmd, "kvx runs --base ~/Kavolta --prune --keep 20");
  // --prune selects pruning; otherwise the runs are only listed.
  cmd->callback([o] { o->prune ? Prune(*o) : List(*o); });
}

}  // namespace kvx::cli
