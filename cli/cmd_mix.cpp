/*
 * Registers "mix parse", which converts a mixing string typed as UTF-8 to CP1251 and decodes it
 * into a song with MixSTRReader. It also registers "mix format", which reads a song object from
 * standard input and builds its mixing string with MixSTRFormer, in short or long form. Each
 * subcommand keeps its flags in its own shared struct, captured by its callback.
 */
#include <iostream>
#include <memory>
#include <string>

#include "cli_support.h"
#include "commands.h"
#include "common/cp1251.h"
#include "formats/mix_string.h"
#include "formats/song_json.h"
#include "kvx_app.h"
#include "song_output.h"

namespace kvx::cli {

void RegisterMixCommands(CLI::App& app) {
  CLI::App* mix = app.add_subcommand("mix", "Строка микширования: разбор и построение");
  // Exactly one of "parse" and "format" must follow "mix".
  mix->require_subcommand(1);

  struct ParseOptions {
    std::string text;
    bool json = false;
  };
  auto parse = std::make_shared<ParseOptions>();
  CLI::App* parseCmd =
      mix->add_subcommand("parse", "Показать песню, которую даёт строка микширования");
  parseCmd->add_option("TEXT", parse->text, "Строка микширования (UTF-8)")->required();
  parseCmd->add_flag("--json", parse->json, "Вывод в JSON");
  SetExample(parseCmd, "kvx mix parse 'TM=215500 IN=12000 FI=1500 FO=3000 VS=100 VE=100'");
  parseCmd->callback([parse] {
    TSongData song;
    // The reader gets the text as CP1251 bytes, since the argument arrives as UTF-8.
    MixSTRReader(Utf8ToCp1251(parse->text), song);
    if (parse->json)
      PrintJson(SongToJson(song));
    else
      PrintSong(std::cout, song);
  });

  struct FormatOptions {
    bool withTexts = false;
    bool json = false;
  };
  auto format = std::make_shared<FormatOptions>();
  CLI::App* formatCmd = mix->add_subcommand(
      "format", "Построить строку микширования песни, заданной объектом JSON на стандартном вводе");
  formatCmd->add_flag("--long", format->withTexts, "Полная форма (с текстами), как в тегах");
  formatCmd->add_flag("--json", format->json, "Вывод в JSON: {\"mix\": строка}");
  SetExample(formatCmd,
             "kvx base song ~/Kavolta '\\ROCK\\SONG.MP3' --json | kvx mix format --long");
  formatCmd->callback([format] {
    TSongData song;
    SongFromJson(ReadJsonFromStdin(), song);
    // --long sets withTexts, which asks for the full form with texts rather than the short one.
    std::string mixString = MixSTRFormer(song, format->withTexts);
    if (format->json)
      PrintJson({{"mix", Cp1251ToUtf8(mixString)}});
    else
      std::cout << Out(mixString) << '\n';
  });
}

}  // namespace kvx::cli
