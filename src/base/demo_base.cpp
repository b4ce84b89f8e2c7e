/*
 * Builds a reproducible demo song base from a seed. One Mersenne Twister engine, wrapped in Draw,
 * decides everything: first the import dates, then, for each song, its category, artist, title and
 * timing fields. The order of draws is fixed, so the same seed and song count always give the same
 * rows. Each song's path is made unique within the table, and all rows go in under one
 * StoreTransaction. When asked, a silent MP3 is also written at each song's path under the music
 * folder. These files take no draws, so the table rows do not depend on that choice.
 */
#include "base/demo_base.h"

#include <fstream>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/silent_mp3.h"
#include "base/song_base.h"
#include "base/song_data.h"
#include "base/song_table.h"
#include "base/store_song.h"
#include "common/cp1251.h"
#include "common/date_time.h"
#include "common/upper_text.h"

namespace kvx {
namespace {

namespace fs = std::filesystem;

// Texts are UTF-8 here and become CP1251 for the table.
const char* const kCategories[] = {"Поп",     "Рок",           "Джаз",        "Шансон",
                                   "Эстрада", "Ретро",         "Dance",       "Classic Rock",
                                   "Hip-Hop", "Ёлочные песни", "Rock'n'Roll", "Хиты \"Ретро FM\"",
                                   "90-е",    "Lounge",        "Детские"};

// The category for most songs is chosen by an artist's index in this list (see makeSong).
// Reordering the list changes which category each artist gets and which song each seed produces.
const char* const kArtists[] = {"Анна Белова",
                                "Игорь Ветров",
                                "Марина Лёвина",
                                "Сергей Орлов",
                                "Ольга Зимина",
                                "Дмитрий Ёлкин",
                                "Группа «Северный ветер»",
                                "Квартет Полночь",
                                "The Paper Boats",
                                "Silver Lane",
                                "Nina Grey",
                                "DJ Kometa",
                                "Los Amigos",
                                "Blue Harbour",
                                "Ника",
                                "Ансамбль Радуга",
                                "Eva Stone",
                                "Northern Lights",
                                "Алексей Щукин",
                                "Юлия Эрдман",
                                "Trio Bellini",
                                "Mister Twist",
                                "Жанна Фомина",
                                "Пётр Янов",
                                "Ирина Шилова",
                                "Max Keller",
                                "Sunset Avenue",
                                "Хор Веснянка",
                                "Вадим Ключевский",
                                "Electro Nord",
                                "Чайка",
                                "5 Элемент"};

const char* const kRuAdjectives[] = {"Летний",   "Белый",   "Тихий",   "Последний",
                                     "Звёздный", "Осенний", "Морской", "Ночной",
                                     "Весёлый",  "Дальний", "Синий",   "Зимний"};
const char* const kRuNouns[] = {"дождь", "ветер", "город", "вальс", "поезд", "берег",
                                "свет",  "сон",   "день",  "танец", "путь",  "снег"};
const char* const kEnAdjectives[] = {"Silent", "Golden",   "Electric", "Lonely", "Crazy",
                                     "Summer", "Midnight", "Broken",   "Happy",  "Endless"};
const char* const kEnNouns[] = {"Heart", "Road", "Dream", "River", "Night",
                                "Fire",  "Sky",  "Train", "Love",  "Waves"};
// Four of the eight tails are empty, so half of all titles have no tail.
const char* const kTitleTails[] = {"", "", "", "", " (Remix)", " (Live)", " Part 2", " 2000"};

const char* const kStyles[] = {"Баллада",  "Медленная", "Быстрая", "Танцевальная", "Инструментал",
                               "Acoustic", "Disco",     "Ballad",  "Upbeat",       ""};
const char* const kMoods[] = {"Спокойное",
                              "Весёлое",
                              "Грустное",
                              "Энергичное",
                              "Романтичное",
                              "Очень спокойное",
                              "Calm",
                              "Happy",
                              "Feel Good",
                              "Dark",
                              ""};
const char* const kSexes[] = {"М", "Ж", "Дуэт", "Хор", "Смешанный хор"};
const char* const kLanguages[] = {"Русский", "Английский", "Инструментал", "Французский",
                                  "Без слов"};
const char* const kDayParts[] = {"Утро",  "День",        "Вечер",        "Ночь",
                                 "Любое", "Раннее утро", "Поздний вечер"};

// Draws from the engine's raw output only, so the same seed gives the same base everywhere.
class Draw {
 public:
  explicit Draw(std::uint32_t seed) : engine_(seed) {}
  // Uses modulo on the raw output, which every standard library computes the same way. n must be
  // non-zero: pick passes the array length, and sessions always has at least 5 entries.
  std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(engine_() % n); }
  bool chance(int percent) { return below(100) < static_cast<std::uint32_t>(percent); }
  // A time in seconds with whole milliseconds.
  double seconds(double from, double to) {
    // The range is counted in milliseconds, and both ends are included. For example, seconds(150,
    // 330) gives a span of 180000, a draw from 0 to 180000, and a result from 150.000 to 330.000.
    const auto span = static_cast<std::uint32_t>(WholeMilliseconds(to - from));
    return from + below(span + 1) / 1000.0;
  }
  template <typename T, std::size_t N>
  const T& pick(const T (&items)[N]) {
    // N is the array's own length, so the index is always in range.
    return items[below(N)];
  }

 private:
  std::mt19937 engine_;
};

// A file or folder name that every platform accepts.
std::string fileName(std::string_view text) {
  std::string out;
  for (char c : text)
    if (std::string_view("\\/:*?\"<>|").find(c) == std::string_view::npos) out += c;
  while (!out.empty() && (out.back() == '.' || out.back() == ' ')) out.pop_back();
  return out.empty() ? "_" : out;
}

struct Song {
  TSongData data;
  std::string diskPath;  // UTF-8, relative to the music folder, '/' separated
};

Song makeSong(Draw& draw, const std::vector<double>& sessions, std::set<std::string>& paths) {
  Song song;
  TSongData& s = song.data;
  // The artist is drawn first, before the category draw, so that the category can depend on the
  // artist.
  const std::uint32_t artist = draw.below(std::size(kArtists));
  // Most artists keep to one category.
  const char* category =
      draw.chance(80) ? kCategories[artist % std::size(kCategories)] : draw.pick(kCategories);
  const bool russian = draw.chance(60);
  // One draw per statement: the order of draws must not depend on the compiler.
  std::string title = russian ? draw.pick(kRuAdjectives) : draw.pick(kEnAdjectives);
  title += ' ';
  title += russian ? draw.pick(kRuNouns) : draw.pick(kEnNouns);
  title += draw.pick(kTitleTails);

  const std::string folder =
      fileName(category) + "/" + fileName(kArtists[artist]) + "/" + fileName(title);
  std::string disk = folder + ".mp3";
  std::string tablePath;
  // Paths are compared as the table stores them: a leading backslash, CP1251, backslash
  // separators, uppercased. The first clash gets " (2)", the next " (3)", and so on. Paths
  // differing only in letter case also count as clashes.
  for (int n = 2;; ++n) {
    std::string windows = Utf8ToCp1251("/" + disk);
    for (char& c : windows)
      if (c == '/') c = '\\';
    tablePath = UpperText(windows);
    if (paths.insert(tablePath).second) break;
    disk = folder + " (" + std::to_string(n) + ").mp3";
  }
  // The disk path keeps its UTF-8 spelling and '/' separators. Only the table copy is converted.
  song.diskPath = disk;

  s.Path = tablePath;
  s.Title = Utf8ToCp1251(title);
  s.Artist = Utf8ToCp1251(kArtists[artist]);
  s.Category = Utf8ToCp1251(category);
  s.Style = Utf8ToCp1251(draw.pick(kStyles));
  s.Mood = Utf8ToCp1251(draw.pick(kMoods));
  s.Sex = Utf8ToCp1251(draw.pick(kSexes));
  // Russian-titled songs always get the Russian language. Other songs draw from the whole language
  // list, which can also give Russian.
  s.Language = Utf8ToCp1251(russian ? "Русский" : draw.pick(kLanguages));
  s.DayPart = Utf8ToCp1251(draw.pick(kDayParts));

  s.Time = draw.seconds(150, 330);
  // 20% of songs have no intro. The other timing fields are drawn in this fixed order.
  s.Intro = draw.chance(20) ? 0 : draw.seconds(2, 25);
  s.Outro = draw.seconds(2, 15);
  s.Protect = draw.chance(50) ? 0 : draw.seconds(15, 40);
  s.StartTime = draw.seconds(0, 1.5);
  s.FadeInLen = draw.chance(70) ? 0 : draw.seconds(0.5, 2);
  s.FadeOutLen = draw.seconds(2, 8);
  s.MixIn = draw.seconds(0, 3);
  // MixOut lies from Time minus Outro up to one second later. Abort lies up to three seconds
  // before the end.
  s.MixOut = s.Time - s.Outro + draw.seconds(0, 1);
  s.Abort = s.Time - draw.seconds(0, 3);
  // StartVol is drawn from 80 to 100 and EndVol from 60 to 100, both inclusive.
  s.StartVol = 80 + static_cast<std::int32_t>(draw.below(21));
  s.EndVol = 60 + static_cast<std::int32_t>(draw.below(41));
  s.NoAutoMix = draw.chance(5);
  s.DateAdd = sessions[draw.below(static_cast<std::uint32_t>(sessions.size()))];
  return song;
}

void writeFile(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  // The check follows close(), so a failed flush also throws.
  if (!out) throw std::runtime_error("Не удаётся записать файл " + file.string());
}

}  // namespace

void MakeDemoBase(const fs::path& dir, int songs, std::uint32_t seed, bool withFiles) {
  // A negative count throws before anything is created. A count of 0 still creates an empty base.
  if (songs < 0) throw std::invalid_argument("Число песен не может быть отрицательным");
  CreateSongBase(dir);
  Draw draw(seed);

  // Songs arrive in batches: one date (now and then with a time of day) per batch.
  std::vector<double> sessions;
  // For example, 100 songs give 9 sessions and 0 songs give 5, so every run has at least 5 dates
  // to choose from.
  const int sessionCount = songs / 25 + 5;
  for (int i = 0; i < sessionCount; ++i) {
    // The day is drawn as up to 3649 days after 1 January 2015.
    double date = EncodeDateTime(2015, 1, 1) + draw.below(3650);
    if (draw.chance(15)) {
      const int hour = 8 + static_cast<int>(draw.below(12));
      const int minute = static_cast<int>(draw.below(60));
      // 15% of sessions get a time from 08:00 to 19:59, as a fraction of a day. For example, 09:30
      // adds 570/1440.
      date += (hour * 60 + minute) / 1440.0;
    }
    sessions.push_back(date);
  }

  const fs::path music = dir / kMusicFolderName;
  auto table = OpenSongTable(SongTablePathOf(dir.string()));
  std::set<std::string> paths;
  std::unordered_set<std::string> folders;
  StoreTransaction transaction(*table);
  for (int i = 0; i < songs; ++i) {
    Song song = makeSong(draw, sessions, paths);
    table->Append();
    WriteFileIntoBase(*table, song.data);
    // Without files the loop stops here. The file branch takes no draws, so the rows are the same
    // either way.
    if (!withFiles) continue;
    const fs::path file = music / fs::path(song.diskPath);
    // The set records folders already made, so each song folder is created only once.
    if (folders.insert(file.parent_path().string()).second)
      fs::create_directories(file.parent_path());
    // Each file gets its own number from the seed and song index, with unsigned wrap-around. This
    // keeps the files reproducible without using the main draws.
    writeFile(file, MakeSilentMp3(seed * 1000003u + static_cast<std::uint32_t>(i)));
  }
  transaction.Commit();
}

}  // namespace kvx
