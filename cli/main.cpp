/*
 * Parses kvx's arguments and turns each way a run can end into its exit status.
 */
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "exit_codes.h"
#include "kvx_app.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  // Done before the app is built or anything is printed.
  kvx::platform::UseUtf8Console();
  const auto app = kvx::cli::MakeKvxApp();
  try {
    // CLI11 takes the arguments last first, without the program's name.
    const std::vector<std::string> args = kvx::platform::Utf8Arguments(argc, argv);
    // After reversing, the program's name is last, so pop_back drops it; with no arguments at all
    // there is nothing to drop.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    if (!reversed.empty()) reversed.pop_back();
    app->parse(reversed);
  } catch (const CLI::CallForHelp& e) {
    return app->exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app->exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app->exit(e);
  } catch (const CLI::ParseError& e) {
    // CLI11 prints its message; the status is kvx's own for wrong usage.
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
