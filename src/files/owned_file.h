// OwnedFile: a platform file handle with one owner, given up when the owner goes away.
#pragma once

#include "platform/platform.h"

namespace kestrune {

// A platform file handle that is given up when its owner goes away without closing
// it: a file open for writing then never takes its name.
class OwnedFile {
 public:
  OwnedFile(Platform& platform, FileHandle handle) : platform_(&platform), handle_(handle) {}
  OwnedFile(OwnedFile&& other) noexcept : platform_(other.platform_), handle_(other.release()) {}
  OwnedFile(const OwnedFile&) = delete;
  OwnedFile& operator=(const OwnedFile&) = delete;
  OwnedFile& operator=(OwnedFile&&) = delete;
  ~OwnedFile() {
    if (handle_ != kNoHandle) platform_->discard(handle_);
  }
  FileHandle get() const { return handle_; }
  Platform& platform() const { return *platform_; }
  // Hands the handle over to an explicit close.
  FileHandle release() {
    const FileHandle h = handle_;
    handle_ = kNoHandle;
    return h;
  }

 private:
  Platform* platform_;
  FileHandle handle_;
};

}  // namespace kestrune
