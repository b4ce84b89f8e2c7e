#pragma once
// A file system in memory for the kill tests (a kill is no power cut, and a busy disk would only
// slow them), and a small one for the tests of a full or read-only destination.

#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace kvx::test {

// A tmpfs of `size` mounted at `at` (made) for the test's length; mounted() false where the test
// does not run as root or may not mount.
class Tmpfs {
 public:
  Tmpfs(const std::filesystem::path& at, const char* size) : at_(at) {
    std::filesystem::create_directories(at);
    mounted_ = ::geteuid() == 0 &&
               ::mount("tmpfs", at.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) == 0;
  }
  ~Tmpfs() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  // Nothing can be written on it any more, not even by root.
  bool MakeReadOnly() {
    return ::mount(nullptr, at_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }

 private:
  std::filesystem::path at_;
  bool mounted_ = false;
};

}  // namespace kvx::test
