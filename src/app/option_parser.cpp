#include "app/option_parser.h"

#include <algorithm>
#include <utility>

namespace kestrune {

namespace {

// A fault as getopt words it: the text, the argument or letter in quotes, the rest.
// (Built by appending: GCC 12 at -O3 warns wrongly about operator+ on these.)
std::string fault(std::string_view before, std::string_view quoted, std::string_view after = {}) {
  std::string text(before);
  text.append("'").append(quoted).append("'").append(after);
  return text;
}

// Reads the arguments one by one; each step takes one argument, and with it the next
// one where that is an option's value.
class ArgumentReader {
 public:
  ArgumentReader(std::span<const OptionDefinition> definitions,
                 std::span<const std::string_view> arguments)
      : definitions_(definitions), arguments_(arguments) {}

  ParsedArguments read() {
    bool options_ended = false;
    while (next_ < arguments_.size() && result_.problem.empty()) {
      const std::string_view argument = arguments_[next_++];
      if (options_ended || argument == "-" || !argument.starts_with('-')) {
        result_.operands.push_back(argument);
      } else if (argument == "--") {
        options_ended = true;
      } else if (argument.starts_with("--")) {
        read_long(argument);
      } else {
        read_short_cluster(argument.substr(1));
      }
    }
    return std::move(result_);
  }

 private:
  void read_long(std::string_view argument) {
    const std::size_t equals = argument.find('=');
    const std::string_view name = argument.substr(0, equals);
    const auto definition = std::ranges::find(definitions_, name, &OptionDefinition::long_name);
    if (definition == definitions_.end()) {
      result_.problem = fault("unrecognized option ", argument);
    } else if (equals != std::string_view::npos) {
      if (definition->takes_value) {
        result_.options.push_back({&*definition, argument.substr(equals + 1)});
      } else {
        result_.problem = fault("option ", name, " doesn't allow an argument");
      }
    } else if (!definition->takes_value) {
      result_.options.push_back({&*definition, {}});
    } else if (next_ < arguments_.size()) {
      result_.options.push_back({&*definition, arguments_[next_++]});
    } else {
      result_.problem = fault("option ", name, " requires an argument");
    }
  }

  // The letters after one "-": flags, until a letter that takes a value, which takes
  // the rest of the argument or else the next argument.
  void read_short_cluster(std::string_view letters) {
    for (std::size_t i = 0; i < letters.size(); ++i) {
      const char letter = letters[i];
      const auto definition =
          std::ranges::find(definitions_, letter, &OptionDefinition::short_name);
      if (letter == '\0' || definition == definitions_.end()) {
        result_.problem = fault("invalid option -- ", std::string_view(&letter, 1));
        return;
      }
      if (!definition->takes_value) {
        result_.options.push_back({&*definition, {}});
      } else if (i + 1 < letters.size()) {
        result_.options.push_back({&*definition, letters.substr(i + 1)});
        return;
      } else if (next_ < arguments_.size()) {
        result_.options.push_back({&*definition, arguments_[next_++]});
        return;
      } else {
        result_.problem = fault("option requires an argument -- ", std::string_view(&letter, 1));
        return;
      }
    }
  }

  std::span<const OptionDefinition> definitions_;
  std::span<const std::string_view> arguments_;
  std::size_t next_ = 0;
  ParsedArguments result_;
};

}  // namespace

ParsedArguments parse_arguments(std::span<const OptionDefinition> definitions,
                                std::span<const std::string_view> arguments) {
  return ArgumentReader(definitions, arguments).read();
}

}  // namespace kestrune
