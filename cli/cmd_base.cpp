// kvx base: making song bases and looking into their song tables.

#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "base/convert_song_base.h"
#include "base/date_root_text.h"
#include "base/demo_base.h"
#include "base/fill_data_file.h"
#include "base/song_base.h"
#include "base/song_table.h"
#include "base/store_song.h"
#include "cli_support.h"
#include "commands.h"
#include "common/cp1251.h"
#include "common/upper_text.h"
#include "exit_codes.h"
#include "export/song_item.h"
#include "formats/song_json.h"
#include "kvx_app.h"
#include "run_options.h"
#include "song_output.h"

namespace kvx::cli {
namespace {

// One object serves every base subcommand, because RegisterBaseCommands binds all of their options
// into the same instance. Each subcommand reads only the fields it registered, and the rest keep
// these defaults. policy is a number that runStore hands to ReplacePolicyOf.
struct BaseOptions {
  std::string dir;
  std::string to;
  std::string format;
  std::string by = "category";
  std::optional<std::string> root;
  std::string path;
  int songs = 200;
  std::uint32_t seed = 1;
  bool noFiles = false;
  int policy = 0;
  bool json = false;
};

const std::map<std::string, TableFormat> kFormats = {{"sqlite", TableFormat::Sqlite},
                                                     {"paradox", TableFormat::Paradox}};

// The --by words. addBy checks against this same map, and the default "category" is in it, so
// kRootFields.at never meets an unknown key.
const std::map<std::string, RootField> kRootFields = {
    {"category", RootField::Category}, {"artist", RootField::Artist}, {"date", RootField::DateAdd}};

// Opens the song table whose path SongTablePathOf derives from the base folder in o.dir.
std::unique_ptr<SongTable> openBase(const BaseOptions& o) {
  return OpenSongTable(SongTablePathOf(o.dir));
}

void addDir(CLI::App* cmd, BaseOptions& o) {
  cmd->add_option("DIR", o.dir, "Папка песенной базы")->required();
}
void addBy(CLI::App* cmd, BaseOptions& o) {
  cmd->add_option("--by", o.by, "Поле списка корней")->check(CLI::IsMember(kRootFields));
}
void addJson(CLI::App* cmd, BaseOptions& o) {
  cmd->add_flag("--json", o.json, "Вывод в JSON для сценариев");
}

// Prints each value of the chosen root field converted from CP1251, either one per line or as a
// JSON array of strings.
void runRoots(const BaseOptions& o) {
  auto table = openBase(o);
  const auto roots = table->SelectRoots(kRootFields.at(o.by));
  if (o.json) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& r : roots) out.push_back(Out(r));
    PrintJson(out);
    return;
  }
  for (const auto& r : roots) std::cout << Out(r) << '\n';
}

void runSongs(const BaseOptions& o) {
  auto table = openBase(o);
  std::optional<std::string> root;
  // The --root text arrives in UTF-8 and is converted to CP1251 to match the table. Without
  // --root, SelectSongs gets a null root.
  if (o.root) root = Utf8ToCp1251(*o.root);
  // The array is built in text mode too, but it is only printed with --json. Text rows are written
  // as each one arrives.
  nlohmann::json out = nlohmann::json::array();
  table->SelectSongs(kRootFields.at(o.by), root ? &*root : nullptr, [&](const SongListRow& row) {
    // As the song list holds it.
    TSongItem item;
    item.Title = row.Name;
    item.Artist = row.Artist;
    item.Path = row.Path;
    if (o.json)
      out.push_back(
          {{"Title", Out(item.Title)}, {"Artist", Out(item.Artist)}, {"Path", Out(item.Path)}});
    else
      std::cout << Out(item.Title) << '\t' << Out(item.Artist) << '\t' << Out(item.Path) << '\n';
  });
  if (o.json) PrintJson(out);
}

void runSong(const BaseOptions& o) {
  auto table = openBase(o);
  table->First();
  // The path is converted from UTF-8 to CP1251 before Locate. A miss prints to stderr and ends the
  // command with kExitNo through ExitWith.
  if (!table->Locate(Utf8ToCp1251(o.path))) {
    std::cerr << "Песня не найдена: " << o.path << '\n';
    throw ExitWith{kExitNo};
  }
  TSongData song;
  FillDataFile(*table, song);
  if (o.json) {
    PrintJson(SongToJson(song));
    return;
  }
  PrintSong(std::cout, song);
}

void runStore(const BaseOptions& o) {
  TSongData song;
  // The song is read from standard input before the table is opened, so malformed JSON throws
  // before the base is touched.
  SongFromJson(ReadJsonFromStdin(), song);
  auto table = openBase(o);
  // The row is looked up and written with the table held, and reported once committed.
  StoreTransaction transaction(*table);
  const StoreOutcome outcome = StoreSong(*table, song, ReplacePolicyOf(o.policy));
  transaction.Commit();
  // Each outcome carries a JSON key and a Russian text. The path reported with it is the song's
  // path passed through UpperText.
  static const std::map<StoreOutcome, std::pair<const char*, const char*>> kTexts = {
      {StoreOutcome::Added, {"added", "Добавлена новая строка"}},
      {StoreOutcome::Rewritten, {"rewritten", "Строка перезаписана"}},
      {StoreOutcome::Left, {"left", "Строка оставлена без изменений"}}};
  const auto& text = kTexts.at(outcome);
  if (o.json)
    PrintJson({{"outcome", text.first}, {"Path", Out(UpperText(song.Path))}});
  else
    std::cout << text.second << ": " << Out(UpperText(song.Path)) << '\n';
}

void runInfo(const BaseOptions& o) {
  auto table = openBase(o);
  const SongTableInfo info = table->Info();
  if (o.json) {
    nlohmann::json columns = nlohmann::json::array();
    for (const auto& c : info.columns) columns.push_back({{"name", Out(c.name)}, {"type", c.type}});
    nlohmann::json out = {{"engine", info.engine},     {"level", info.level},
                          {"codePage", info.codePage}, {"columns", columns},
                          {"rows", info.rows},         {"writable", info.writable}};
    // readOnlyReason appears only for a read-only table, so for a writable table scripts find the
    // key absent rather than empty.
    if (!info.writable) out["readOnlyReason"] = info.readOnlyReason;
    PrintJson(out);
    return;
  }
  std::cout << "Формат: " << info.engine << ' ' << info.level << '\n'
            << "Кодовая страница: " << info.codePage << '\n'
            << "Строк: " << info.rows << '\n'
            << "Запись: "
            << (info.writable ? std::string("возможна")
                              : "невозможна (" + info.readOnlyReason + ")")
            << '\n'
            << "Поля:\n";
  for (const auto& c : info.columns) std::cout << "  " << Out(c.name) << '\t' << c.type << '\n';
}

void runConvert(const BaseOptions& o) {
  // Without --format, the copy goes to the other kind: an SQLite source becomes Paradox, and any
  // other engine becomes SQLite. In that case the source is opened only to read its engine name.
  TableFormat format = TableFormat::Sqlite;
  if (!o.format.empty())
    format = kFormats.at(o.format);
  else if (openBase(o)->Info().engine == "SQLite")
    format = TableFormat::Paradox;
  // The count printed is the one ConvertSongBase returns. The path printed is the new table's
  // path, derived from the TO folder.
  const std::int64_t rows = ConvertSongBase(o.dir, o.to, format);
  std::cout << "Скопировано строк: " << rows << " в " << SongTablePathOf(o.to) << '\n';
}

}  // namespace

void RegisterBaseCommands(CLI::App& app) {
  // Each callback's lambda holds the shared options through shared_ptr, so the options outlive
  // this function and are filled by parsing before the chosen callback runs.
  auto o = std::make_shared<BaseOptions>();
  CLI::App* base = app.add_subcommand("base", "Песенная база: создание и просмотр таблицы песен");
  // Exactly one subcommand must follow base, so a bare "kvx base" is rejected.
  base->require_subcommand(1);

  CLI::App* create = base->add_subcommand("create", "Создать пустую песенную базу");
  addDir(create, *o);
  SetExample(create, "kvx base create ~/NewBase --format paradox");
  // The help names whichever format kDefaultTableFormat is as the default, and the create callback
  // falls back to it when --format is empty.
  create
      ->add_option("--format", o->format,
                   kDefaultTableFormat == TableFormat::Sqlite
                       ? "Вид таблицы песен: sqlite (по умолчанию) или paradox"
                       : "Вид таблицы песен: paradox (по умолчанию) или sqlite")
      ->check(CLI::IsMember({"sqlite", "paradox"}));
  create->callback([o] {
    CreateSongBase(o->dir, o->format.empty() ? kDefaultTableFormat : kFormats.at(o->format));
    std::cout << "Создана песенная база: " << o->dir << '\n';
  });

  CLI::App* demo = base->add_subcommand("demo", "Создать демонстрационную базу с песнями");
  addDir(demo, *o);
  // NonNegativeNumber lets --songs be 0, which gives a demo base with no songs.
  demo->add_option("--songs", o->songs, "Число песен")->check(CLI::NonNegativeNumber);
  demo->add_option("--seed", o->seed, "Начальное число: одно и то же даёт ту же базу");
  demo->add_flag("--no-files", o->noFiles, "Только таблица, без файлов MP3");
  SetExample(demo, "kvx base demo ~/Kavolta --songs 500");
  demo->callback([o] {
    // --no-files is negated into the last argument, so by default the MP3 files are written along
    // with the table.
    MakeDemoBase(o->dir, o->songs, o->seed, !o->noFiles);
    std::cout << "Создана демонстрационная база: " << o->songs << " песен в " << o->dir << '\n';
  });

  CLI::App* info = base->add_subcommand("info", "Сведения о таблице песен: формат, поля, строки");
  addDir(info, *o);
  addJson(info, *o);
  SetExample(info, "kvx base info ~/Kavolta");
  info->callback([o] { runInfo(*o); });

  CLI::App* convert =
      base->add_subcommand("convert", "Скопировать все строки таблицы песен в новую базу");
  // FROM goes into dir, the same field that openBase reads, so runConvert can inspect the source's
  // engine.
  convert->add_option("FROM", o->dir, "Папка песенной базы, откуда")->required();
  convert->add_option("TO", o->to, "Папка новой песенной базы")->required();
  convert
      ->add_option("--format", o->format,
                   "Вид новой таблицы: sqlite или paradox (по умолчанию другой, чем у FROM)")
      ->check(CLI::IsMember({"sqlite", "paradox"}));
  SetExample(convert, "kvx base convert ~/Kavolta ~/KavoltaParadox --format paradox");
  convert->callback([o] { runConvert(*o); });

  CLI::App* roots = base->add_subcommand("roots", "Список корней: категории, исполнители, даты");
  addDir(roots, *o);
  addBy(roots, *o);
  addJson(roots, *o);
  SetExample(roots, "kvx base roots ~/Kavolta --by artist");
  roots->callback([o] { runRoots(*o); });

  CLI::App* songs = base->add_subcommand("songs", "Список песен, всех или одного корня");
  addDir(songs, *o);
  addBy(songs, *o);
  // The optional stays empty when the option is absent, which runSongs tells apart from a given
  // root.
  songs->add_option("--root", o->root, "Значение корня, как его показывает roots");
  addJson(songs, *o);
  SetExample(songs, "kvx base songs ~/Kavolta --by category --root Rock");
  songs->callback([o] { runSongs(*o); });

  CLI::App* song = base->add_subcommand("song", "Данные песни по её пути в таблице");
  addDir(song, *o);
  // The path is given as the table holds it, with backslashes, and runSong converts it to CP1251
  // before Locate.
  song->add_option("PATH", o->path, "Путь песни, как в таблице: \\ROCK\\SONG.MP3")->required();
  addJson(song, *o);
  SetExample(song, "kvx base song ~/Kavolta '\\ROCK\\SONG.MP3'");
  song->callback([o] { runSong(*o); });

  CLI::App* store = base->add_subcommand("store", "Записать песню (JSON на стандартном вводе)");
  addDir(store, *o);
  // The policy option fills the numeric policy field that runStore later passes to
  // ReplacePolicyOf.
  AddPolicyOption(store, o->policy,
                  "Политика замены: keep (0) оставить, data (1) и replace (2) обновить данные");
  addJson(store, *o);
  SetExample(store, "kvx base store ~/Kavolta --policy data < song.json");
  store->callback([o] { runStore(*o); });
}

}  // namespace kvx::cli
