#include "app/options.h"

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
    const std::string name = a.substr(0, eq);
    const OptionSpec* known = find(name);
    if (known == nullptr) throw UsageError("unknown option " + name);
    if (known->value_name.empty()) {
      if (eq != std::string::npos) throw UsageError(name + " takes no value");
      values_[name] = "";
    } else if (eq != std::string::npos) {
      values_[name] = a.substr(eq + 1);
    } else if (known->value_name.front() == '[') {
      const bool value = i + 1 < args.size() && !args[i + 1].starts_with("-");
      values_[name] = value ? args[++i] : "";
    } else {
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

std::string OptionHelp(const std::vector<OptionSpec>& specs) {
  std::string out;
  for (const auto& s : specs) {
    std::string head = "  " + s.name + (s.value_name.empty() ? "" : " " + s.value_name);
    if (head.size() < 26) head.append(26 - head.size(), ' ');
    else head += "\n" + std::string(26, ' ');
    out += head + s.help + "\n";
  }
  return out;
}

long ParseWholeNumber(const std::string& option, const std::string& text, long min, long max) {
  long v = 0;
  const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || p != text.data() + text.size() || v < min || v > max)
    throw UsageError(option + " takes a whole number from " + std::to_string(min) + " to " +
                     std::to_string(max) + ", not \"" + text + "\"");
  return v;
}

}  // namespace tally::cli
