/*
 * Release closes handles in the caller until a batch of 16 timed closes finds most slow, then
 * queues them for worker threads started on demand; one mutex guards the queue and counters, and
 * three condition variables signal work, freed room and completion.
 */
#include "fileops/file_releaser.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

namespace kvx {
namespace {

// Closes timed before deciding where closing is done.
constexpr unsigned kTimedCloses = 16;

}  // namespace

FileReleaser::FileReleaser(std::chrono::nanoseconds slowClose, std::size_t threads)
    : slowClose_(slowClose), maxThreads_(threads), maxWaiting_(256) {
  rlimit limit{};
  // With a limit of 800 open files, at most 100 handles wait; without a limit, 256.
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    maxWaiting_ = std::clamp<std::size_t>(limit.rlim_cur / 8, 1, maxWaiting_);
}

FileReleaser::~FileReleaser() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void FileReleaser::Release(int fd) {
  if (!threaded_ || maxThreads_ == 0) {
    CloseHere(fd);
    return;
  }
  std::unique_lock lock(mutex_);
  // A worker more only when none is free to take it.
  if (idle_ == 0 && workers_.size() < maxThreads_) {
    try {
      workers_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      // If no worker could be started, nothing would drain the queue, so the handle is closed
      // here.
      if (workers_.empty()) {
        lock.unlock();
        ::close(fd);
        return;
      }
    }
  }
  // Blocks the caller until a worker takes a handle when the queue is full.
  room_.wait(lock, [&] { return waiting_.size() < maxWaiting_; });
  waiting_.push_back(fd);
  lock.unlock();
  work_.notify_one();
}

void FileReleaser::CloseHere(int fd) {
  const auto start = std::chrono::steady_clock::now();
  ::close(fd);
  if (std::chrono::steady_clock::now() - start >= slowClose_) ++slow_;
  // Most of a run of closes slow, not one that a busy machine delayed.
  if (++timed_ == kTimedCloses) {
    // For example, 9 slow of 16 switches to threads; 8 of 16 does not.
    threaded_ = slow_ * 2 > timed_;
    timed_ = slow_ = 0;
  }
}

void FileReleaser::Wait() {
  std::unique_lock lock(mutex_);
  done_.wait(lock, [&] { return waiting_.empty() && busy_ == 0; });
}

void FileReleaser::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    work_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
    --idle_;
    if (waiting_.empty()) return;  // stopping, and nothing left
    const int fd = waiting_.front();
    waiting_.pop_front();
    ++busy_;
    lock.unlock();
    room_.notify_one();
    ::close(fd);
    lock.lock();
    if (--busy_ == 0 && waiting_.empty()) done_.notify_all();
  }
}

}  // namespace kvx
