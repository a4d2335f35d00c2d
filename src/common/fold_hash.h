// Hashing and comparing names ignoring ASCII letter case, as every name lookup of the library
// compares them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace res {

inline char fold_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Eight bytes with the ASCII capitals turned into small letters, all at once.
inline uint64_t fold_word(uint64_t x) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  const uint64_t low7 = x & ~kHigh;
  const uint64_t above_z = low7 + (0x7f - 'Z') * kOnes;   // high bit set where byte > 'Z'
  const uint64_t from_a = low7 + (0x80 - 'A') * kOnes;    // high bit set where byte >= 'A'
  const uint64_t upper = ~x & (from_a ^ above_z) & kHigh;  // ASCII and in 'A'..'Z'
  return x | (upper >> 2);
}

// A name reduced to two case-folded words and its length. For names of up to 16 bytes the
// words hold every byte, so two names are equal ignoring ASCII case exactly when their keys
// are equal; longer names also need a comparison of the bytes in between.
struct FoldedKey {
  uint64_t head = 0;
  uint64_t tail = 0;
  size_t length = 0;

  FoldedKey() = default;
  FoldedKey(const char *text, size_t n) : head(0), tail(0), length(n) {
    if (n >= 8) {
      std::memcpy(&head, text, 8);
      std::memcpy(&tail, text + n - 8, 8);
    } else if (n >= 4) {
      uint32_t first, last;
      std::memcpy(&first, text, 4);
      std::memcpy(&last, text + n - 4, 4);
      head = first | static_cast<uint64_t>(last) << 32;
    } else {
      for (size_t i = 0; i < n; ++i) head |= static_cast<uint64_t>(static_cast<unsigned char>(text[i])) << (8 * i);
    }
    head = fold_word(head);
    tail = fold_word(tail);
  }

  uint32_t hash() const {
    uint64_t h = head * 0x9e3779b97f4a7c15ull ^ tail * 0xc2b2ae3d27d4eb4full ^
                 length * 0x165667b19e3779f9ull;
    h ^= h >> 31;
    h *= 0xbf58476d1ce4e5b9ull;
    h ^= h >> 29;
    return static_cast<uint32_t>(h);
  }

  bool same_words(const FoldedKey &other) const {
    return head == other.head && tail == other.tail && length == other.length;
  }
};

// A hash of [text, text + length) that is equal for texts equal ignoring ASCII case.
inline uint32_t fold_hash(const char *text, size_t length) { return FoldedKey(text, length).hash(); }

// The same over a NUL-terminated text; stores its length.
inline uint32_t fold_hash(const char *text, size_t *length) {
  *length = std::strlen(text);
  return fold_hash(text, *length);
}

// Two NUL-terminated texts are equal ignoring ASCII case.
inline bool equal_folded(const char *a, const char *b) {
  for (; *a != '\0'; ++a, ++b)
    if (fold_ascii(*a) != fold_ascii(*b)) return false;
  return *b == '\0';
}

// a (NUL-terminated) equals [b, b + length) ignoring ASCII case.
inline bool equal_folded(const char *a, const char *b, size_t length) {
  for (size_t i = 0; i < length; ++i)
    if (a[i] == '\0' || fold_ascii(a[i]) != fold_ascii(b[i])) return false;
  return a[length] == '\0';
}

}  // namespace res
