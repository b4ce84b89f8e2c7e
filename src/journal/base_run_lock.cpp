/*
 * Takes the base's run lock in a single attempt and turns a busy or failed attempt into a message
 * for the user.
 */
#include "journal/base_run_lock.h"

#include <stdexcept>
#include <system_error>

#include "journal/run_journal.h"

namespace kvx {

fs::path BaseRunLockFileOf(const fs::path& baseFolder) {
  return RunsFolderOf(baseFolder) / "base.lock";
}

BaseRunLock::BaseRunLock(const fs::path& baseFolder) {
  std::error_code ec;
  // The error is ignored: the folder may already exist, and when it cannot be made the lock
  // attempt reports the failure.
  fs::create_directory(RunsFolderOf(baseFolder), ec);
  // A zero wait means a lock held elsewhere gives Busy at once.
  switch (lock_.Lock(BaseRunLockFileOf(baseFolder), LockMode::Exclusive,
                     std::chrono::milliseconds(0), true)) {
    case LockResult::Locked:
      return;
    case LockResult::Busy:
      throw std::runtime_error("Песенная база " + baseFolder.string() +
                               " занята: в ней уже идёт другой запуск, который меняет её файлы "
                               "(импорт, запись тегов в папке с музыкой или отмена). Дождитесь "
                               "его конца и запустите снова.");
    case LockResult::Failed:
      throw std::runtime_error("Не удаётся заблокировать песенную базу " + baseFolder.string() +
                               " для запуска: файл " + BaseRunLockFileOf(baseFolder).string() +
                               " не создаётся или не блокируется");
  }
}

}  // namespace kvx
