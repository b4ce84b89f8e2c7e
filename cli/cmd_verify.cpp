/*
 * Registers "kvx verify", which compares either an exchange file's songs or the song data in MP3
 * tags with the base's song table, field by field. RunVerify opens the table, picks the source and
 * passes each difference to the sink that VerifyOutput provides. VerifyOutput prints the
 * differences and the summary. Exactly one source is accepted: the parser forbids both, and the
 * callback rejects neither.
 */
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/song_base.h"
#include "commands.h"
#include "kvx_app.h"
#include "verify/song_verify.h"
#include "verify_output.h"

namespace kvx::cli {
namespace {

struct VerifyArgs {
  std::string base;
  std::string esr;
  std::vector<std::string> tags;
  bool json = false;
};

VerifySummary RunVerify(const VerifyArgs& args, const DifferenceSink& each) {
  std::unique_ptr<SongTable> table = OpenSongTable(SongTablePathOf(args.base));
  // Since --esr excludes --tags, a non-empty esr means no tag files were given.
  if (!args.esr.empty()) {
    EsrReader esr = EsrReader::Open(args.esr);
    // As the import refuses it: such a file has no songs to check.
    if (esr.Count() <= 0) throw std::runtime_error("Файл поврежден или пуст: " + args.esr);
    return VerifyEsrSongs(*table, esr, each);
  }
  // The command-line names are passed as paths, unchanged and in their given order.
  return VerifyTagSongs(*table, std::vector<fs::path>(args.tags.begin(), args.tags.end()), each);
}

}  // namespace

void RegisterVerifyCommands(CLI::App& app) {
  auto args = std::make_shared<VerifyArgs>();
  CLI::App* cmd = app.add_subcommand(
      "verify",
      "Сверить песни файла обмена (ESR) или данные в тегах MP3-файлов с таблицей песен, поле за "
      "полем (времена до миллисекунды). Код 1, если есть расхождения");
  cmd->add_option("--base", args->base, "Папка песенной базы (с BaseSong.db)")->required();
  auto* esr = cmd->add_option("--esr", args->esr, "Файл обмена");
  auto* tags = cmd->add_option("--tags", args->tags, "MP3-файлы с данными песен в тегах");
  esr->excludes(tags);
  cmd->add_flag("--json", args->json, "Вывести расхождения и итог как объект JSON");
  SetExample(cmd, "kvx verify --base ~/Kavolta --esr /media/usb/Rock/rock.esr");
  cmd->callback([args] {
    // The option rules only forbid giving both, so a call with neither is rejected here.
    if (args->esr.empty() && args->tags.empty()) throw CLI::RequiredError("--esr или --tags");
    VerifyOutput(args->json).Run([&](const DifferenceSink& each) {
      return RunVerify(*args, each);
    });
  });
}

}  // namespace kvx::cli
