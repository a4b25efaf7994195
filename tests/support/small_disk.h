// A small file system of its own (tmpfs), mounted over a test's folder where this
// machine allows it, to meet a full disk for real.
#pragma once

#include <sys/mount.h>
#include <sys/statvfs.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_folder.h"

namespace kestrune::test {

class SmallDisk {
 public:
  explicit SmallDisk(const std::filesystem::path& at, const std::string& size = "4m") : at_(at) {
    mounted_ = mount("kestrune-test", at.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted_) umount2(at_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool mounted() const { return mounted_; }
  // Fills the disk with a file until only about `left` bytes are free.
  void fill_leaving(std::uintmax_t left) const {
    struct statvfs st {};
    ASSERT_EQ(statvfs(at_.c_str(), &st), 0);
    const std::uintmax_t free = st.f_bavail * st.f_frsize;
    ASSERT_GT(free, left);
    TempFolder::write_path(at_ / "filler", std::string(free - left, '\0'));
  }
  void empty_filler() const { std::filesystem::remove(at_ / "filler"); }

 private:
  std::filesystem::path at_;
  bool mounted_ = false;
};

}  // namespace kestrune::test
