// Why the host refused, in terms the operator can act on (RefusalCause), told where
// the refusal is met: a folder the running user may not write to, a symbolic link
// that leads nowhere in the way of a new name. And the words that say who may write
// to a folder.
#pragma once

#include <string>

#include "platform/platform.h"
#include "posix/system_calls.h"

namespace kestrune {

// `status`, the refusal of a call that changes the folder (its entry `name`, where
// one is named), with its cause where the host can tell it and none was known.
PlatformStatus explain_refusal(const HostCalls& calls, PlatformStatus status,
                               const std::string& folder, const std::string& name = {});

// "the user bbs may not write to /srv/bbs/games (owner root, mode drwxr-xr-x)", or with
// `search` "may not search"; empty where the folder cannot be looked at.
std::string folder_access_words(const HostCalls& calls, const std::string& folder,
                                bool search = false);
// Whether the running user may not search the folder (no x for it): the cause of a
// refusal to reach any name in it.
bool folder_not_searchable(const HostCalls& calls, const std::string& folder);
// A user's name, or its number where it has none ("uid 1234").
std::string user_name(const HostCalls& calls, uid_t uid);

}  // namespace kestrune
