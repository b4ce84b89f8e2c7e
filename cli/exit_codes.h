#pragma once

namespace kvx::cli {

// 0 done; 1 the operation said no; 2 wrong usage; 3 an error, its message on standard error.
enum ExitCode { kExitDone = 0, kExitNo = 1, kExitUsage = 2, kExitError = 3 };

struct ExitCodeText {
  ExitCode code;
  const char* text;
};

// What each status means, as the help and the manual page tell it.
inline constexpr ExitCodeText kExitCodeTexts[] = {
    {kExitDone, "готово"},
    {kExitNo,
     "ответ «нет»: песня или файлы не найдены, тег не прочитан или не записан, "
     "экспорт или импорт остановлен, проверка нашла расхождения с таблицей песен"},
    {kExitUsage, "неверные параметры команды"},
    {kExitError, "ошибка; её текст выведен в стандартный поток ошибок"},
};

// Raised by a command to end with a status other than kExitDone without an error message.
struct ExitWith {
  int code;
};

}  // namespace kvx::cli
