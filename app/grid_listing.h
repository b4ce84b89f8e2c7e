#pragma once
// Fills a string grid with a folder's files of one extension, read in the background so that a
// folder of any size leaves the window responsive. A new listing replaces one still running.

#include <QObject>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "string_grid.h"

namespace kvx::app {

class GridListing : public QObject {
  Q_OBJECT

 public:
  GridListing(StringGrid* grid, QObject* parent);
  ~GridListing() override;

  // Lists the files of `folder` whose names end in `extension` into the grid. Listing the folder
  // shown again keeps the rows the user picked whose files are still there; another folder starts
  // with its first row picked.
  void Start(const std::string& folder, const std::string& extension);
  // The folder whose files the grid shows.
  const std::string& Folder() const { return folder_; }
  bool Busy() const { return busy_; }

 signals:
  void Listed();

 private:
  void Stop();
  void Finish(std::uint64_t generation, const std::string& folder, std::vector<QStringList> rows);

  StringGrid* grid_;
  std::string extension_;
  std::string folder_;
  std::thread worker_;
  std::shared_ptr<std::atomic<bool>> stop_;
  std::uint64_t generation_ = 0;
  bool busy_ = false;
};

}  // namespace kvx::app
