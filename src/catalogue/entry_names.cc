/*
 * Numbers the catalogue's list names and aliases once, when entry_names() is first called; later
 * lookups by name search that finished table.
 */
#include "catalogue/entry_names.h"

#include <cstring>

namespace res {
namespace {

// Each row adds at most two names: its list name and its alias.
static_assert(2 * kCatalogueRows <= NameTable::kMaxNames, "every entry name has its entry");

// A name met again, in another row or as both list name and alias, keeps its first number; count
// grows only for new names.
int number_of(NameTable &numbers, int &count, const char *name) {
  const size_t length = std::strlen(name);
  int number = numbers.find(name, length);
  if (number < 0) {
    number = count++;
    numbers.add(name, length, number);
  }
  return number;
}

}  // namespace

EntryNames::EntryNames() {
  for (int row = 0; row < kCatalogueRows; ++row) {
    const resolution_def &def = resolution_catalogue[row];
    list_name_number[row] = static_cast<int16_t>(number_of(numbers, count, def.list_name));
    // -1 marks a row without an alias.
    alias_number[row] =
        def.alias ? static_cast<int16_t>(number_of(numbers, count, def.alias)) : int16_t{-1};
  }
}

const EntryNames &entry_names() {
  static const EntryNames names;
  return names;
}

int entry_name_number(const char *name) {
  return entry_names().numbers.find(name, std::strlen(name));
}

}  // namespace res
