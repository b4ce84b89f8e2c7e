/*
 * Registers an "esr" command group whose "show" subcommand opens an exchange file and prints its
 * FilesOnThisDir and Count. It then prints each song that ReadSong accepts among the numbers
 * SongNumbers yields for Count, either as indented text or streamed into a JSON object under
 * "songs". The options live in a shared_ptr that the callback captures, so they outlive
 * registration and are filled in by the parser before the callback runs.
 */
#include <iostream>
#include <memory>
#include <string>

#include "cli_support.h"
#include "commands.h"
#include "exit_codes.h"
#include "formats/esr_file.h"
#include "formats/song_json.h"
#include "json_stream.h"
#include "kvx_app.h"
#include "song_output.h"

namespace kvx::cli {

void RegisterEsrCommands(CLI::App& app) {
  CLI::App* esr = app.add_subcommand("esr", "Файлы обмена ESR");
  // "esr" on its own does nothing: exactly one subcommand must follow it.
  esr->require_subcommand(1);

  struct ShowOptions {
    std::string file;
    bool json = false;
  };
  auto show = std::make_shared<ShowOptions>();
  CLI::App* showCmd = esr->add_subcommand(
      "show",
      "Показать FilesOnThisDir, Count и песни файла, которые примет импорт (номера до Count, "
      "с путём и названием). Код 1, если таких песен нет");
  showCmd->add_option("FILE", show->file, "Файл ESR")->required();
  showCmd->add_flag(
      "--json", show->json,
      "Вывод в JSON: {\"FilesOnThisDir\", \"Count\", \"songs\": [песня и её number]}");
  SetExample(showCmd, "kvx esr show /media/usb/rock.esr");
  showCmd->callback([show] {
    EsrReader reader = EsrReader::Open(show->file);
    const std::int32_t count = reader.Count();
    // Written song by song: a file of a million songs never has its JSON held whole.
    JsonObjectStream json(std::cout, "songs",
                          {{"FilesOnThisDir", reader.FilesOnThisDir()}, {"Count", count}});
    if (!show->json)
      std::cout << "FilesOnThisDir: " << reader.FilesOnThisDir() << '\n'
                << "Count: " << count << '\n';
    TSongData song;
    int shown = 0;
    for (std::int32_t N : reader.SongNumbers(count)) {
      // Numbers that ReadSong rejects are skipped without a line and are not counted, so only
      // accepted songs decide the exit code below.
      if (!reader.ReadSong(N, song)) continue;
      ++shown;
      if (show->json) {
        nlohmann::json item = SongToJson(song);
        // The number is added after SongToJson, so each JSON item carries the song's number in the
        // file alongside its fields.
        item["number"] = N;
        json.Item(item);
      } else {
        std::cout << "\nN: " << N << '\n';
        PrintSong(std::cout, song, "  ");
      }
    }
    // The object gets no extra fields after the songs; in text mode there is nothing to close.
    if (show->json) json.Close(nlohmann::json::object());
    std::cout.flush();
    // The exit code is thrown only after all output is flushed, so a file with no accepted song
    // still prints its FilesOnThisDir and Count first.
    if (shown == 0) throw ExitWith{kExitNo};
  });
}

}  // namespace kvx::cli
