#include "dupes/acoustic_print.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#if KVX_HAVE_ACOUSTIC_PRINTS
#include <chromaprint.h>
#include <mpg123.h>
#endif

namespace kvx {
#if KVX_HAVE_ACOUSTIC_PRINTS

namespace {

// A print of fewer items (about five seconds) matches too easily to tell recordings apart.
constexpr std::size_t kFewestItems = 40;

// False for a print too short, or one that keeps repeating a few items (a steady tone, a hum),
// to tell recordings apart.
bool Distinctive(const AcousticPrint& print) {
  if (print.size() < kFewestItems) return false;
  AcousticPrint sorted = print;
  std::sort(sorted.begin(), sorted.end());
  const auto distinct =
      static_cast<std::size_t>(std::unique(sorted.begin(), sorted.end()) - sorted.begin());
  return distinct * 8 >= print.size();
}

// Samples quieter than this (of 32767) before the first sound count as silence.
constexpr int kSilenceLevel = 64;
constexpr long kRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
// The fingerprinter works at 11025 Hz: decoding at the lowest rate that still holds it spares
// the fingerprinter most of its resampling (a third of its time at 44.1 kHz).
constexpr long kPrintRate = 11025;

}  // namespace

struct AcousticPrinter::Impl {
  mpg123_handle* decoder = nullptr;
  ChromaprintContext* printer = nullptr;
  std::vector<unsigned char> out = std::vector<unsigned char>(64 * 1024);
  bool open = false;
  bool started = false;  // the fingerprinter has its format
  bool heard = false;    // the first sound is past
  long silentLeft = 0;   // samples of leading silence still allowed
  long soundLeft = 0;    // samples still to fingerprint
  bool done = false;

  Impl() {
    decoder = mpg123_new(nullptr, nullptr);
    printer = chromaprint_new(CHROMAPRINT_ALGORITHM_DEFAULT);
  }
  ~Impl() {
    close();
    if (decoder) mpg123_delete(decoder);
    if (printer) chromaprint_free(printer);
  }

  void close() {
    if (open) mpg123_close(decoder);
    open = false;
  }

  // Starts the fingerprinter at the decoder's output format.
  bool begin() {
    long outRate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_getformat(decoder, &outRate, &channels, &encoding) != MPG123_OK || channels != 1 ||
        !chromaprint_start(printer, static_cast<int>(outRate), 1))
      return false;
    started = true;
    silentLeft = static_cast<long>(kMostLeadingSilence * static_cast<double>(outRate));
    soundLeft = static_cast<long>(kPrintSeconds * static_cast<double>(outRate));
    return true;
  }

  // Hands the samples the decoder gave to the fingerprinter; false when it has enough.
  bool take(const std::int16_t* samples, long count) {
    if (!heard) {
      long skip = 0;
      while (skip < count && std::abs(samples[skip]) < kSilenceLevel) ++skip;
      silentLeft -= skip;
      if (silentLeft < 0) return false;
      if (skip == count) return true;
      heard = true;
      samples += skip;
      count -= skip;
    }
    const long n = std::min(count, soundLeft);
    if (n > 0 && !chromaprint_feed(printer, samples, static_cast<int>(n))) return false;
    soundLeft -= n;
    return soundLeft > 0;
  }
};

bool AcousticPrintsAvailable() { return true; }

AcousticPrinter::AcousticPrinter() : impl_(std::make_unique<Impl>()) {}
AcousticPrinter::~AcousticPrinter() = default;

bool AcousticPrinter::Start(int sampleRate) {
  Impl& d = *impl_;
  d.close();
  d.started = d.heard = d.done = false;
  if (!d.decoder || !d.printer || sampleRate <= 0) return false;
  long down = 0;
  while (down < 2 && sampleRate / (2L << down) >= kPrintRate) ++down;
  mpg123_param(d.decoder, MPG123_FLAGS, MPG123_QUIET | MPG123_GAPLESS | MPG123_MONO_MIX, 0);
  mpg123_param(d.decoder, MPG123_DOWN_SAMPLE, down, 0);
  mpg123_format_none(d.decoder);
  for (long rate : kRates) mpg123_format(d.decoder, rate, MPG123_MONO, MPG123_ENC_SIGNED_16);
  d.open = mpg123_open_feed(d.decoder) == MPG123_OK;
  return d.open;
}

bool AcousticPrinter::Feed(const char* bytes, std::size_t length) {
  Impl& d = *impl_;
  if (!d.open || d.done) return false;
  if (mpg123_feed(d.decoder, reinterpret_cast<const unsigned char*>(bytes), length) != MPG123_OK)
    return !(d.done = true);
  for (;;) {
    std::size_t got = 0;
    const int status = mpg123_read(d.decoder, d.out.data(), d.out.size(), &got);
    // A stream in the format of the stream before gets no word of it: its first samples start
    // the fingerprinter as well. A stream that changes its format part-way keeps the print of its
    // first part.
    if (status == MPG123_NEW_FORMAT) {
      if (d.started || !d.begin()) return !(d.done = true);
      continue;
    }
    if (got > 0) {
      if (!d.started && !d.begin()) return !(d.done = true);
      if (!d.take(reinterpret_cast<const std::int16_t*>(d.out.data()), static_cast<long>(got / 2)))
        return !(d.done = true);
    }
    if (status == MPG123_NEED_MORE) return true;
    if (status != MPG123_OK) return !(d.done = true);
  }
}

AcousticPrint AcousticPrinter::Finish() {
  Impl& d = *impl_;
  d.close();
  AcousticPrint print;
  if (!d.started || !d.heard || !chromaprint_finish(d.printer)) return print;
  std::uint32_t* items = nullptr;
  int size = 0;
  if (chromaprint_get_raw_fingerprint(d.printer, &items, &size) && items) {
    print.assign(items, items + size);
    chromaprint_dealloc(items);
  }
  d.started = false;
  if (!Distinctive(print)) print.clear();
  return print;
}

#else

struct AcousticPrinter::Impl {};

bool AcousticPrintsAvailable() { return false; }

AcousticPrinter::AcousticPrinter() = default;
AcousticPrinter::~AcousticPrinter() = default;
bool AcousticPrinter::Start(int) { return false; }
bool AcousticPrinter::Feed(const char*, std::size_t) { return false; }
AcousticPrint AcousticPrinter::Finish() { return {}; }

#endif

}  // namespace kvx
