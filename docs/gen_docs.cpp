// Writes kvx's manual page and shell completions, and the window's manual page, into a folder:
// kvx.1, kvexchange.1, kvx.bash, _kvx.

#include <filesystem>
#include <fstream>
#include <iostream>

#include "command_doc.h"
#include "common/version.h"
#include "completion.h"
#include "kvx_app.h"
#include "man_page.h"

namespace {

// Writes the bytes unchanged, because binary mode stops newline translation. The stream state is
// checked after close(), so an error while flushing also counts as a failure and is reported on
// stderr.
bool WriteFile(const std::filesystem::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary);
  out << text;
  out.close();
  if (!out) std::cerr << "kvx_gen_docs: cannot write " << file << '\n';
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  // Exactly one argument is accepted, the output folder. Any other count exits with 2 before
  // anything is written.
  if (argc != 2) {
    std::cerr << "usage: kvx_gen_docs FOLDER\n";
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  // Creates the folder and any missing parent folders.
  std::filesystem::create_directories(folder);
  const auto app = kvx::cli::MakeKvxApp();
  // Both pages and both completion scripts are built from this one description, so they list the
  // same commands and options.
  const kvx::docs::CommandDoc kvx = kvx::docs::DescribeCommand(*app);
  const auto version = kvx::ProgramVersion();
  // The && chain stops at the first failed write, so later files are skipped and the exit code is
  // 1.
  const bool ok = WriteFile(folder / "kvx.1", kvx::docs::KvxManPage(kvx, version)) &&
                  WriteFile(folder / "kvexchange.1", kvx::docs::WindowManPage(version)) &&
                  WriteFile(folder / "kvx.bash", kvx::docs::BashCompletion(kvx)) &&
                  WriteFile(folder / "_kvx", kvx::docs::ZshCompletion(kvx));
  return ok ? 0 : 1;
}
