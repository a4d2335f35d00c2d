// SPDX-License-Identifier: MIT
// Splitting of configuration values at one separator byte (';' between capture modes,
// ',' between resolution names). Split owns the pieces; the exported string_split() hands
// them to the caller (Split::release()).
#pragma once

namespace res {

// The pieces of a text split at every separator byte: newly allocated copies, in a newly
// allocated array with a NULL after the last piece. Pieces may be empty: "" gives one empty
// piece, ";" two. A NULL text gives no pieces and no array. Frees every piece and the array
// unless they were released. Allocation failure logs "memory allocation error" and aborts.
class Split {
 public:
  Split() = default;
  Split(const char *text, char separator);
  Split(Split &&other) noexcept : pieces_(other.pieces_), count_(other.count_) {
    other.pieces_ = nullptr;
    other.count_ = 0;
  }
  Split &operator=(Split &&other) noexcept;
  Split(const Split &) = delete;
  Split &operator=(const Split &) = delete;
  ~Split() { reset(); }

  // Number of pieces; 0 only for a NULL text.
  int size() const { return count_; }
  // Piece i, 0 <= i < size(); never NULL.
  const char *operator[](int i) const { return pieces_[i]; }
  // The NULL-terminated array (NULL for a NULL text); still owned by this object.
  char *const *data() const { return pieces_; }

  const char *const *begin() const { return pieces_; }
  const char *const *end() const { return pieces_ + count_; }

  // Hands the array and its pieces to the caller, who frees each piece and then the array
  // with free(); leaves no pieces here.
  char **release() noexcept;

 private:
  void reset() noexcept;

  char **pieces_ = nullptr;
  int count_ = 0;
};

}  // namespace res
