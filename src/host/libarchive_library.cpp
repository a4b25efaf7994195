#include "host/libarchive_library.h"

namespace kestrune {

namespace {

// The address of the function `name` as a pointer of its type; false where it has none.
template <class Function>
bool look_up(const HostCalls& calls, void* library, const char* name, Function& into) {
  void* address = calls.library_symbol(library, name);
  if (address == nullptr) return false;
  into = reinterpret_cast<Function>(address);
  return true;
}

}  // namespace

const char* libarchive_soname() {
  return KESTRUNE_LIBARCHIVE_SONAME;
}

Libarchive::Libarchive(HostCalls calls) : calls_(calls) {
  library_ = calls_.open_library(libarchive_soname());
  if (library_ == nullptr) {
    fail();
    return;
  }
#define KESTRUNE_LOOK_UP(name) &&look_up(calls_, library_, #name, functions_.name)
  const bool all_found = true KESTRUNE_LIBARCHIVE_FUNCTIONS(KESTRUNE_LOOK_UP);
#undef KESTRUNE_LOOK_UP
  if (!all_found) fail();
}

Libarchive::~Libarchive() {
  if (library_ != nullptr) calls_.close_library(library_);
}

// The loader's words for the call that failed; the functions found so far are dropped.
void Libarchive::fail() {
  const char* said = calls_.library_error();
  problem_ = said != nullptr && *said != '\0' ? said : "the dynamic loader gives no reason";
  functions_ = {};
}

}  // namespace kestrune
