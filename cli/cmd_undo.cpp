// kvx undo: one journalled run taken back.

#include <iostream>
#include <memory>
#include <string>

#include "cli_support.h"
#include "commands.h"
#include "exit_codes.h"
#include "journal/undo_run.h"
#include "kvx_app.h"

namespace kvx::cli {
namespace {

struct UndoOptions {
  std::string run;
  std::string base;
  bool dryRun = false;
  bool json = false;
};

std::string StepText(const UndoStep& s) {
  std::string text = std::string(UndoActionText(s.action)) + " " + s.what;
  if (!s.why.empty()) text += ": " + s.why;
  return text;
}

void Undo(const UndoOptions& o) {
  UndoReport report;
  try {
    report = UndoRun(o.base, o.run, o.dryRun);
  } catch (const UndoRefused& e) {
    if (o.json)
      PrintJson({{"status", "refused"}, {"message", e.what()}});
    else
      std::cerr << e.what() << '\n';
    throw ExitWith{kExitNo};
  }
  bool failed = false;
  if (o.json) {
    nlohmann::json steps = nlohmann::json::array();
    for (const UndoStep& s : report.steps) {
      steps.push_back(
          {{"action", UndoActionKey(s.action)}, {"what", s.what}, {"why", s.why}, {"ok", s.ok}});
      failed = failed || !s.ok;
    }
    PrintJson({{"status", "done"},
               {"run", report.run},
               {"undo", report.undoId},
               {"dryRun", o.dryRun},
               {"steps", steps}});
  } else {
    for (const UndoStep& s : report.steps) {
      std::cout << StepText(s) << '\n';
      failed = failed || !s.ok;
    }
    std::cout << (o.dryRun ? "Пробный прогон: отмена запуска " + report.run + " ничего не изменила"
                           : "Запуск " + report.run + " отменён")
              << '\n';
  }
  if (failed) throw ExitWith{kExitNo};
}

}  // namespace

void RegisterUndoCommands(CLI::App& app) {
  auto o = std::make_shared<UndoOptions>();
  CLI::App* cmd = app.add_subcommand("undo", "Отменить один запуск по его журналу");
  cmd->add_option("RUN", o->run, "Номер запуска из kvx runs")->required();
  cmd->add_option("--base", o->base, "Папка песенной базы")->required();
  cmd->add_flag("--dry-run", o->dryRun, "Только показать, что будет сделано");
  cmd->add_flag("--json", o->json, "Вывести результат как объект JSON");
  SetExample(cmd, "kvx undo 20261213-041500-123 --base ~/Kavolta --dry-run");
  cmd->callback([o] { Undo(*o); });
}

}  // namespace kvx::cli
