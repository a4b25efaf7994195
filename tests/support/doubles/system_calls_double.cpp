/*
 * Builds a system-call table in which each entry is a small wrapper that consults a global hook
 * and then makes the real call. A template gives every table member its own wrapper and name, and
 * the two public makers differ only in which hook they set. Since the hooks are global, setting
 * one also changes what tables built earlier do.
 */
#include "support/doubles/system_calls_double.h"

#include <cerrno>
#include <type_traits>

namespace kestrune::test {

namespace {

// Table entries are plain function pointers with no room for context, so the wrappers find their
// hook here. Null means that kind of hook is not in use, and each maker clears the other's.
SystemCallHook g_hook = nullptr;
FailingHook g_failing_hook = nullptr;

// The specialisation below takes the return and argument types from the member pointer, so a
// wrapper always matches its entry's signature.
template <auto Member>
struct Hooked;
template <class R, class... A, R (*SystemCalls::*Member)(A...)>
struct Hooked<Member> {
  // One per member, not per signature: two calls with the same types still report different names.
  // It is set by hook() before the table is handed out.
  static inline std::string_view name;
  static R call(A... args) {
    if (g_hook != nullptr) g_hook(name);
    if (g_failing_hook != nullptr) {
      // A nonzero answer becomes errno and the real call is skipped, so nothing changes on the
      // host.
      if (const int error_number = g_failing_hook(name); error_number != 0) {
        errno = error_number;
        // The failure value follows the return type: readdir, which returns a pointer, fails with
        // null, and open with -1.
        if constexpr (std::is_pointer_v<R>) {
          return nullptr;
        } else {
          return static_cast<R>(-1);
        }
      }
    }
    return (posix_system_calls().*Member)(args...);
  }
};

// The name is not checked against the member, so each line below must pair them correctly; tests
// see only the name.
template <auto Member>
void hook(SystemCalls& calls, std::string_view name) {
  Hooked<Member>::name = name;
  calls.*Member = &Hooked<Member>::call;
}

// A call added to the table and not hooked here would escape the tests that count.
constexpr std::size_t kCalls = 77;
// The table holds nothing but function pointers, so its size gives their number. A new member
// stops the build here until the count is raised, and its hook line must be added along with it.
static_assert(sizeof(SystemCalls) == kCalls * sizeof(void (*)()));

SystemCalls every_call_hooked() {
  // Starts with every entry null, so a member left without a hook line would not quietly reach the
  // real call.
  SystemCalls c{};
  hook<&SystemCalls::open>(c, "open");
  hook<&SystemCalls::close>(c, "close");
  hook<&SystemCalls::read>(c, "read");
  hook<&SystemCalls::write>(c, "write");
  hook<&SystemCalls::lseek>(c, "lseek");
  hook<&SystemCalls::ftruncate>(c, "ftruncate");
  hook<&SystemCalls::fallocate>(c, "fallocate");
  hook<&SystemCalls::fdatasync>(c, "fdatasync");
  hook<&SystemCalls::start_writeback>(c, "start_writeback");
  hook<&SystemCalls::fsync>(c, "fsync");
  hook<&SystemCalls::sync_file_system>(c, "sync_file_system");
  hook<&SystemCalls::set_lock>(c, "set_lock");
  hook<&SystemCalls::lock_exclusive>(c, "lock_exclusive");
  hook<&SystemCalls::lock_shared>(c, "lock_shared");
  hook<&SystemCalls::unlock>(c, "unlock");
  hook<&SystemCalls::fstat>(c, "fstat");
  hook<&SystemCalls::fstat_now>(c, "fstat_now");
  hook<&SystemCalls::stat_now>(c, "stat_now");
  hook<&SystemCalls::read_at>(c, "read_at");
  hook<&SystemCalls::fchmod>(c, "fchmod");
  hook<&SystemCalls::fchown>(c, "fchown");
  hook<&SystemCalls::get_file_xattr>(c, "get_file_xattr");
  hook<&SystemCalls::set_file_xattr>(c, "set_file_xattr");
  hook<&SystemCalls::set_lease>(c, "set_lease");
  hook<&SystemCalls::get_lease>(c, "get_lease");
  hook<&SystemCalls::open_watches>(c, "open_watches");
  hook<&SystemCalls::watch_file>(c, "watch_file");
  hook<&SystemCalls::unwatch_file>(c, "unwatch_file");
  hook<&SystemCalls::file_events>(c, "file_events");
  hook<&SystemCalls::descriptor_flags>(c, "descriptor_flags");
  hook<&SystemCalls::duplicate_to>(c, "duplicate_to");
  hook<&SystemCalls::stat>(c, "stat");
  hook<&SystemCalls::link_stat>(c, "link_stat");
  hook<&SystemCalls::read_link>(c, "read_link");
  hook<&SystemCalls::may_write>(c, "may_write");
  hook<&SystemCalls::access_as_user>(c, "access_as_user");
  hook<&SystemCalls::inheritance_of>(c, "inheritance_of");
  hook<&SystemCalls::unlink>(c, "unlink");
  hook<&SystemCalls::rename_noreplace>(c, "rename_noreplace");
  hook<&SystemCalls::rename_exchange>(c, "rename_exchange");
  hook<&SystemCalls::rename_replace>(c, "rename_replace");
  hook<&SystemCalls::link>(c, "link");
  hook<&SystemCalls::is_mount_root>(c, "is_mount_root");
  hook<&SystemCalls::is_unchangeable>(c, "is_unchangeable");
  hook<&SystemCalls::link_open_file>(c, "link_open_file");
  hook<&SystemCalls::opendir>(c, "opendir");
  hook<&SystemCalls::readdir>(c, "readdir");
  hook<&SystemCalls::closedir>(c, "closedir");
  hook<&SystemCalls::real_path>(c, "real_path");
  hook<&SystemCalls::working_directory>(c, "working_directory");
  hook<&SystemCalls::coarse_clock>(c, "coarse_clock");
  hook<&SystemCalls::local_time>(c, "local_time");
  hook<&SystemCalls::pause_for>(c, "pause_for");
  hook<&SystemCalls::environment>(c, "environment");
  hook<&SystemCalls::process_id>(c, "process_id");
  hook<&SystemCalls::effective_user>(c, "effective_user");
  hook<&SystemCalls::user_name>(c, "user_name");
  hook<&SystemCalls::ignore_signal>(c, "ignore_signal");
  hook<&SystemCalls::signal_ignored>(c, "signal_ignored");
  hook<&SystemCalls::catch_signal>(c, "catch_signal");
  hook<&SystemCalls::end_by_signal>(c, "end_by_signal");
  hook<&SystemCalls::is_terminal>(c, "is_terminal");
  hook<&SystemCalls::get_terminal_mode>(c, "get_terminal_mode");
  hook<&SystemCalls::set_terminal_mode>(c, "set_terminal_mode");
  hook<&SystemCalls::discard_typed_input>(c, "discard_typed_input");
  hook<&SystemCalls::wait_for_input>(c, "wait_for_input");
  hook<&SystemCalls::locale_codeset>(c, "locale_codeset");
  hook<&SystemCalls::map_memory>(c, "map_memory");
  hook<&SystemCalls::unmap_memory>(c, "unmap_memory");
  hook<&SystemCalls::map_pages>(c, "map_pages");
  hook<&SystemCalls::page_size>(c, "page_size");
  hook<&SystemCalls::signal_action>(c, "signal_action");
  hook<&SystemCalls::raise_signal>(c, "raise_signal");
  hook<&SystemCalls::open_library>(c, "open_library");
  hook<&SystemCalls::library_symbol>(c, "library_symbol");
  hook<&SystemCalls::close_library>(c, "close_library");
  hook<&SystemCalls::library_error>(c, "library_error");
  return c;
}

}  // namespace

int clock_a_day_ahead(timespec* now, timespec* tick) {
  // This function takes the place of the wrapper in the table, so it reports the call itself;
  // otherwise counts would miss it. The failing hook is not asked.
  if (g_hook != nullptr) g_hook("coarse_clock");
  if (posix_system_calls().coarse_clock(now, tick) != 0) return -1;
  // 86400 seconds are one day. Only the time moves; the tick length stays as the host gave it, and
  // a failed call returns before this.
  now->tv_sec += 86400;
  return 0;
}

SystemCalls hooked_system_calls(SystemCallHook hook_to_call) {
  g_hook = hook_to_call;
  // Cleared so that a failing hook left from an earlier test cannot make these calls fail.
  g_failing_hook = nullptr;
  return every_call_hooked();
}

SystemCalls failing_system_calls(FailingHook hook_to_call) {
  g_hook = nullptr;
  g_failing_hook = hook_to_call;
  return every_call_hooked();
}

}  // namespace kestrune::test
