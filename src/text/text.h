#pragma once
// Text and Bytes: the two value types every subsystem passes around.
//
// Text is an 8-bit string in the system code page (GBK, code page 936) with
// C-string semantics: its length is the number of bytes before the first NUL,
// and a text that was never set equals the empty one. The invariant "no NUL
// inside" is kept by every constructor, so all routines can work on plain
// byte views. Bytes is a length-counted buffer that may hold NULs (HTTP
// bodies, pictures, UTF-16 buffers, the engine image).

#include <compare>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sonvela {

using Bytes = std::vector<std::uint8_t>;

class Text {
 public:
  Text() = default;
  Text(const char* s) : data_(s ? s : "") {}                      // NOLINT: implicit by design
  Text(std::string_view s) : data_(s.substr(0, s.find('\0'))) {}  // NOLINT
  Text(const std::string& s) : Text(std::string_view(s)) {}       // NOLINT
  Text(std::string&& s) : data_(std::move(s)) { cut_at_nul(); }   // NOLINT

  // The bytes of a buffer up to (not including) its first zero byte.
  static Text from_bytes(const Bytes& b) {
    return Text(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
  }
  Bytes to_bytes() const { return Bytes(data_.begin(), data_.end()); }

  std::size_t size() const { return data_.size(); }
  bool empty() const { return data_.empty(); }
  const char* c_str() const { return data_.c_str(); }
  const char* data() const { return data_.data(); }
  std::string_view view() const { return data_; }
  const std::string& str() const { return data_; }
  operator std::string_view() const { return data_; }  // NOLINT
  unsigned char operator[](std::size_t i) const { return static_cast<unsigned char>(data_[i]); }

  Text& operator+=(std::string_view s) {
    data_.append(s.substr(0, s.find('\0')));
    return *this;
  }
  Text& operator+=(const char* s) { return *this += std::string_view(s ? s : ""); }
  Text& operator+=(const Text& t) {
    data_.append(t.data_);
    return *this;
  }
  void reserve(std::size_t n) { data_.reserve(n); }

  friend Text operator+(Text a, std::string_view b) { return a += b; }
  friend Text operator+(Text a, const Text& b) { return a += b; }
  friend Text operator+(Text a, const char* b) { return a += std::string_view(b ? b : ""); }
  friend Text operator+(const char* a, const Text& b) { return Text(a) += b; }

  friend bool operator==(const Text& a, const Text& b) { return a.data_ == b.data_; }
  friend bool operator==(const Text& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const Text& a, const char* b) {
    return a.view() == std::string_view(b ? b : "");
  }
  friend std::strong_ordering operator<=>(const Text& a, const Text& b) {
    return a.data_ <=> b.data_;
  }

 private:
  void cut_at_nul() {
    auto nul = data_.find('\0');
    if (nul != std::string::npos) data_.resize(nul);
  }
  std::string data_;
};

}  // namespace sonvela
