#pragma once
// The folder source of the system the program runs on.

#include <memory>

#include "folders/folder_source.h"

namespace kvx {

// The Windows one on Windows, the Linux one elsewhere, each with its default places.
std::unique_ptr<FolderSource> SystemFolderSource();

}  // namespace kvx
