#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tally::cli {

// A command line that cannot be understood: exit status 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct OptionSpec {
  std::string name;        // "--connect"
  std::string value_name;  // "TEXT"; empty for a flag; in brackets ("[URL]") when it may be left out
  std::string help;
};

// The parsed options of one command: "--name VALUE", "--name=VALUE" or a
// flag, anywhere among the positional arguments; "--" ends the options. An
// option whose value may be left out takes the next argument only when it
// does not start with "-"; left out, its value is empty.
class Options {
 public:
  Options(const std::vector<OptionSpec>& specs, const std::vector<std::string>& args);

  bool Has(const std::string& name) const { return values_.count(name) > 0; }
  std::optional<std::string> Get(const std::string& name) const;
  const std::vector<std::string>& positional() const { return positional_; }

 private:
  std::map<std::string, std::string> values_;
  std::vector<std::string> positional_;
};

// The width of every help text: a terminal's 80 columns.
inline constexpr std::size_t kHelpWidth = 80;

// The option lines of a help text, each option's words wrapped within
// kHelpWidth under the column they start at.
std::string OptionHelp(const std::vector<OptionSpec>& specs);

// The words of text in lines that start at column indent and end by
// kHelpWidth, the first line's start included (the caller writes what
// comes before it); each line ends with a newline. A word longer than a
// line has its own line.
std::string WrapAt(std::size_t indent, const std::string& text);

// The usage line of a command: "Usage: tallyimport NAME ARGUMENTS" and every
// option but --help, in brackets unless it is one of required, wrapped
// within kHelpWidth under the first argument.
std::string UsageLine(const std::string& name, const std::string& arguments,
                      const std::vector<OptionSpec>& specs, const std::vector<std::string>& required = {});

// Reads a whole number; UsageError naming the option otherwise.
long ParseWholeNumber(const std::string& option, const std::string& text, long min, long max);

}  // namespace tally::cli
