/*
 * Registers the "tag" group. "show" loads an ID3v2 tag and prints its fields, and with --frames
 * every frame; "read" decodes song data from a file's tag. "write" takes songs as JSON from
 * standard input and rewrites the tags of one or more files in one batch. All three subcommands
 * share one TagCommandOptions object, each reading only its own fields. A missing tag, an
 * unreadable song or any file that is not rewritten exits with kExitNo.
 */
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli_support.h"
#include "commands.h"
#include "common/cp1251.h"
#include "exit_codes.h"
#include "fileops/leftover_sweep.h"
#include "formats/song_json.h"
#include "frame_output.h"
#include "kvx_app.h"
#include "song_output.h"
#include "tags/id3v2.h"
#include "tags/song_tags.h"
#include "tags/tag_rewrite_batch.h"

namespace kvx::cli {
namespace {

// file serves show and read, files serves write, and the flags belong to whichever subcommand
// registered them.
struct TagCommandOptions {
  std::string file;
  std::vector<std::string> files;
  bool json = false;
  bool frames = false;
  bool comment = false;
  bool tmix = false;
};

// An ordered_json keeps the members in the order written here, which the text output follows.
nlohmann::ordered_json TagToJson(const TID3v2& tag) {
  return {{"Found", tag.Found()},          {"MajorVersion", tag.MajorVersion()},
          {"TagSize", tag.TagSize()},      {"Title", Out(tag.Title())},
          {"Artist", Out(tag.Artist())},   {"Album", Out(tag.Album())},
          {"Track", tag.Track()},          {"Year", Out(tag.Year())},
          {"Genre", Out(tag.Genre())},     {"Comment", Out(tag.Comment())},
          {"MixText", Out(tag.MixText())}, {"PrivateText", Out(tag.PrivateText())},
          {"Url", Out(tag.Url())}};
}

// One "Name: value" line per member, in the object's order.
void PrintFields(const nlohmann::ordered_json& object) {
  for (const auto& [name, value] : object.items())
    std::cout << name << ": " << (value.is_string() ? value.get<std::string>() : value.dump())
              << '\n';
}

void Print(const nlohmann::ordered_json& object, bool json) {
  if (json)
    PrintJson(nlohmann::json(object));
  else
    PrintFields(object);
}

// The songs for `count` files: one object, or an array of one object per file in their order.
std::vector<TSongData> SongsFromJson(const nlohmann::json& input, std::size_t count) {
  // A single object fits only one file. E.g. two files with an object fail here, and an array of 3
  // for 2 files fails on the next check; an array of one works for one file.
  if (!input.is_array() && count != 1)
    throw std::runtime_error("Для нескольких файлов нужен массив JSON с песней для каждого");
  if (input.is_array() && input.size() != count)
    throw std::runtime_error("В массиве JSON " + std::to_string(input.size()) +
                             " песен, а файлов " + std::to_string(count));
  std::vector<TSongData> songs(count);
  for (std::size_t i = 0; i < count; ++i)
    SongFromJson(input.is_array() ? input[i] : input, songs[i]);
  return songs;
}

// Writes the songs into the files' tags, the rewrites sharing their flushes; the files not
// rewritten are named on standard error. True when every file was rewritten.
bool WriteTags(const std::vector<std::string>& files, const nlohmann::json& input,
               TagOptions options) {
  // All songs are parsed before any file is touched, so malformed JSON leaves every file
  // unchanged.
  const std::vector<TSongData> songs = SongsFromJson(input, files.size());
  FileOps& ops = RealFileOps();
  // What killed rewrites left beside the files goes first.
  LeftoverSweep sweep(ops);
  for (const auto& file : files) {
    const fs::path folder = fs::path(file).parent_path();
    // A file given without a folder is swept in "."; a folder shared by several files is passed
    // once per file.
    sweep.Before(folder.empty() ? fs::path(".") : folder);
  }
  bool all = true;
  TagRewriteBatch batch(ops);
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string& file = files[i];
    // The callback holds all and file by reference; both stay alive until WriteTags returns after
    // Commit.
    batch.Add(file, SongTagPlanner(songs[i], options),
              [&all, &file](TagRewriteBatch::Result result) {
                if (result == TagRewriteBatch::Result::Rewritten) return;
                all = false;
                // A file changed by another program gets its own message; every other failure gets
                // the plain one.
                std::cerr << (result == TagRewriteBatch::Result::Changed
                                  ? "Тег не записан: файл изменила другая программа: "
                                  : "Тег не записан: ")
                          << file << '\n';
              });
  }
  // all is read only after Commit, once the rewrites have reported their results.
  batch.Commit();
  return all;
}

}  // namespace

void RegisterTagCommands(CLI::App& app) {
  auto* group = app.add_subcommand("tag", "Теги ID3v2 файлов MP3");
  group->require_subcommand(1);
  auto opts = std::make_shared<TagCommandOptions>();

  auto* show = group->add_subcommand("show", "Показать тег файла");
  show->add_option("FILE", opts->file, "Файл MP3")->required();
  show->add_flag("--json", opts->json, "Вывести в JSON");
  show->add_flag("--frames", opts->frames,
                 "Перечислить все кадры тега: код, размер, кодировку, текст или число байт");
  SetExample(show, "kvx tag show ~/Kavolta/Music/Rock/song.mp3 --frames");
  show->callback([opts] {
    TID3v2 tag;
    // A file without a tag exits with kExitNo and prints nothing.
    if (!tag.Load(opts->file)) throw ExitWith{kExitNo};
    nlohmann::ordered_json object = TagToJson(tag);
    // With --json the frames go inside the object; in text mode they are printed after the fields.
    if (opts->frames && opts->json) object["frames"] = FramesToJson(tag);
    Print(object, opts->json);
    if (opts->frames && !opts->json) PrintFrames(std::cout, tag);
  });

  auto* read = group->add_subcommand("read", "Прочитать данные песни из тега");
  read->add_option("FILE", opts->file, "Файл MP3")->required();
  read->add_flag("--json", opts->json, "Вывести в JSON");
  SetExample(read, "kvx tag read ~/Kavolta/Music/Rock/song.mp3 --json");
  read->callback([opts] {
    TSongData song;
    if (!ReadTAGFile(opts->file, song)) throw ExitWith{kExitNo};
    if (opts->json)
      PrintJson(SongToJson(song));
    else
      PrintSong(std::cout, song);
  });

  auto* write = group->add_subcommand(
      "write",
      "Записать в теги данные песен (JSON на стандартном вводе: объект песни для одного файла, "
      "массив объектов по одному на файл, в их порядке, для нескольких)");
  write->add_option("FILE", opts->files, "Файлы MP3")->required();
  write->add_flag("--comment", opts->comment, "Строка микса в комментарий");
  write->add_flag("--tmix", opts->tmix, "Строка микса в раздел TMIX");
  SetExample(write,
             "kvx base song ~/Kavolta '\\ROCK\\SONG.MP3' --json | kvx tag write song.mp3 --tmix\n"
             "kvx tag write a.mp3 b.mp3 --comment <songs.json  # [{песня a}, {песня b}]");
  write->callback([opts] {
    // TagOptions takes comment first and tmix second; any file not rewritten makes the exit code
    // kExitNo.
    if (!WriteTags(opts->files, ReadJsonFromStdin(), TagOptions{opts->comment, opts->tmix}))
      throw ExitWith{kExitNo};
  });
}

}  // namespace kvx::cli
