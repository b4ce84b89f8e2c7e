/*
 * Wraps a std::error_code so that a failure never carries a zero code. The constructor and Failure
 * both turn zero into EIO, which means only a default-constructed FileResult tests true. LastError
 * and Check read errno after a system call. SystemErrorText maps an error to fixed text, and
 * WithCause appends that text to a caller's message.
 */
#include "fileops/file_result.h"

#include <cerrno>

namespace kvx {

FileResult::FileResult(std::error_code error)
    : error_(error ? error : std::error_code(EIO, std::generic_category())) {}

FileResult FileResult::Failure(int code) {
  return FileResult(std::error_code(code != 0 ? code : EIO, std::generic_category()));
}

// Must run straight after the failing call, before anything else can overwrite errno.
FileResult FileResult::LastError() { return Failure(errno); }

FileResult FileResult::Check(bool ok) { return ok ? FileResult() : LastError(); }

std::string FileResult::Cause() const { return error_ ? SystemErrorText(error_) : std::string(); }

std::string SystemErrorText(const std::error_code& error) {
  // Named by its portable number: the system's own numbers differ from those on Windows.
  if (const std::error_condition portable = error.default_error_condition();
      portable.category() == std::generic_category()) {
    // A code with no generic condition, or a condition not listed here, falls through to the
    // numbered text below.
    switch (portable.value()) {
      case ENOSPC:
#ifdef EDQUOT  // no quotas on Windows
      case EDQUOT:
#endif
        return "нет места на диске";
      case EACCES:
      case EPERM:
        return "доступ запрещен";
      case EROFS:
        return "диск доступен только для чтения";
      case ENOENT:
        return "файл или папка не найдены";
      case EEXIST:
        return "файл с таким именем уже есть";
      case EISDIR:
        return "на месте файла папка";
      case ENOTDIR:
        return "на месте папки файл";
      case ENOTEMPTY:
        return "папка не пуста";
      case ENAMETOOLONG:
        return "слишком длинное имя";
      case ELOOP:
        return "на месте файла ссылка";
      case EXDEV:
        return "файлы на разных дисках";
      case EIO:
        return "ошибка ввода-вывода";
      case EBUSY:
      case ETXTBSY:
        return "файл занят";
      case EFBIG:
        return "файл слишком велик";
      case EMFILE:
      case ENFILE:
        return "открыто слишком много файлов";
      default:
        break;
    }
  }
  // Reports the original code's own value and category message, not those of its portable
  // condition.
  return "системная ошибка " + std::to_string(error.value()) + " (" + error.message() + ")";
}

std::string WithCause(std::string text, const FileResult& result) {
  if (!result) text += ": " + result.Cause();
  return text;
}

}  // namespace kvx
