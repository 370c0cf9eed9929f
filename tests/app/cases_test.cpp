// The command line's cases, one file each in tests/app/cases/ (the format is
// described in cases/README.md): the program is run with the case's
// arguments on its fixture, and its whole standard output, its whole
// standard error, its exit status and every file in its folder afterwards
// are compared with the case's. With TALLY_UPDATE_GOLDEN=1 the case's
// status and outputs are rewritten from the run instead.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "spreadsheet_push/push_fixtures.h"
#include "support/fixtures.h"
#include "tally_link/tally_standin.h"

namespace tally {
namespace {

namespace fs = std::filesystem;

std::filesystem::path CasesFolder() { return test::TestData("app/cases"); }

// A file of the case's folder, before or after the run: its text, or a
// checked-in file under tests/ that holds it.
struct CaseFile {
  std::string name;
  std::string text;
  std::string from;  // a path under tests/, when the text is that file's
};

struct Case {
  std::string file_text;  // the case file as read
  std::vector<std::string> args;
  std::vector<std::string> sql;  // the fixture database's SQL, or none
  std::string tally;  // "" | "closed" | "silent" | "no company" | companies separated by " | "
  bool read_only_folder = false;
  std::vector<CaseFile> given, expected;
  int status = 0;
  std::string out, err;
};

// Splits at spaces; 'quoted' words keep theirs ('' is an empty word).
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false, quoted = false;
  for (const char c : line) {
    if (c == '\'') {
      quoted = !quoted;
      in_word = true;
    } else if (c == ' ' && !quoted) {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (in_word) words.push_back(word);
  return words;
}

// "NAME: text" or "NAME < path/under/tests"
CaseFile ParseFile(const std::string& rest) {
  CaseFile f;
  if (const auto from = rest.find(" < "); from != std::string::npos) {
    f.name = rest.substr(0, from);
    f.from = rest.substr(from + 3);
    if (fs::exists(test::TestData(f.from))) f.text = test::ReadFile(test::TestData(f.from));
  } else {
    const auto colon = rest.find(':');
    if (colon == std::string::npos) throw std::runtime_error("a file line without ':' or '<': " + rest);
    f.name = rest.substr(0, colon);
    f.text = rest.substr(colon + 1);
    if (f.text.starts_with(" ")) f.text.erase(0, 1);
  }
  return f;
}

Case ReadCase(const std::string& name) {
  Case c;
  c.file_text = test::ReadFile(CasesFolder() / (name + ".case"));
  std::istringstream in(c.file_text);
  std::string* section = nullptr;
  for (std::string line; std::getline(in, line);) {
    if (section != nullptr) {
      if (line == "--- stderr") {
        section = &c.err;
        continue;
      }
      *section += line + "\n";
      continue;
    }
    if (line.empty() || line.starts_with("#")) continue;
    if (line == "--- stdout") {
      section = &c.out;
      continue;
    }
    if (line == "--- stderr") {
      section = &c.err;
      continue;
    }
    const std::string key = line.substr(0, line.find(' '));
    const std::string rest = line.substr(key.size() + 1);
    if (key == "args:") {
      c.args = Words(rest);
    } else if (key == "database:") {
      if (rest != "empty") c.sql.push_back(test::ReadFile(test::TestData(rest)));
      if (c.sql.empty()) c.sql.push_back("");
    } else if (key == "tally:") {
      c.tally = rest;
    } else if (key == "folder:" && rest == "read-only") {
      c.read_only_folder = true;
    } else if (key == "put") {
      c.given.push_back(ParseFile(rest));
    } else if (key == "file") {
      c.expected.push_back(ParseFile(rest));
    } else if (key == "status:") {
      c.status = std::stoi(rest);
    } else {
      throw std::runtime_error("not a line of a case: " + line);
    }
  }
  return c;
}

// Every regular file under the folder, by its path from it.
std::set<std::string> FilesUnder(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (!e.is_directory()) names.insert(fs::relative(e.path(), folder).string());
  return names;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  if (from.empty()) return;
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// What a case's texts may name that changes from run to run, each by a
// placeholder: the folder the case runs in ({out}), the fixture database's
// connection text ({connect}), the stand-in Tally's URL and port ({url},
// {port}). The one part that depends on time is the HTTP library's "after
// 3 ms" (or "after 1001 milliseconds"), which an actual output has as
// "after {ms} ms"; and a progress line
// of standard error that the pace of ten a second may hold back is written
// "{paced} Processing ..." (see MatchesPaced).
struct Placeholders {
  std::vector<std::pair<std::string, std::string>> values;  // placeholder, value

  std::string Expand(std::string text) const {
    for (const auto& [name, value] : values) ReplaceAll(text, name, value);
    return text;
  }
  // The other way, for a case rewritten from a run: the longest values first.
  std::string Name(std::string text) const {
    auto by_length = values;
    std::sort(by_length.begin(), by_length.end(),
              [](const auto& a, const auto& b) { return a.second.size() > b.second.size(); });
    for (const auto& [name, value] : by_length) ReplaceAll(text, value, name);
    return text;
  }
};

std::string WithoutTimes(const std::string& text) {
  return std::regex_replace(text, std::regex("after [0-9]+ (ms|milliseconds)"), "after {ms} $1");
}

// The actual text's lines are the expected ones, where those written
// "{paced} LINE" may each be missing.
bool MatchesPaced(const std::string& actual, const std::string& expected) {
  const std::string paced = "{paced} ";
  if (expected.find(paced) == std::string::npos) return actual == expected;
  std::istringstream a(actual), e(expected);
  std::string got;
  bool have = static_cast<bool>(std::getline(a, got));
  for (std::string want; std::getline(e, want);) {
    const bool optional = want.starts_with(paced);
    if (optional) want.erase(0, paced.size());
    if (have && got == want) {
      have = static_cast<bool>(std::getline(a, got));
    } else if (!optional) {
      return false;
    }
  }
  return !have && actual.ends_with("\n") == expected.ends_with("\n");
}

void Rewrite(const std::string& name, const Case& c, int status, const std::string& out,
             const std::string& err) {
  std::string text = c.file_text;
  if (const auto at = text.find("\n--- stdout\n"); at != std::string::npos) text.erase(at + 1);
  else if (const auto e = text.find("\n--- stderr\n"); e != std::string::npos) text.erase(e + 1);
  text = std::regex_replace(text, std::regex("(^|\n)status: [0-9]+\n"), "$1");
  text += "status: " + std::to_string(status) + "\n";
  if (!out.empty()) text += "--- stdout\n" + out;
  if (!err.empty()) text += "--- stderr\n" + err;
  test::WriteFile(CasesFolder() / (name + ".case"), text);
}

class CommandLineCases : public testing::TestWithParam<std::string> {};

TEST_P(CommandLineCases, GiveTheWholeOutputAndFiles) {
  const std::string name = GetParam();
  const Case c = ReadCase(name);
  test::TempDir dir;
  const fs::path out = dir / "out";
  fs::create_directory(out);
  Placeholders p;
  p.values.emplace_back("{out}", out.string());

  std::optional<test::SqliteFixture> db;
  if (!c.sql.empty()) {
    db.emplace(c.sql);
    p.values.emplace_back("{connect}", db->connect_text());
  }
  std::unique_ptr<test::TallyStandin> tally;
  std::unique_ptr<test::ClosedPort> closed;
  std::unique_ptr<test::SilentServer> silent;
  if (!c.tally.empty()) {
    std::string url;
    if (c.tally == "closed") {
      closed = std::make_unique<test::ClosedPort>();
      url = closed->url();
    } else if (c.tally == "silent") {
      silent = std::make_unique<test::SilentServer>();
      url = silent->url();
    } else {
      std::vector<test::StandinCompany> companies;
      for (std::string rest = c.tally == "no company" ? "" : c.tally; !rest.empty();) {
        const auto at = rest.find(" | ");
        companies.push_back({rest.substr(0, at), {}, {}});
        rest = at == std::string::npos ? "" : rest.substr(at + 3);
      }
      tally = std::make_unique<test::TallyStandin>(companies);
      url = tally->url();
    }
    p.values.emplace_back("{url}", url);
    p.values.emplace_back("{port}", url.substr(url.rfind(':') + 1));
  }

  for (const auto& f : c.given) {
    fs::create_directories((out / f.name).parent_path());
    test::WriteFile(out / f.name, p.Expand(f.text));
  }
  if (c.read_only_folder) fs::permissions(out, fs::perms::owner_write, fs::perm_options::remove);
  std::vector<std::string> args;
  for (const auto& a : c.args) args.push_back(p.Expand(a));
  const auto r = test::RunProgram(args, out, /*as_unprivileged=*/c.read_only_folder);
  fs::permissions(out, fs::perms::owner_write, fs::perm_options::add);

  const std::string actual_out = WithoutTimes(r.out), actual_err = WithoutTimes(r.err);
  if (const char* u = std::getenv("TALLY_UPDATE_GOLDEN"); u != nullptr && std::string(u) == "1") {
    Rewrite(name, c, r.status, p.Name(actual_out), p.Name(actual_err));
    // A checked-in file is written only when it is not there yet: the
    // files that are there stay as they are.
    for (const auto& f : c.expected)
      if (!f.from.empty() && !fs::exists(test::TestData(f.from)) && fs::exists(out / f.name))
        test::ExpectSameAsGolden(test::ReadFile(out / f.name), f.from);
    return;
  }
  const std::string hint = "\n(the case: tests/app/cases/" + name + ".case)";
  EXPECT_EQ(r.status, c.status) << r.err << hint;
  EXPECT_EQ(actual_out, p.Expand(c.out)) << hint;
  EXPECT_TRUE(MatchesPaced(actual_err, p.Expand(c.err)))
      << "standard error:\n" << actual_err << "expected:\n" << p.Expand(c.err) << hint;
  std::set<std::string> named;
  for (const auto& f : c.expected) {
    named.insert(f.name);
    if (!fs::exists(out / f.name)) {
      ADD_FAILURE() << f.name << " is not there" << hint;
      continue;
    }
    if (!f.from.empty())
      test::ExpectSameAsGolden(test::ReadFile(out / f.name), f.from);
    else
      EXPECT_EQ(test::ReadFile(out / f.name), p.Expand(f.text)) << f.name << hint;
  }
  EXPECT_EQ(FilesUnder(out), named) << "the files in the folder after the run" << hint;
}

std::vector<std::string> CaseNames() {
  std::vector<std::string> names;
  std::string all = TALLY_CLI_CASES;
  for (std::size_t at = 0, end; at < all.size(); at = end + 1) {
    end = all.find(',', at);
    if (end == std::string::npos) end = all.size();
    names.push_back(all.substr(at, end - at));
  }
  return names;
}

std::string TestName(const testing::TestParamInfo<std::string>& info) {
  std::string n = info.param;
  std::replace(n.begin(), n.end(), '-', '_');
  return n;
}

INSTANTIATE_TEST_SUITE_P(, CommandLineCases, testing::ValuesIn(CaseNames()), TestName);

}  // namespace
}  // namespace tally
