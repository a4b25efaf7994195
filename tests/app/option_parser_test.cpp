// The GNU form of a command line: which options, values and operands each list of
// arguments gives, and the first fault in getopt's words.
#include "app/option_parser.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune {
namespace {

// Each row gives parse_arguments a list of arguments and this small option table, then compares
// the options, operands and problem text that come back. shown_options turns the parsed options
// into plain strings, so that rows can state them simply. In the table a third value of true marks
// an option that takes a value, and --long-only has no short letter.
constexpr std::array kDefinitions = {
    OptionDefinition{"--flag", 'f'},
    OptionDefinition{"--other", 'o'},
    OptionDefinition{"--name", 'n', true},
    OptionDefinition{"--long-only"},
};

// The options as "--name=value" (value only where the option takes one).
std::vector<std::string> shown_options(const ParsedArguments& parsed) {
  std::vector<std::string> shown;
  for (const GivenOption& option : parsed.options) {
    std::string text(option.definition->long_name);
    // The long name stands for either spelling, so -nx, -n x and --name=x all show as --name=x. An
    // empty value still shows its equals sign, as in --name=.
    if (option.definition->takes_value) text += "=" + std::string(option.value);
    shown.push_back(text);
  }
  return shown;
}

TEST(OptionParser, EachListOfArgumentsGivesItsOptionsOperandsOrFault) {
  struct Row {
    std::vector<std::string_view> arguments;
    std::vector<std::string> options;
    std::vector<std::string_view> operands;
    // Empty when the arguments have no fault. Otherwise it holds the first fault only, while
    // options read before it are kept: -fz still gives --flag.
    std::string problem;
  };
  // In a cluster, an option with a value takes the rest of the word, or the next argument if
  // nothing is left: -fnx y leaves y as an operand, while -fn x uses x up. That next argument is
  // taken even if it looks like an option, as in --name --flag.
  const std::vector<Row> rows = {
      {{}, {}, {}, ""},
      {{"--flag", "--long-only"}, {"--flag", "--long-only"}, {}, ""},
      {{"--name=x"}, {"--name=x"}, {}, ""},
      {{"--name", "x"}, {"--name=x"}, {}, ""},
      {{"--name="}, {"--name="}, {}, ""},
      {{"--name=a=b"}, {"--name=a=b"}, {}, ""},
      {{"--name", "--flag"}, {"--name=--flag"}, {}, ""},
      {{"-n", "x"}, {"--name=x"}, {}, ""},
      {{"-nx"}, {"--name=x"}, {}, ""},
      {{"-fo"}, {"--flag", "--other"}, {}, ""},
      {{"-fnx", "y"}, {"--flag", "--name=x"}, {"y"}, ""},
      {{"-fn", "x"}, {"--flag", "--name=x"}, {}, ""},
      {{"a", "--flag", "b"}, {"--flag"}, {"a", "b"}, ""},
      {{"-"}, {}, {"-"}, ""},
      {{""}, {}, {""}, ""},
      {{"--"}, {}, {}, ""},
      {{"--", "--flag", "-f", "--"}, {}, {"--flag", "-f", "--"}, ""},
      {{"--flag", "--", "--bogus"}, {"--flag"}, {"--bogus"}, ""},
      {{"--bogus"}, {}, {}, "unrecognized option '--bogus'"},
      {{"--fla"}, {}, {}, "unrecognized option '--fla'"},
      {{"--bogus=1"}, {}, {}, "unrecognized option '--bogus=1'"},
      {{"---flag"}, {}, {}, "unrecognized option '---flag'"},
      {{"--flag=1"}, {}, {}, "option '--flag' doesn't allow an argument"},
      {{"--flag="}, {}, {}, "option '--flag' doesn't allow an argument"},
      {{"--name"}, {}, {}, "option '--name' requires an argument"},
      {{"-z"}, {}, {}, "invalid option -- 'z'"},
      {{"-fz"}, {"--flag"}, {}, "invalid option -- 'z'"},
      {{"-n"}, {}, {}, "option requires an argument -- 'n'"},
      {{"--bogus", "--also-bogus", "-z"}, {}, {}, "unrecognized option '--bogus'"},
  };
  for (const Row& row : rows) {
    std::string shown;
    // The brackets keep an empty argument visible in the trace: it shows as [], while a row
    // without arguments shows nothing.
    for (std::string_view a : row.arguments)
      shown += "[" + std::string(a) + "]";
    SCOPED_TRACE(shown);
    const ParsedArguments parsed = parse_arguments(kDefinitions, row.arguments);
    EXPECT_EQ(shown_options(parsed), row.options);
    EXPECT_EQ(parsed.operands, row.operands);
    EXPECT_EQ(parsed.problem, row.problem);
  }
}

}  // namespace
}  // namespace kestrune
