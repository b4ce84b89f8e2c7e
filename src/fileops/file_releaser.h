#pragma once
// Frees replaced files. A file renamed over stays alive while a handle to it is open; closing the
// last handle frees its blocks. On a file system that discards freed blocks at once each free
// waits on the disk: once closes turn out slow, they move to worker threads, where those waits
// overlap each other and the caller's work instead of adding up. Quick closes stay in the caller,
// where they cost less than handing them over.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace kvx {

class FileReleaser {
 public:
  // A close slower than `slowClose` counts as slow; `threads` workers at most.
  explicit FileReleaser(std::chrono::nanoseconds slowClose = std::chrono::microseconds(50),
                        std::size_t threads = 16);
  // Waits until every released handle is closed.
  ~FileReleaser();
  FileReleaser(const FileReleaser&) = delete;
  FileReleaser& operator=(const FileReleaser&) = delete;

  // Takes the open handle `fd` and closes it, now or soon. Waits while many handles wait already,
  // so that the process never holds more than a small share of the handles it may open. Called
  // from one thread.
  void Release(int fd);
  // Returns once every handle released so far is closed.
  void Wait();

 private:
  void CloseHere(int fd);
  void Work();

  const std::chrono::nanoseconds slowClose_;
  const std::size_t maxThreads_;
  std::size_t maxWaiting_;
  // Closes timed since the last decision, and how many of them were slow.
  unsigned timed_ = 0;
  unsigned slow_ = 0;
  bool threaded_ = false;

  std::mutex mutex_;
  std::condition_variable work_;  // a handle waits, or the releaser stops
  std::condition_variable room_;  // a handle was taken off the queue
  std::condition_variable done_;  // every handle released is closed
  std::deque<int> waiting_;
  std::size_t busy_ = 0;  // handles taken off the queue and being closed
  std::size_t idle_ = 0;  // workers waiting for a handle
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace kvx
