/*
 * Picks the folder source at compile time: Windows when _WIN32 is defined, Linux otherwise.
 */
#include "folders/system_folder_source.h"

#include "folders/linux_folder_source.h"
#include "folders/windows_folder_source.h"

namespace kvx {

std::unique_ptr<FolderSource> SystemFolderSource() {
#ifdef _WIN32
  return std::make_unique<WindowsFolderSource>();
#else
  return std::make_unique<LinuxFolderSource>();
#endif
}

}  // namespace kvx
