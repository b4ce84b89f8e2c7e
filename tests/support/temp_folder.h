#pragma once
// A fresh folder under the system's temporary folder, removed with everything in it at the end of
// the test.

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <string_view>

namespace kvx::test {

// Makes the file anew: truncating one in place makes some file systems flush it at close.
inline void WriteBytes(const std::filesystem::path& file, std::string_view bytes) {
  std::error_code ec;
  std::filesystem::remove(file, ec);
  std::ofstream(file, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class TempFolder {
 public:
  TempFolder() {
    std::random_device rd;
    auto base = std::filesystem::temp_directory_path();
    do {
      path_ = base / ("kvx-test-" + std::to_string(rd()) + std::to_string(rd()));
    } while (!std::filesystem::create_directory(path_));
  }
  ~TempFolder() {
    std::error_code ec;
    // Tests may leave read-only files and folders behind.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& rel) const { return path_ / rel; }

  // Writes a file (making its folders) and returns its path.
  std::filesystem::path Write(const std::filesystem::path& rel, std::string_view bytes) const {
    auto file = path_ / rel;
    std::filesystem::create_directories(file.parent_path());
    WriteBytes(file, bytes);
    return file;
  }

 private:
  std::filesystem::path path_;
};

// The whole content of a file; empty when it cannot be read.
inline std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every entry below `dir` with its bytes ("<folder>" for a folder, "-> target" for a link).
inline std::map<std::filesystem::path, std::string> Snapshot(const std::filesystem::path& dir) {
  std::map<std::filesystem::path, std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
    files[e.path()] = e.is_symlink()        ? "-> " + std::filesystem::read_symlink(e).string()
                      : e.is_regular_file() ? ReadAll(e.path())
                                            : std::string("<folder>");
  return files;
}

}  // namespace kvx::test
