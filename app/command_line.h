#pragma once
// What kvexchange answers on its command line before it opens a window: its help and its version.
// Free of Qt, so that the manual page is made from the same texts.

#include <optional>
#include <ostream>
#include <string_view>

namespace kvx::app {

struct WindowOption {
  std::string_view names;  // "-h, --help"
  std::string_view value;  // "FILE.png"; empty for a flag
  std::string_view description;
};

inline constexpr std::string_view kWindowSummary =
    "kvexchange: окно переноса песен между песенными базами Kavolta";
inline constexpr std::string_view kWindowDescription =
    "Окно с тремя страницами. «Экспорт»: песни таблицы по категориям, исполнителям или датам "
    "добавления собираются в список и выгружаются (копии MP3-файлов, файл обмена ESR, данные в "
    "тегах). «Импорт»: файлы ESR и MP3 выбранной папки добавляются в песенную базу. "
    "«Настройки»: папка базы и папка музыки.";
inline constexpr std::string_view kWindowSettingsText =
    "Настройки хранятся в файле kvexchange.ini рядом с программой, если такой файл есть; иначе "
    "в $XDG_CONFIG_HOME/kvexchange/kvexchange.ini (по умолчанию ~/.config/kvexchange/"
    "kvexchange.ini).";
inline constexpr WindowOption kWindowOptions[] = {
    {"-h, --help", "", "Показать эту справку и выйти"},
    {"--version", "", "Показать версию программы и выйти"},
    {"--grab", "FILE.png",
     "Сохранить снимок каждой страницы окна (FILE-0.png, FILE-1.png, ...) и выйти"},
};

// Prints the help or the version when asked and gives the exit status; nothing when the window
// is to open.
std::optional<int> AnswerCommandLine(int argc, const char* const* argv, std::ostream& out);

}  // namespace kvx::app
