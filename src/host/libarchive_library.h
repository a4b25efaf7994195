// libarchive, loaded into the process when the first archive is to be read (or its
// version named), not linked: a linked libarchive is mapped by every run, with the
// ten libraries it needs, and most runs read no archive. It is found by the name the
// build found it under (its soname), and each function the reader calls is looked up
// once into a table; where the library or one of its functions is missing, the table
// stays empty and the reason is kept.
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <string>

#include "posix/system_calls.h"

namespace kestrune {

// The functions of libarchive that the program calls, one list for the table and for
// the looking up, so that neither can miss one.
#define KESTRUNE_LIBARCHIVE_FUNCTIONS(X)  \
  X(archive_version_string)               \
  X(archive_read_new)                     \
  X(archive_read_free)                    \
  X(archive_read_support_format_7zip)     \
  X(archive_read_support_format_ar)       \
  X(archive_read_support_format_cab)      \
  X(archive_read_support_format_cpio)     \
  X(archive_read_support_format_iso9660)  \
  X(archive_read_support_format_lha)      \
  X(archive_read_support_format_rar)      \
  X(archive_read_support_format_rar5)     \
  X(archive_read_support_format_tar)      \
  X(archive_read_support_format_xar)      \
  X(archive_read_support_format_zip)      \
  X(archive_read_support_filter_bzip2)    \
  X(archive_read_support_filter_compress) \
  X(archive_read_support_filter_gzip)     \
  X(archive_read_support_filter_lz4)      \
  X(archive_read_support_filter_lzip)     \
  X(archive_read_support_filter_lzma)     \
  X(archive_read_support_filter_xz)       \
  X(archive_read_support_filter_zstd)     \
  X(archive_read_set_read_callback)       \
  X(archive_read_set_skip_callback)       \
  X(archive_read_set_seek_callback)       \
  X(archive_read_set_callback_data)       \
  X(archive_read_open1)                   \
  X(archive_read_next_header)             \
  X(archive_read_data)                    \
  X(archive_set_error)                    \
  X(archive_error_string)                 \
  X(archive_format)                       \
  X(archive_entry_pathname)               \
  X(archive_entry_filetype)               \
  X(archive_entry_is_encrypted)           \
  X(archive_entry_size_is_set)            \
  X(archive_entry_size)

// Each function as a pointer of its own type, named as libarchive names it.
struct LibarchiveFunctions {
#define KESTRUNE_FUNCTION_POINTER(name) decltype(&::name) name = nullptr;
  KESTRUNE_LIBARCHIVE_FUNCTIONS(KESTRUNE_FUNCTION_POINTER)
#undef KESTRUNE_FUNCTION_POINTER
};

// The name libarchive is loaded by: the soname of the one the build found.
const char* libarchive_soname();

// libarchive loaded, and let go when its owner goes away.
class Libarchive {
 public:
  // Loads the library and looks up every function of the table.
  explicit Libarchive(HostCalls calls);
  ~Libarchive();
  Libarchive(const Libarchive&) = delete;
  Libarchive& operator=(const Libarchive&) = delete;

  bool loaded() const { return problem_.empty(); }
  // Where it is not loaded: why, as the dynamic loader says it.
  const std::string& problem() const { return problem_; }
  // Where it is loaded: its functions.
  const LibarchiveFunctions& functions() const { return functions_; }

 private:
  void fail();

  HostCalls calls_;
  void* library_ = nullptr;
  LibarchiveFunctions functions_;
  std::string problem_;
};

}  // namespace kestrune
