// std::vector calls std::__throw_length_error() for a size past max_size(); the shared library
// defines it, hidden, so that it needs nothing of libstdc++.so.6 for it (base/cxx_runtime.cc
// has the rest of the runtime it needs). Programs linking the internal archive keep the C++
// runtime's own, which throws.
#include "common/log.h"

namespace std {

// A size past max_size() is an allocation that cannot succeed: it ends like every failed
// allocation of the library.
[[noreturn]] __attribute__((visibility("hidden"))) void __throw_length_error(const char *) {
  res::out_of_memory();
}

}  // namespace std
