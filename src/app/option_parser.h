// The GNU form of a command line: long options (--name, --name=value or --name value),
// short options (-x, -xvalue or -x value, several flags as -xy), and "--", after which
// every argument is an operand. What each option means is the caller's business.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune {

struct OptionDefinition {
  std::string_view long_name;  // with its "--"
  char short_name = '\0';      // '\0': only the long form
  bool takes_value = false;
};

struct GivenOption {
  const OptionDefinition* definition = nullptr;
  std::string_view value;  // empty for an option that takes none
};

struct ParsedArguments {
  std::vector<GivenOption> options;  // in the order given
  std::vector<std::string_view> operands;
  // The first option that cannot be taken, worded as getopt words it ("unrecognized
  // option '--x'"); empty when every option was taken. Parsing stops there.
  std::string problem;
};

ParsedArguments parse_arguments(std::span<const OptionDefinition> definitions,
                                std::span<const std::string_view> arguments);

}  // namespace kestrune
