#pragma once
// A text of fixed capacity in CP1251 bytes, kept inline so that records holding it stay plain
// and are reset by assigning an empty record.

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace kvx {

template <std::size_t N>
class FixedText {
  static_assert(N > 0 && N <= 255, "length is held in one byte");

 public:
  FixedText() = default;
  FixedText(std::string_view s) { assign(s); }  // NOLINT: assignment from text is the point

  // Keeps the first N bytes of a longer text; never refuses.
  FixedText& operator=(std::string_view s) {
    assign(s);
    return *this;
  }
  void assign(std::string_view s) {
    len_ = static_cast<unsigned char>(s.size() < N ? s.size() : N);
    if (len_ > 0) std::memmove(buf_, s.data(), len_);  // s may be this text's own view
  }

  static constexpr std::size_t capacity() { return N; }
  std::size_t size() const { return len_; }
  bool empty() const { return len_ == 0; }
  std::string_view view() const { return {buf_, len_}; }
  std::string str() const { return std::string(view()); }
  operator std::string_view() const { return view(); }  // NOLINT

  friend bool operator==(const FixedText& a, const FixedText& b) { return a.view() == b.view(); }
  friend bool operator==(const FixedText& a, std::string_view b) { return a.view() == b; }

 private:
  unsigned char len_ = 0;
  char buf_[N] = {};
};

}  // namespace kvx
