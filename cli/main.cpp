#include <exception>
#include <iostream>

#include "exit_codes.h"
#include "kvx_app.h"

int main(int argc, char** argv) {
  const auto app = kvx::cli::MakeKvxApp();
  try {
    app->parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app->exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app->exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app->exit(e);
  } catch (const CLI::ParseError& e) {
    app->exit(e);
    return kvx::cli::kExitUsage;
  } catch (const kvx::cli::ExitWith& e) {
    return e.code;
  } catch (const std::exception& e) {
    std::cerr << "kvx: " << e.what() << '\n';
    return kvx::cli::kExitError;
  }
  return kvx::cli::kExitDone;
}
