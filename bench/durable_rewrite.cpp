// The reference for rewriting listings durably, as little as a program can do:
// for each file named, read it whole, write its bytes to a new file beside it,
// flush that file to the disk, rename it over the old one and flush the folder.
//   durable_rewrite FILE...
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

bool fail(const std::string& what) {
  std::perror(what.c_str());
  return false;
}

bool rewrite(const std::string& path) {
  const int in = open(path.c_str(), O_RDONLY);
  if (in < 0) return fail(path);
  std::vector<char> bytes;
  char block[1 << 16];
  for (ssize_t got; (got = read(in, block, sizeof block)) != 0;) {
    if (got < 0) return fail(path);
    bytes.insert(bytes.end(), block, block + got);
  }
  close(in);

  const std::string fresh = path + ".new";
  const int out = open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out < 0) return fail(fresh);
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t put = write(out, bytes.data() + done, bytes.size() - done);
    if (put < 0) return fail(fresh);
    done += static_cast<std::size_t>(put);
  }
  if (fsync(out) != 0 || close(out) != 0) return fail(fresh);
  if (rename(fresh.c_str(), path.c_str()) != 0) return fail(path);

  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : path.substr(0, slash);
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (dir < 0 || fsync(dir) != 0) return fail(folder);
  close(dir);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (!rewrite(argv[i])) return 1;
  }
  return 0;
}
