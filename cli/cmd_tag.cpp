#include <iostream>
#include <memory>
#include <string>

#include "cli_support.h"
#include "commands.h"
#include "common/cp1251.h"
#include "exit_codes.h"
#include "formats/song_json.h"
#include "kvx_app.h"
#include "song_output.h"
#include "tags/id3v2.h"
#include "tags/song_tags.h"

namespace kvx::cli {
namespace {

struct TagCommandOptions {
  std::string file;
  bool json = false;
  bool comment = false;
  bool tmix = false;
};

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

}  // namespace

void RegisterTagCommands(CLI::App& app) {
  auto* group = app.add_subcommand("tag", "Теги ID3v2 файлов MP3");
  group->require_subcommand(1);
  auto opts = std::make_shared<TagCommandOptions>();

  auto* show = group->add_subcommand("show", "Показать тег файла");
  show->add_option("FILE", opts->file, "Файл MP3")->required();
  show->add_flag("--json", opts->json, "Вывести в JSON");
  SetExample(show, "kvx tag show ~/Kavolta/Music/Rock/song.mp3");
  show->callback([opts] {
    TID3v2 tag;
    if (!tag.Load(opts->file)) throw ExitWith{kExitNo};
    Print(TagToJson(tag), opts->json);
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

  auto* write =
      group->add_subcommand("write", "Записать в тег данные песни (JSON на стандартном вводе)");
  write->add_option("FILE", opts->file, "Файл MP3")->required();
  write->add_flag("--comment", opts->comment, "Строка микса в комментарий");
  write->add_flag("--tmix", opts->tmix, "Строка микса в раздел TMIX");
  SetExample(write,
             "kvx base song ~/Kavolta '\\ROCK\\SONG.MP3' --json | kvx tag write song.mp3 --tmix");
  write->callback([opts] {
    TSongData song;
    SongFromJson(ReadJsonFromStdin(), song);
    // What a killed rewrite left beside the file goes first.
    fs::path folder = fs::path(opts->file).parent_path();
    RealFileOps().RemoveLeftovers(folder.empty() ? fs::path(".") : folder);
    if (!UpdateTAGFile(opts->file, song, TagOptions{opts->comment, opts->tmix}))
      throw ExitWith{kExitNo};
  });
}

}  // namespace kvx::cli
