/*
 * Packs a fingerprint compactly and unpacks it. Each item is XORed with the one before it, and the
 * positions of the changed bits are written as gaps in half-bytes, low half first. Unpacking
 * reverses this for a given item count and rejects truncated, overlong or out-of-range data.
 */
#include "dupes/print_packing.h"

namespace kvx {
namespace {

// A gap is written as one half-byte from 1 to 14, after a 15 for each 14 it holds beyond that;
// a 0 ends an item.
constexpr unsigned kEndOfItem = 0;
constexpr unsigned kCarry = 15;
constexpr unsigned kCarried = 14;

class NibbleWriter {
 public:
  void Put(unsigned nibble) {
    if (half_)
      bytes_.back() = static_cast<char>(static_cast<unsigned char>(bytes_.back()) | nibble << 4);
    else
      bytes_.push_back(static_cast<char>(nibble));
    half_ = !half_;
  }
  std::string Take() { return std::move(bytes_); }

 private:
  std::string bytes_;
  bool half_ = false;
};

class NibbleReader {
 public:
  explicit NibbleReader(std::string_view bytes) : bytes_(bytes) {}
  std::optional<unsigned> Get() {
    if (at_ / 2 >= bytes_.size()) return std::nullopt;
    const auto byte = static_cast<unsigned char>(bytes_[at_ / 2]);
    const unsigned nibble = at_ % 2 ? byte >> 4 : byte & 15u;
    ++at_;
    return nibble;
  }
  // True when nothing but the padding of the last half-byte is left.
  bool AtEnd() const {
    if (at_ / 2 >= bytes_.size()) return true;
    return at_ % 2 == 1 && at_ / 2 + 1 == bytes_.size() &&
           (static_cast<unsigned char>(bytes_.back()) >> 4) == 0;
  }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

}  // namespace

std::string PackPrint(const AcousticPrint& print) {
  NibbleWriter out;
  std::uint32_t previous = 0;
  for (std::uint32_t item : print) {
    // Neighbouring items differ in few bits, so an unchanged item costs a single 0 half-byte.
    std::uint32_t changed = item ^ previous;
    previous = item;
    int last = -1;
    for (int bit = 0; bit < 32; ++bit) {
      if (!(changed >> bit & 1)) continue;
      unsigned gap = static_cast<unsigned>(bit - last);
      last = bit;
      // Gaps count from bit -1, so bit 0 gives gap 1. Bits 3 and 20 give 4, then 17 written as 15
      // and 3, which unpacks as 14 + 3 = 17 past bit 3.
      for (; gap > kCarried; gap -= kCarried) out.Put(kCarry);
      out.Put(gap);
    }
    out.Put(kEndOfItem);
  }
  return out.Take();
}

std::optional<AcousticPrint> UnpackPrint(std::string_view bytes, std::size_t items) {
  AcousticPrint print;
  print.reserve(items);
  NibbleReader in(bytes);
  std::uint32_t previous = 0;
  while (print.size() < items) {
    std::uint32_t changed = 0;
    int bit = -1;
    unsigned gap = 0;
    for (;;) {
      const auto nibble = in.Get();
      if (!nibble) return std::nullopt;
      if (*nibble == kCarry) {
        gap += kCarried;
        continue;
      }
      if (*nibble == kEndOfItem) {
        // A carry followed directly by the end marker encodes no bit, so it is rejected.
        if (gap != 0) return std::nullopt;
        break;
      }
      bit += static_cast<int>(gap + *nibble);
      gap = 0;
      if (bit > 31) return std::nullopt;
      changed |= std::uint32_t{1} << bit;
    }
    previous ^= changed;
    print.push_back(previous);
  }
  // Rejects any bytes left beyond the requested items, apart from the zero high half that pads an
  // odd count of half-bytes.
  if (!in.AtEnd()) return std::nullopt;
  return print;
}

}  // namespace kvx
