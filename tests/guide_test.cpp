// The user's guide (docs/) against the programs: every command word that a
// dispatcher accepts, taken from the dispatcher's own source, appears in the
// guide's page of that program as code; every command file the guide shows
// is a file of an example, word for word, so that the example tests run it;
// the README leads to the guide and the guide's links lead to files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "test_tools.h"

namespace {

namespace fs = std::filesystem;
using zerna::testsupport::slurp_file;

fs::path source(const std::string& rel) { return fs::path(ZERNA_SOURCE_DIR) / rel; }

std::string text_of(const std::string& rel) {
  const std::string t = slurp_file(source(rel));
  EXPECT_FALSE(t.empty()) << rel << " is missing or empty";
  return t;
}

std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  while (!s.empty() && s.front() == ' ') s.erase(s.begin());
  return s;
}

// The part of a source text from `from` to `to` ("" to: the end).
std::string part(const std::string& text, const std::string& from, const std::string& to) {
  const size_t a = text.find(from);
  if (a == std::string::npos) {
    ADD_FAILURE() << "marker not found in the source: " << from;
    return std::string();
  }
  const size_t b = to.empty() ? std::string::npos : text.find(to, a + from.size());
  return text.substr(a, b == std::string::npos ? std::string::npos : b - a);
}

// Every first capture of `re` in `text`, trimmed.
std::vector<std::string> captures(const std::string& text, const std::string& re) {
  std::vector<std::string> out;
  const std::regex r(re);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), r); it != std::sregex_iterator(); ++it)
    out.push_back(trimmed((*it)[1].str()));
  return out;
}

// The quoted words of the brace lists `{"A", "B"}` that open the rows of a
// command table.
std::vector<std::string> row_words(const std::string& table) {
  std::vector<std::string> out;
  for (const std::string& list : captures(table, R"(\{\{((?:"[^"]*"(?:,\s*)?)+)\})"))
    for (const std::string& w : captures(list, R"re("([^"]*)")re")) out.push_back(w);
  return out;
}

// The tokens of the code of a markdown page: inline code spans and fenced
// blocks, cut at everything but letters, digits and < > ? #.
std::set<std::string> code_tokens(const std::string& page) {
  std::string code;
  bool fenced = false;
  std::istringstream in(page);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("```", 0) == 0) {
      fenced = !fenced;
      continue;
    }
    if (fenced) {
      code += line + "\n";
      continue;
    }
    for (size_t a = line.find('`'); a != std::string::npos; a = line.find('`', a + 1)) {
      const size_t b = line.find('`', a + 1);
      if (b == std::string::npos) break;
      code += line.substr(a + 1, b - a - 1) + "\n";
      a = b;
    }
  }
  std::set<std::string> tokens;
  std::string t;
  for (char c : code + " ") {
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '<' || c == '>' || c == '?' || c == '#') {
      t += c;
    } else if (!t.empty()) {
      tokens.insert(t);
      t.clear();
    }
  }
  return tokens;
}

// Words missing from the page's code. A prefix word (NO, B<) is found in a
// token that starts with it (NOtype, B<x).
std::vector<std::string> missing(const std::set<std::string>& tokens, const std::vector<std::string>& words,
                                 const std::set<std::string>& prefixes = {}) {
  std::vector<std::string> out;
  for (const std::string& w : words) {
    if (w.empty()) continue;
    bool found = tokens.count(w) > 0;
    if (!found && prefixes.count(w))
      found = std::any_of(tokens.begin(), tokens.end(), [&](const std::string& t) { return t.rfind(w, 0) == 0; });
    if (!found) out.push_back(w);
  }
  return out;
}

std::string joined(const std::vector<std::string>& v) {
  std::string s;
  for (const std::string& w : v) s += " " + w;
  return s;
}

TEST(Guide, EveryZernaCommandWordIsDocumented) {
  const std::set<std::string> tokens = code_tokens(text_of("docs/zerna.md"));
  std::vector<std::string> words;
  auto add = [&words](const std::vector<std::string>& v, size_t at_least, const char* what) {
    EXPECT_GE(v.size(), at_least) << "too few words found for " << what << ": the source changed its form";
    words.insert(words.end(), v.begin(), v.end());
  };

  const std::string dispatcher = text_of("refine/commands/dispatcher.cpp");
  add(row_words(part(dispatcher, "const std::vector<Row>& rows()", "kOlderWords")), 50, "the command words");
  add(captures(part(dispatcher, "kOlderWords[] =", ";"), R"re("([^"]*)")re"), 9, "the older words");

  const std::string writ = text_of("refine/commands/write_words.cpp");
  add(captures(writ, R"re(\{"([A-Z0-9 ]{4})", \{")re"), 50, "WRIT");
  add(captures(writ, R"re(w2 == "([A-Z0-9 ]{4})")re"), 5, "WRIT");

  const std::string files = text_of("refine/commands/file_decl.cpp");
  add(captures(files, R"re(key == "([A-Z ]{4})")re"), 10, "FILE");
  add(captures(files, R"re(cw\.w2 [!=]= "([A-Z ]{4})")re"), 3, "FILE and PREP");
  add(captures(files, R"re(w3 == "([A-Z ]{4})")re"), 20, "PREP");

  add(captures(text_of("refine/solvers/refi_options.cpp"), R"re(position\(line, "([A-Z]+)"\))re"), 9, "REFI");
  add(captures(text_of("refine/cycle/refine.cpp"), R"re(w2 == "([A-Z]+)")re"), 2, "REFI ALL and DENS");
  add(captures(part(text_of("refine/commands/autorefine.cpp"), "void autorefine(", ""), R"re(has\(u, "([A-Z]+)"\))re"),
      6, "AUTO REFI");
  add(captures(part(text_of("refine/constraints/cons_command.cpp"), "void constrainappl(", ""),
               R"re(has\("([A-Z ]+)"\))re"),
      12, "CONS");
  add(captures(part(text_of("refine/commands/run_options.cpp"), "void cmd_rest(", "void cmd_filt("),
               R"re("([A-Z]{3,6})")re"),
      8, "REST");

  const std::string sele = text_of("refine/solvers/sele_words.cpp");
  add(captures(sele, R"re((?:has|order_class|per_atom)\("([A-Z0-9]+)")re"), 25, "SELE parameter words");
  add(captures(sele, R"re(w3 == "([A-Z]+)")re"), 10, "SELE atom words");
  const std::vector<std::string> prefix_words = captures(sele, R"re(w2 == "([A-Z<>]+)")re");
  add(prefix_words, 4, "SELE prefixed words");

  const std::vector<std::string> absent =
      missing(tokens, words, std::set<std::string>(prefix_words.begin(), prefix_words.end()));
  EXPECT_TRUE(absent.empty()) << "command words of Zerna that docs/zerna.md does not show:" << joined(absent);
}

TEST(Guide, EveryVZernaCommandWordIsDocumented) {
  const std::string dispatcher = text_of("properties/core/dispatcher.cpp");
  const std::vector<std::string> words = row_words(part(dispatcher, "const std::vector<Row>& table()", "find_row"));
  EXPECT_GE(words.size(), 30u) << "the command table changed its form";
  const std::vector<std::string> absent = missing(code_tokens(text_of("docs/vzerna.md")), words);
  EXPECT_TRUE(absent.empty()) << "command words of VZerna that docs/vzerna.md does not show:" << joined(absent);
}

TEST(Guide, EveryImportFormatIsDocumented) {
  // The letters the dialogue sets and the ones the command line announces.
  std::vector<std::string> letters = captures(text_of("import/run/dialogue.cpp"), R"(c = '([A-Z])')");
  for (const std::string& l : captures(text_of("import/run/dialogue.cpp"), R"(case '([A-Z])':)")) letters.push_back(l);
  EXPECT_GE(letters.size(), 8u) << "the dialogue changed its form";
  const std::vector<std::string> absent = missing(code_tokens(text_of("docs/import2zerna.md")), letters);
  EXPECT_TRUE(absent.empty()) << "format letters that docs/import2zerna.md does not show:" << joined(absent);
}

// A fenced block whose opening line names a file (```zerna examples/...)
// is that file; the example tests run the examples.
TEST(Guide, CommandFilesAreTheExamplesFiles) {
  std::set<std::string> shown;
  const std::regex open(R"(^```\w+ (\S+)$)");
  for (const auto& entry : fs::directory_iterator(source("docs"))) {
    if (entry.path().extension() != ".md") continue;
    std::istringstream in(slurp_file(entry.path()));
    std::string line;
    while (std::getline(in, line)) {
      std::smatch m;
      if (!std::regex_match(line, m, open)) continue;
      const std::string name = m[1].str();
      std::string body;
      while (std::getline(in, line) && line != "```") body += line + "\n";
      EXPECT_TRUE(fs::exists(source(name))) << entry.path().filename() << " shows " << name << ", which is not a file";
      EXPECT_EQ(body, slurp_file(source(name))) << entry.path().filename() << ": its block differs from " << name;
      shown.insert(name);
    }
  }
  // The guide shows the whole of every worked example.
  for (const char* folder : {"examples/l-alanine", "examples/urea", "examples/hydrogen-maleate"}) {
    for (const auto& entry : fs::directory_iterator(source(folder))) {
      if (entry.path().extension() == ".inp") {
        EXPECT_TRUE(shown.count(std::string(folder) + "/" + entry.path().filename().string()))
            << folder << "/" << entry.path().filename().string() << " is not in the guide";
      }
    }
  }
}

TEST(Guide, TheReadmeLeadsToItAndItsLinksLeadToFiles) {
  const std::string readme = text_of("README.md");
  EXPECT_NE(readme.find("(docs/README.md)"), std::string::npos);
  const std::regex link(R"(\]\(([^)#:]+)\))");
  for (auto it = std::sregex_iterator(readme.begin(), readme.end(), link); it != std::sregex_iterator(); ++it)
    EXPECT_TRUE(fs::exists(source((*it)[1].str()))) << "README.md links to " << (*it)[1].str();
  // Its two commands: the main job and all tests, with the scripts they run.
  for (const char* command : {"    bash scripts/install-deps.sh && bash scripts/build.sh && bash scripts/run-example.sh\n",
                              "    bash scripts/test.sh\n"})
    EXPECT_NE(readme.find(command), std::string::npos) << command;
  for (const char* script : {"scripts/install-deps.sh", "scripts/build.sh", "scripts/run-example.sh", "scripts/test.sh"})
    EXPECT_TRUE(fs::exists(source(script))) << script;
  for (const auto& entry : fs::directory_iterator(source("docs"))) {
    if (entry.path().extension() != ".md") continue;
    const std::string page = slurp_file(entry.path());
    for (auto it = std::sregex_iterator(page.begin(), page.end(), link); it != std::sregex_iterator(); ++it)
      EXPECT_TRUE(fs::exists(entry.path().parent_path() / (*it)[1].str()))
          << entry.path().filename() << " links to " << (*it)[1].str();
  }
  const std::string index = text_of("docs/README.md");
  for (const char* page : {"study.md", "special-positions.md", "new-structure.md", "zerna.md", "vzerna.md",
                           "import2zerna.md", "viewer.md", "programs.md", "performance.md", "developers.md", "data.md"})
    EXPECT_NE(index.find(std::string("(") + page + ")"), std::string::npos) << page;
}

}  // namespace
