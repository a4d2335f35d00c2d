// Splitting of configuration values at one separator byte (';' between capture modes,
// ',' between resolution names), both in the C form handed to callers and in an owning
// form for the library itself.
#pragma once

namespace res {

// Splits text at every separator byte into count newly allocated pieces, stored in a
// newly allocated array with a NULL after the last piece. Pieces may be empty: "" gives
// one empty piece, ";" two. NULL text gives NULL and count 0. count may be NULL when the
// caller does not want it. Every piece and the array are released with free().
// Allocation failure logs "memory allocation error" and aborts.
char **string_split(const char *text, char separator, int *count);

// Owns the result of string_split() and frees every piece and the array.
class SplitResult {
 public:
  SplitResult() = default;
  // In the body, not the initialiser list: count_'s default initialiser would run after
  // pieces_ and reset the count string_split() just stored.
  SplitResult(const char *text, char separator) {
    pieces_ = string_split(text, separator, &count_);
  }
  SplitResult(SplitResult &&other) noexcept : pieces_(other.pieces_), count_(other.count_) {
    other.pieces_ = nullptr;
    other.count_ = 0;
  }
  SplitResult &operator=(SplitResult &&other) noexcept;
  SplitResult(const SplitResult &) = delete;
  SplitResult &operator=(const SplitResult &) = delete;
  ~SplitResult() { reset(); }

  // Number of pieces; 0 only for a NULL text.
  int size() const { return count_; }
  // Piece i, 0 <= i < size(); never NULL.
  const char *operator[](int i) const { return pieces_[i]; }
  // The NULL-terminated array (NULL for a NULL text); still owned by this object.
  char *const *data() const { return pieces_; }

  const char *const *begin() const { return pieces_; }
  const char *const *end() const { return pieces_ + count_; }

  // Hands the array and its pieces to the caller, who frees them.
  char **release() noexcept;

 private:
  void reset() noexcept;

  char **pieces_ = nullptr;
  int count_ = 0;
};

using Split = SplitResult;

// SplitResult of text split at separator.
inline SplitResult split(const char *text, char separator) { return SplitResult(text, separator); }

}  // namespace res
