// kvx undo: one journalled run taken back.

#include <iostream>
#include <memory>
#include <string>

#include "cli_support.h"
#include "commands.h"
#include "exit_codes.h"
#include "json_stream.h"
#include "kvx_app.h"
#include "run/undo_run.h"

namespace kvx::cli {
namespace {

// run is the run id as shown by "kvx runs"; music is passed through to the undo as given.
struct UndoArgs {
  std::string run;
  std::string base;
  std::string music;
  bool dryRun = false;
  bool json = false;
};

// E.g. the action text, a space, what, then ": " and why only when why is non-empty.
std::string StepText(const UndoStep& s) {
  std::string text = std::string(UndoActionText(s.action)) + " " + s.what;
  if (!s.why.empty()) text += ": " + s.why;
  return text;
}

// Each step is written as it is done: an undo of a million songs keeps none of them.
void Undo(const UndoArgs& a) {
  // The object opens with the run id and the dry-run flag; the steps and a closing status follow.
  JsonObjectStream json(std::cout, "steps", {{"run", a.run}, {"dryRun", a.dryRun}});
  bool anyStep = false, failed = false;
  UndoOptions options;
  options.music = a.music;
  options.dryRun = a.dryRun;
  // A failed step does not stop the stream: it is remembered, and the exit code is set only after
  // the final report.
  options.onStep = [&](const UndoStep& s) {
    anyStep = true;
    failed = failed || !s.ok;
    if (a.json)
      json.Item(
          {{"action", UndoActionKey(s.action)}, {"what", s.what}, {"why", s.why}, {"ok", s.ok}});
    else
      std::cout << StepText(s) << '\n';
  };
  UndoReport report;
  try {
    report = UndoRun(a.base, a.run, options);
  } catch (const UndoRefused& e) {
    // In text mode the refusal goes to stderr. In JSON mode, an object that already holds steps is
    // closed with the refusal; otherwise the refusal is printed as its own object.
    if (!a.json)
      std::cerr << e.what() << '\n';
    else if (anyStep)
      json.Close({{"status", "refused"}, {"message", e.what()}});
    else
      PrintJson({{"status", "refused"}, {"message", e.what()}});
    throw ExitWith{kExitNo};
  } catch (const std::exception& e) {
    // Other errors close the JSON only if steps were written, then rethrow to the top-level error
    // report.
    if (a.json && anyStep) json.Close({{"status", "error"}, {"message", e.what()}});
    throw;
  }
  // On success the JSON is closed with "done" and the undo's id; the text message depends on
  // whether this was a dry run.
  if (a.json)
    json.Close({{"status", "done"}, {"undo", report.undoId}});
  else
    std::cout << (a.dryRun ? "Пробный прогон: отмена запуска " + report.run + " ничего не изменила"
                           : "Запуск " + report.run + " отменён")
              << '\n';
  // Any failed step gives kExitNo, but only after the full report has been printed.
  if (failed) throw ExitWith{kExitNo};
}

}  // namespace

void RegisterUndoCommands(CLI::App& app) {
  auto o = std::make_shared<UndoArgs>();
  CLI::App* cmd = app.add_subcommand("undo", "Отменить один запуск по его журналу");
  cmd->add_option("RUN", o->run, "Номер запуска из kvx runs")->required();
  cmd->add_option("--base", o->base, "Папка песенной базы")->required();
  cmd->add_option("--music", o->music,
                  "Папка музыки базы (по умолчанию BASE/Music); отменяется только запуск, "
                  "менявший файлы в ней");
  cmd->add_flag("--dry-run", o->dryRun, "Только показать, что будет сделано");
  cmd->add_flag("--json", o->json, "Вывести результат как объект JSON");
  SetExample(cmd, "kvx undo 20261213-041500-123 --base ~/Kavolta --dry-run");
  cmd->callback([o] { Undo(*o); });
}

}  // namespace kvx::cli
