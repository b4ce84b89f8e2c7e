#pragma once
// Options the commands that change or read a base's music share, spelled and defaulted alike.

#include <CLI/CLI.hpp>
#include <filesystem>
#include <string>

namespace kvx::cli {

// Adds --music: the base's music folder, by default BASE/Music.
CLI::Option* AddMusicOption(CLI::App* cmd, std::string& music);
// The music folder of the base folder `base`: `music`, or BASE/Music when it was not given.
std::filesystem::path MusicFolderOf(const std::string& base, const std::string& music);

// Adds --policy, how a song already in the base is treated: keep, data or replace, or their
// numbers 0, 1 and 2; `policy` gets the number.
CLI::Option* AddPolicyOption(CLI::App* cmd, int& policy, const std::string& help);

}  // namespace kvx::cli
