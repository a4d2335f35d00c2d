// SPDX-License-Identifier: MIT
// Splitting configuration values: the exported string_split() and the library's owning
// wrapper around it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "config/string_split.h"
#include "resolution.h"

namespace {

using Pieces = std::vector<std::string>;

// Calls the exported function, checks the shape of the result and frees it the way a
// client must: every piece on its own, then the array.
Pieces split_and_free(const char *text, char separator) {
  int count = -1;
  char **pieces = string_split(text, separator, &count);
  EXPECT_NE(pieces, nullptr);
  // An empty result cannot pass for a correct one in the table below, since even the text "" is
  // expected to give one piece.
  if (pieces == nullptr) return {};
  Pieces out;
  // The loop trusts the count rather than the terminator, so a NULL that comes too early is
  // reported. It must stop there, because a std::string cannot be built from NULL.
  for (int i = 0; i < count; ++i) {
    EXPECT_NE(pieces[i], nullptr) << "piece " << i;
    if (pieces[i] == nullptr) break;
    out.emplace_back(pieces[i]);
  }
  // The array has one slot more than the count: "a;b" gives a count of 2 and NULL at index 2.
  EXPECT_EQ(pieces[count], nullptr) << "no NULL after the last piece";
  for (int i = 0; i < count && pieces[i] != nullptr; ++i) std::free(pieces[i]);
  std::free(pieces);
  return out;
}

TEST(StringSplit, SplitsAtEverySeparator) {
  // n separators give n + 1 pieces, empty ones included, and blanks are kept. With '\0' as
  // separator the text's own terminator does not count as a match, so "whole" stays one piece. The
  // \xff literal is written in two parts because a following b would be read as another hex digit.
  const struct {
    const char *text;
    char separator;
    Pieces expected;
  } cases[] = {
      {"", ';', {""}},
      {";", ';', {"", ""}},
      {";;", ';', {"", "", ""}},
      {"a", ';', {"a"}},
      {"a;b", ';', {"a", "b"}},
      {"a;;b", ';', {"a", "", "b"}},
      {"a;", ';', {"a", ""}},
      {";a", ';', {"", "a"}},
      {"1920x1080,1280x720;640x480", ';', {"1920x1080,1280x720", "640x480"}},
      {"1920x1080,1280x720;640x480", ',', {"1920x1080", "1280x720;640x480"}},
      {"vga, qvga", ',', {"vga", " qvga"}},
      {"no separator here", ';', {"no separator here"}},
      {"a\xff" "b\xff", '\xff', {"a", "b", ""}},
      {"whole", '\0', {"whole"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\" at '" + c.separator + "'");
    EXPECT_EQ(split_and_free(c.text, c.separator), c.expected);
  }
}

TEST(StringSplit, NullTextGivesNullAndNoPieces) {
  // Neither 0 nor a likely result, so the check below proves that the count is written even for a
  // null text.
  int count = 99;
  EXPECT_EQ(string_split(nullptr, ';', &count), nullptr);
  EXPECT_EQ(count, 0);

  // Unlike an empty text, which gives one empty piece, a null text gives no array at all, and a
  // range loop over it runs zero times.
  const res::Split none(nullptr, ';');
  EXPECT_EQ(none.size(), 0);
  EXPECT_EQ(none.data(), nullptr);
  EXPECT_EQ(none.begin(), none.end());
}

TEST(StringSplit, NullCountIsNotWritten) {
  char **pieces = string_split("a;b", ';', nullptr);
  ASSERT_NE(pieces, nullptr);
  EXPECT_STREQ(pieces[0], "a");
  EXPECT_STREQ(pieces[1], "b");
  // Without a count, this terminator is how a caller finds the end.
  EXPECT_EQ(pieces[2], nullptr);
  std::free(pieces[0]);
  std::free(pieces[1]);
  std::free(pieces);
  EXPECT_EQ(string_split(nullptr, ';', nullptr), nullptr);
}

TEST(StringSplit, TenThousandPieces) {
  std::string text;
  for (int i = 0; i < 10000; ++i) {
    if (i > 0) text += ';';
    text += std::to_string(i);
  }
  const Pieces pieces = split_and_free(text.c_str(), ';');
  ASSERT_EQ(pieces.size(), 10000u);
  for (int i = 0; i < 10000; ++i) ASSERT_EQ(pieces[i], std::to_string(i)) << "piece " << i;
}

TEST(StringSplit, PiecesAreIndependentCopies) {
  char text[] = "ab;cd";
  int count = 0;
  char **pieces = string_split(text, ';', &count);
  ASSERT_EQ(count, 2);
  // Indexes 0 and 3 are the first characters of the two pieces, so pieces that pointed into the
  // source would change with it.
  text[0] = 'X';
  text[3] = 'Y';
  EXPECT_STREQ(pieces[0], "ab");
  EXPECT_STREQ(pieces[1], "cd");
  // Each piece is its own allocation: writing to one and freeing in any order is fine
  // (the address-sanitizer build reports a piece that points into a shared block).
  pieces[0][0] = 'z';
  EXPECT_STREQ(pieces[1], "cd");
  std::free(pieces[1]);
  EXPECT_STREQ(pieces[0], "zb");
  std::free(pieces[0]);
  std::free(pieces);
}

TEST(StringSplit, OwningResultGivesPiecesInOrder) {
  res::Split items("1920x1080,,640x480,", ',');
  ASSERT_EQ(items.size(), 4);
  EXPECT_STREQ(items[0], "1920x1080");
  EXPECT_STREQ(items[1], "");
  EXPECT_STREQ(items[2], "640x480");
  EXPECT_STREQ(items[3], "");
  EXPECT_EQ(items.data()[4], nullptr);

  Pieces iterated;
  // Iteration ends before the terminator; reaching it would build a string from NULL.
  for (const char *piece : items) iterated.emplace_back(piece);
  EXPECT_EQ(iterated, (Pieces{"1920x1080", "", "640x480", ""}));
}

TEST(StringSplit, OwningResultMovesAndReleases) {
  res::Split first("a;b;c", ';');
  res::Split moved(std::move(first));
  // The source has to give up its array, or both destructors would free the same pieces.
  EXPECT_EQ(first.size(), 0);  // NOLINT(bugprone-use-after-move): moved-from is empty
  EXPECT_EQ(first.data(), nullptr);
  ASSERT_EQ(moved.size(), 3);
  EXPECT_STREQ(moved[2], "c");

  // Assignment frees what the target held (the leak checker sees it otherwise).
  res::Split target("x;y", ';');
  target = std::move(moved);
  ASSERT_EQ(target.size(), 3);
  EXPECT_STREQ(target[0], "a");

  // Ownership passes to the caller, who gets no count and so frees the pieces up to the NULL at
  // index 3, and the array last because the loop still reads it.
  char **released = target.release();
  EXPECT_EQ(target.size(), 0);
  EXPECT_EQ(target.data(), nullptr);
  ASSERT_NE(released, nullptr);
  EXPECT_STREQ(released[1], "b");
  EXPECT_EQ(released[3], nullptr);
  for (char **piece = released; *piece != nullptr; ++piece) std::free(*piece);
  std::free(released);
}

}  // namespace
