#include "host/refusal_causes.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

namespace kestrune {

namespace {

bool refused(const PlatformStatus& status) {
  return status.kind == FailureKind::AccessDenied || status.fault == DeviceFault::WriteProtected;
}

std::string mode_words(mode_t mode) {
  char octal[8];
  std::snprintf(octal, sizeof octal, "%04o", static_cast<unsigned>(mode & 07777));
  std::string text = std::string(octal) + ", " + (S_ISDIR(mode) ? "d" : "-");
  const char* letters = "rwxrwxrwx";
  for (int bit = 0; bit < 9; ++bit)
    text += (mode & (0400 >> bit)) != 0 ? letters[bit] : '-';
  return text;
}

}  // namespace

std::string user_name(const HostCalls& calls, uid_t uid) {
  char name[256];
  if (calls.user_name(uid, name, sizeof name) == 0) return name;
  return "uid " + std::to_string(uid);
}

PlatformStatus explain_refusal(const HostCalls& calls, PlatformStatus status,
                               const std::string& folder, const std::string& name) {
  if (status.cause != RefusalCause::None || !refused(status)) return status;
  if (calls.may_write(folder.c_str()) != 0 && errno == EACCES) {
    return status.because(RefusalCause::FolderNotWritable);
  }
  if (!name.empty()) {
    const std::string path = folder + "/" + name;
    // Refused to everyone, root too: the file's immutable or append-only flag.
    if (calls.is_unchangeable(path.c_str()) == 1) {
      return status.because(RefusalCause::FileUnchangeable);
    }
    struct stat link {};
    struct stat led_to {};
    if (calls.link_stat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode) &&
        calls.stat(path.c_str(), &led_to) != 0) {
      return status.because(RefusalCause::BrokenLink);
    }
  }
  return status;
}

std::string folder_access_words(const HostCalls& calls, const std::string& folder, bool search) {
  struct stat st {};
  if (calls.stat(folder.c_str(), &st) != 0) return {};
  return "the user " + user_name(calls, calls.effective_user()) + " running kestrune may not " +
         (search ? "search " : "write to ") + folder + " (owner " + user_name(calls, st.st_uid) +
         ", mode " + mode_words(st.st_mode) + ")";
}

bool folder_not_searchable(const HostCalls& calls, const std::string& folder) {
  return calls.access_as_user(folder.c_str(), X_OK) != 0 && errno == EACCES;
}

}  // namespace kestrune
