#include "run_options.h"

#include <map>

#include "base/song_base.h"

namespace kvx::cli {

CLI::Option* AddMusicOption(CLI::App* cmd, std::string& music) {
  return cmd->add_option("--music", music,
                         std::string("Папка музыки (по умолчанию BASE/") + kMusicFolderName + ")");
}

std::filesystem::path MusicFolderOf(const std::string& base, const std::string& music) {
  return music.empty() ? std::filesystem::path(base) / kMusicFolderName
                       : std::filesystem::path(music);
}

CLI::Option* AddPolicyOption(CLI::App* cmd, int& policy, const std::string& help) {
  // The numbers are the window's choices, and what earlier scripts pass.
  static const std::map<std::string, int> kPolicies = {{"keep", 0}, {"data", 1}, {"replace", 2}};
  // Shown and completed as the names alone.
  return cmd->add_option("--policy", policy, help)
      ->transform(CLI::CheckedTransformer(kPolicies).description("{keep,data,replace}"))
      ->type_name("TEXT");
}

}  // namespace kvx::cli
