/*
 * Registers "kvx files", which lists the files of a folder that have a given extension through
 * ListFiles. Each entry's name, size text and date text is printed as one text line or as an item
 * of a JSON array. An empty listing still prints its output (an empty array in JSON mode) and then
 * exits with kExitNo.
 */
#include <iostream>
#include <nlohmann/json.hpp>

#include "cli_support.h"
#include "commands.h"
#include "exit_codes.h"
#include "folders/file_list.h"
#include "kvx_app.h"

namespace kvx::cli {

void RegisterFilesCommands(CLI::App& app) {
  struct Options {
    std::string dir;
    std::string ext;
    bool json = false;
  };
  auto options = std::make_shared<Options>();
  auto* cmd = app.add_subcommand(
      "files", "Файлы папки с заданным расширением, как их показывает страница импорта");
  cmd->add_option("DIR", options->dir, "Папка")->required();
  cmd->add_option("--ext", options->ext, "Расширение: .esr или .mp3")
      ->required()
      ->check(CLI::IsMember({".esr", ".mp3"}, CLI::ignore_case));
  cmd->add_flag("--json", options->json, "Массив {\"name\",\"size\",\"date\"} в JSON");
  SetExample(cmd, "kvx files /media/usb/Rock --ext .esr");
  cmd->callback([options] {
    // The check above leaves the text as typed; the listing ignores case anyway.
    auto files = ListFiles(fs::path(options->dir), options->ext);
    if (options->json) {
      auto out = nlohmann::json::array();
      // Each JSON item keeps the listing's ready-made size and date texts rather than raw numbers.
      for (const auto& f : files)
        out.push_back({{"name", f.name}, {"size", f.sizeText}, {"date", f.dateText}});
      PrintJson(out);
    } else {
      for (const auto& f : files)
        std::cout << f.sizeText << "  " << f.dateText << "  " << f.name << '\n';
    }
    // The exit code comes after printing, so an empty folder still yields "[]" under --json.
    if (files.empty()) throw ExitWith{kExitNo};
  });
}

}  // namespace kvx::cli
