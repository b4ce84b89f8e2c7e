#include <exception>
#include <iostream>

#include "commands.h"
#include "exit_codes.h"

int main(int argc, char** argv) {
  CLI::App app{"kvx: перенос песен между песенными базами Kavolta"};
  app.require_subcommand(1);
  // Subcommands take their help flag from the parent, so it is set before they are added.
  app.set_help_flag("-h,--help", "Показать эту справку и выйти");
  app.set_help_all_flag("--help-all", "Справка по всем командам");
  kvx::cli::RegisterMixCommands(app);
  kvx::cli::RegisterEsrCommands(app);
  kvx::cli::RegisterTagCommands(app);
  kvx::cli::RegisterBaseCommands(app);
  kvx::cli::RegisterExportCommands(app);
  kvx::cli::RegisterImportCommands(app);
  kvx::cli::RegisterFilesCommands(app);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return kvx::cli::kExitUsage;
  } catch (const kvx::cli::ExitWith& e) {
    return e.code;
  } catch (const std::exception& e) {
    std::cerr << "kvx: " << e.what() << '\n';
    return kvx::cli::kExitError;
  }
  return kvx::cli::kExitDone;
}
