/*
 * Builds kvx's command tree in one place: the top app with its help, version and exit-code footer,
 * then each command group's subcommands. A command's footer also carries its example: SetExample
 * writes it after kExampleHeading and ExampleOf finds that heading again, so both must use the
 * same constant.
 */
#include "kvx_app.h"

#include "commands.h"
#include "common/version.h"
#include "exit_codes.h"

namespace kvx::cli {
namespace {

constexpr std::string_view kExampleHeading = "Пример:\n  ";

std::string ExitCodesFooter() {
  std::string text = "Коды выхода:";
  for (const ExitCodeText& e : kExitCodeTexts)
    text += "\n  " + std::to_string(e.code) + "  " + e.text;
  return text;
}

}  // namespace

std::unique_ptr<CLI::App> MakeKvxApp() {
  auto app = std::make_unique<CLI::App>("kvx: перенос песен между песенными базами Kavolta", "kvx");
  // Exactly one subcommand must follow kvx; none at all is a parse error.
  app->require_subcommand(1);
  // Subcommands take their help flag from the parent, so it is set before they are added.
  app->set_help_flag("-h,--help", "Показать эту справку и выйти");
  app->set_help_all_flag("--help-all", "Справка по всем командам");
  app->set_version_flag("--version", VersionText(), "Показать версию программы и выйти");
  app->footer(ExitCodesFooter());
  RegisterMixCommands(*app);
  RegisterEsrCommands(*app);
  RegisterTagCommands(*app);
  RegisterBaseCommands(*app);
  RegisterExportCommands(*app);
  RegisterImportCommands(*app);
  RegisterFilesCommands(*app);
  RegisterVerifyCommands(*app);
  RegisterRunsCommands(*app);
  RegisterUndoCommands(*app);
  RegisterDupesCommands(*app);
  return app;
}

void SetExample(CLI::App* cmd, std::string_view commandLine) {
  // Replaces any footer the command had, so its help ends with the example alone.
  cmd->footer(std::string(kExampleHeading) + std::string(commandLine));
}

std::string ExampleOf(const CLI::App& cmd) {
  const std::string footer = cmd.get_footer();
  const size_t at = footer.find(kExampleHeading);
  // A footer without the heading, such as kvx's own exit-code footer, gives no example.
  if (at == std::string::npos) return {};
  return footer.substr(at + kExampleHeading.size());
}

std::string VersionText() { return "kvx " + std::string(ProgramVersion()); }

}  // namespace kvx::cli
