#pragma once
// How a run ended, for the export and the imports alike.

namespace kvx {

enum class RunEnd {
  Done,    // the run went through its songs; the closing steps ran
  NotRun,  // nothing picked, or the picked file is gone: no message
  Refused,  // the ESR file to import is damaged or empty ("Файл поврежден или пуст")
  Stopped,    // a folder to write in cannot be written or has too little space; nothing
              // was done
  Cancelled,  // Cancel in a "не найден" box ended the export's loop; the closing steps ran
  NoDestination,  // the export's destination folder is missing; nothing was done
  EsrCancelled,   // the export's ESR file name was not given; nothing was done
  EsrNotDeleted,  // the existing ESR file could not be deleted; nothing was done
  EsrRefused,     // the ESR file's name is the song table's, lies in the music folder or names
                  // another kind of file; nothing was done
};

}  // namespace kvx
