/*
 * Reads a command's arguments against its option specs, and lays out the help text from the same
 * specs. The Options constructor does all the parsing, into a map of values and a list of
 * positional arguments that callers read afterwards. OptionHelp hands each description to WrapAt,
 * while UsageLine wraps by whole options. Input that does not fit the specs or a number's range
 * ends in UsageError.
 */
#include "app/options.h"

#include <algorithm>
#include <charconv>

namespace tally::cli {

Options::Options(const std::vector<OptionSpec>& specs, const std::vector<std::string>& args) {
  const auto find = [&specs](const std::string& name) -> const OptionSpec* {
    for (const auto& s : specs)
      if (s.name == name) return &s;
    return nullptr;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") {
      positional_.insert(positional_.end(), args.begin() + static_cast<long>(i) + 1, args.end());
      break;
    }
    if (a.size() < 2 || a[0] != '-' || a == "-") {
      positional_.push_back(a);
      continue;
    }
    const auto eq = a.find('=');
    // Only the first = divides name from value, so --connect=DSN=Office gives the value
    // DSN=Office. Without a = the whole argument is the name.
    const std::string name = a.substr(0, eq);
    const OptionSpec* known = find(name);
    if (known == nullptr) throw UsageError("unknown option " + name);
    if (known->value_name.empty()) {
      if (eq != std::string::npos) throw UsageError(name + " takes no value");
      // A flag is stored with an empty value so that Has finds it. Here and below, a repeated
      // option overwrites its earlier value.
      values_[name] = "";
    } else if (eq != std::string::npos) {
      values_[name] = a.substr(eq + 1);
    } else if (known->value_name.front() == '[') {
      const bool value = i + 1 < args.size() && !args[i + 1].starts_with("-");
      values_[name] = value ? args[++i] : "";
    } else {
      // A required value is the next argument whatever it looks like, even one that starts with
      // "-"; the increment below keeps the loop from reading it again as an option.
      if (i + 1 >= args.size()) throw UsageError(name + " needs a value: " + name + " " + known->value_name);
      values_[name] = args[++i];
    }
  }
}

std::optional<std::string> Options::Get(const std::string& name) const {
  const auto it = values_.find(name);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

std::string WrapAt(std::size_t indent, const std::string& text) {
  std::string out, line;
  // The test keeps the unsigned subtraction from wrapping round to a huge width when indent is
  // above kHelpWidth.
  const std::size_t room = kHelpWidth > indent ? kHelpWidth - indent : 1;
  std::size_t at = 0;
  for (;;) {
    const std::size_t start = text.find_first_not_of(' ', at);
    if (start == std::string::npos) break;
    const std::size_t end = std::min(text.find(' ', start), text.size());
    const std::string word = text.substr(start, end - start);
    // The 1 counts the space before the word. An empty line takes a word of any length, so an
    // overlong word leaves no blank line before it.
    if (!line.empty() && line.size() + 1 + word.size() > room) {
      out += line + "\n" + std::string(indent, ' ');
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    at = end;
  }
  return out + line + "\n";
}

std::string OptionHelp(const std::vector<OptionSpec>& specs) {
  constexpr std::size_t kColumn = 26;
  std::string out;
  for (const auto& s : specs) {
    std::string head = "  " + s.name + (s.value_name.empty() ? "" : " " + s.value_name);
    // "  --year-window YEAR" has 20 characters and gets 6 spaces. A head of 26 or more leaves no
    // gap, so its help starts on the next line.
    if (head.size() < kColumn) head.append(kColumn - head.size(), ' ');
    else head += "\n" + std::string(kColumn, ' ');
    out += head + WrapAt(kColumn, s.help);
  }
  return out;
}

std::string UsageLine(const std::string& name, const std::string& arguments,
                      const std::vector<OptionSpec>& specs, const std::vector<std::string>& required) {
  const std::string head = "Usage: tallyimport " + name + " ";
  std::vector<std::string> parts;
  if (!arguments.empty()) parts.push_back(arguments);
  for (const auto& s : specs) {
    if (s.name == "--help") continue;
    const std::string option = s.name + (s.value_name.empty() ? "" : " " + s.value_name);
    parts.push_back(std::find(required.begin(), required.end(), s.name) != required.end() ? option
                                                                                          : "[" + option + "]");
  }
  // Wrapped at the parts, never inside one.
  std::string out = head, line;
  for (const auto& part : parts) {
    // The head's width counts on every line, because later lines are indented by as many spaces.
    if (!line.empty() && head.size() + line.size() + 1 + part.size() > kHelpWidth) {
      out += line + "\n" + std::string(head.size(), ' ');
      line.clear();
    }
    line += (line.empty() ? "" : " ") + part;
  }
  return out + line + "\n";
}

long ParseWholeNumber(const std::string& option, const std::string& text, long min, long max) {
  long v = 0;
  const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // from_chars stops at the first character it cannot use, so "12x" fails the end test. Empty
  // text, a leading space or plus sign, and a number too big for long fail too.
  if (ec != std::errc() || p != text.data() + text.size() || v < min || v > max)
    throw UsageError(option + " takes a whole number from " + std::to_string(min) + " to " +
                     std::to_string(max) + ", not \"" + text + "\"");
  return v;
}

}  // namespace tally::cli
