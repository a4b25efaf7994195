/*
 * Turns a name into an absolute upper-case path. make_full_path settles the drive and the starting
 * directory, then feeds the rest of the name to NameBuilder one character at a time. The builder
 * keeps the text built so far and the shape of its current component; a separator ends that
 * component, and finish ends the last one. A '.' or '..' is resolved by cutting the text back, and
 * a breach of the rule raises at once.
 */
#include "files/full_path.h"

#include "errors/run_error.h"
#include "platform/bytes.h"

namespace kestrune {

namespace {

// The cast keeps bytes from 128 up, which are negative where char is signed, from counting as
// control characters. The wildcards are not listed and so pass.
bool is_bad(char c) {
  constexpr std::string_view kBad = "\"+,:;<=>[]|";
  return static_cast<unsigned char>(c) < 32 || kBad.find(c) != std::string_view::npos;
}

// What the component being built is so far.
enum class Shape { Empty, Dot, DotDot, Name };

class NameBuilder {
 public:
  explicit NameBuilder(std::string start) { path_.text = std::move(start); }

  void begin_components() { start_component(); }

  void take(char c) {
    c = to_upper(c);
    append(c);
    if (is_separator(c)) {
      end_component();
    } else if (c == '.') {
      take_dot();
    } else if (is_bad(c)) {
      raise_run_error(err::kBadFileName);
    } else {
      take_ordinary(c);
    }
  }

  FullPath finish() {
    if (shape_ == Shape::Dot || shape_ == Shape::DotDot) {
      resolve_special();
      if (path_.text.size() > kRootEnd) path_.text.pop_back();
      const std::size_t sep = path_.text.find_last_of("\\/");
      path_.last_start = sep + 1;
      // The component now last is the one the '.' or '..' stood in.
      path_.has_wildcard = path_.text.find_first_of("*?", path_.last_start) != std::string::npos;
    }
    return std::move(path_);
  }

 private:
  static constexpr std::size_t kRootEnd = 3;  // just after "C:\"

  void append(char c) {
    path_.text.push_back(c);
    if (path_.text.size() > kMaxFullPath) raise_run_error(err::kBadFileName);
  }

  void start_component() {
    path_.last_start = path_.text.size();
    path_.has_wildcard = false;
    shape_ = Shape::Empty;
    has_dot_ = false;
    name_length_ = 0;
  }

  // The separator just appended ends the component before it.
  void end_component() {
    if (shape_ == Shape::Dot || shape_ == Shape::DotDot) {
      resolve_special();
    }
    start_component();
  }

  // Removes the '.' or '..' component being ended, with its separator; a '..' takes
  // the component before it too.
  void resolve_special() {
    std::string& t = path_.text;
    t.resize(path_.last_start);
    if (shape_ == Shape::Dot) return;
    // t ends with the separator(s) in front of '..': pass back over them.
    std::size_t p = t.size() - 1;
    while (p > kRootEnd - 1 && is_separator(t[p - 1]))
      --p;
    if (p <= kRootEnd - 1) raise_run_error(err::kBadFileName);
    std::size_t q = p;
    while (!is_separator(t[q - 1]))
      --q;
    t.resize(q);
  }

  void take_dot() {
    switch (shape_) {
      case Shape::Empty:
        shape_ = Shape::Dot;
        return;
      case Shape::Dot:
        shape_ = Shape::DotDot;
        return;
      case Shape::DotDot:
        raise_run_error(err::kBadFileName);
      case Shape::Name:
        if (has_dot_) raise_run_error(err::kBadFileName);
        has_dot_ = true;
        return;
    }
  }

  void take_ordinary(char c) {
    if (shape_ == Shape::DotDot) raise_run_error(err::kBadFileName);
    if (shape_ == Shape::Dot) has_dot_ = true;  // '.X': an empty name part and an extension
    shape_ = Shape::Name;
    if (c == '*' || c == '?') path_.has_wildcard = true;
    // The ninth character of a name part starts an extension: LONGFILENAME becomes LONGFILE.NAME.
    // A dot typed later is then a second one and raises, as in LONGFILENAME.TXT. The insertion
    // bypasses append, hence the length test of its own.
    if (!has_dot_ && ++name_length_ == 9) {
      path_.text.insert(path_.text.end() - 1, '.');
      if (path_.text.size() > kMaxFullPath) raise_run_error(err::kBadFileName);
      has_dot_ = true;
    }
  }

  FullPath path_;
  Shape shape_ = Shape::Empty;
  bool has_dot_ = false;
  int name_length_ = 0;
};

}  // namespace

FullPath make_full_path(Platform& platform, std::string_view name) {
  char drive;
  if (name.size() >= 2 && name[1] == ':') {
    drive = to_upper(name[0]);
    name.remove_prefix(2);
  } else {
    drive = platform.current_drive();
  }
  // The braces make a string of two characters; parentheses would select the constructor that
  // takes a count and a character.
  std::string text{drive, ':'};
  if (name.empty() || !is_separator(name.front())) {
    const auto current = platform.current_directory(drive);
    if (!current.ok()) raise_run_error(err::kDeviceUnavailable);
    text += '\\';
    text += current.value;
    // An empty current directory has already left a separator at the end, which must not be
    // doubled.
    if (text.back() != '\\') text += '\\';
  }
  NameBuilder builder(std::move(text));
  // Sets last_start behind the starting directory. If it stayed 0, a leading '..' would cut away
  // the whole text.
  builder.begin_components();
  for (char c : name)
    builder.take(c);
  return builder.finish();
}

}  // namespace kestrune
