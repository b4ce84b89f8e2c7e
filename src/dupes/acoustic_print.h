#pragma once
// Acoustic fingerprints of the first part of a song's audio: MPEG audio decoded by libmpg123 at
// a quarter or half of its rate, in mono, and fingerprinted by libchromaprint. A build without
// those libraries makes none and says so.

#include <cstddef>
#include <memory>

#include "dupes/song_sound.h"

namespace kvx {

// Whether this build makes acoustic fingerprints.
bool AcousticPrintsAvailable();

// Why a build without them finds only the same file, shown to the user.
inline constexpr const char* kNoAcousticPrintsText =
    "Сравнение по звучанию недоступно: программа собрана без библиотек libmpg123 и "
    "libchromaprint. Одинаковые файлы находятся, одна запись в разных кодировках — нет.";

// Seconds of sound fingerprinted, counted from the first sound after any leading silence.
inline constexpr double kPrintSeconds = 30;
// Leading silence longer than this leaves the song without a fingerprint.
inline constexpr double kMostLeadingSilence = 30;

// Fingerprints one stream after another; not shared between threads.
class AcousticPrinter {
 public:
  AcousticPrinter();
  ~AcousticPrinter();
  AcousticPrinter(const AcousticPrinter&) = delete;
  AcousticPrinter& operator=(const AcousticPrinter&) = delete;

  // Starts a stream whose frames are at `sampleRate` Hz; false when this build makes no prints.
  bool Start(int sampleRate);
  // Feeds the stream's next bytes; false once the fingerprint has all the sound it takes (or
  // the stream cannot be decoded), when feeding more is no use.
  bool Feed(const char* bytes, std::size_t length);
  // The fingerprint of what was fed; empty when it was too little sound.
  AcousticPrint Finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kvx
