#pragma once
// A fresh folder under the temporary folder, removed with everything in it at the end.

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace kvx::bench {

class BenchFolder {
 public:
  explicit BenchFolder(const std::string& prefix) {
    std::random_device rd;
    do {
      path_ = std::filesystem::temp_directory_path() / (prefix + std::to_string(rd()));
    } while (!std::filesystem::create_directory(path_));
  }
  ~BenchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  BenchFolder(const BenchFolder&) = delete;
  BenchFolder& operator=(const BenchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace kvx::bench
