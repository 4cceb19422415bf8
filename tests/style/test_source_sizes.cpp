// Size limits that keep the code readable in one sitting: no file under src/
// or tools/ over 600 lines and no function body over 90. The scanner knows
// just enough C++ to tell a function body from a class, namespace or lambda.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace veldra::style {
namespace {

namespace fs = std::filesystem;

constexpr int kMaxFileLines = 600;
constexpr int kMaxFunctionLines = 90;

// The text with comments, string and character literals blanked to spaces,
// newlines kept, so brace positions and line numbers stay as in the file.
std::string CodeOnly(const std::string& text) {
  std::string out = text;
  enum class TState { Code, Line, Block, String, Char, Raw } state = TState::Code;
  std::string rawEnd;
  for (size_t i = 0; i < out.size(); ++i) {
    const char c = text[i];
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    switch (state) {
      case TState::Code:
        if (c == '/' && next == '/')
          state = TState::Line;
        else if (c == '/' && next == '*')
          state = TState::Block;
        else if (c == 'R' && next == '"') {
          const size_t open = text.find('(', i + 2);
          if (open == std::string::npos) break;
          rawEnd = ")" + text.substr(i + 2, open - i - 2) + "\"";
          state = TState::Raw;
        } else if (c == '"')
          state = TState::String;
        else if (c == '\'' && !(i > 0 && std::isxdigit(static_cast<unsigned char>(text[i - 1]))))
          state = TState::Char;
        else
          break;
        out[i] = ' ';
        break;
      case TState::Line:
        if (c == '\n')
          state = TState::Code;
        else
          out[i] = ' ';
        break;
      case TState::Block:
        if (c == '*' && next == '/') {
          out[i] = out[i + 1] = ' ';
          ++i;
          state = TState::Code;
        } else if (c != '\n')
          out[i] = ' ';
        break;
      case TState::String:
      case TState::Char:
        if (c == '\\') {
          out[i] = ' ';
          if (i + 1 < out.size() && text[i + 1] != '\n') out[++i] = ' ';
        } else {
          if ((state == TState::String && c == '"') || (state == TState::Char && c == '\'')) state = TState::Code;
          if (c != '\n') out[i] = ' ';
        }
        break;
      case TState::Raw:
        if (text.compare(i, rawEnd.size(), rawEnd) == 0) {
          for (size_t k = 0; k < rawEnd.size(); ++k) out[i + k] = ' ';
          i += rawEnd.size() - 1;
          state = TState::Code;
        } else if (c != '\n')
          out[i] = ' ';
        break;
    }
  }
  return out;
}

// Whether the code before an opening brace ends a function's head: a closing
// parenthesis, perhaps followed by qualifiers, a trailing return type or a
// constructor's initialisers; not a control statement's condition.
bool OpensFunctionBody(const std::string& code, size_t brace) {
  size_t end = brace;
  while (end > 0 && std::isspace(static_cast<unsigned char>(code[end - 1]))) --end;
  const std::string before = code.substr(end > 400 ? end - 400 : 0, end > 400 ? 400 : end);
  // Constructor initialiser lists end in ')' or '}' after a ':'; qualifiers end in a word.
  size_t p = before.size();
  auto skipWord = [&](const char* word) {
    const size_t n = std::char_traits<char>::length(word);
    size_t q = p;
    while (q > 0 && std::isspace(static_cast<unsigned char>(before[q - 1]))) --q;
    if (q >= n && before.compare(q - n, n, word) == 0 &&
        (q == n || !(std::isalnum(static_cast<unsigned char>(before[q - n - 1])) || before[q - n - 1] == '_'))) {
      p = q - n;
      return true;
    }
    return false;
  };
  while (skipWord("const") || skipWord("override") || skipWord("final") || skipWord("noexcept") ||
         skipWord("mutable")) {
  }
  // A trailing return type: skip back over it to the arrow.
  if (const size_t arrow = before.rfind("->", p); arrow != std::string::npos) {
    bool typeOnly = true;
    for (size_t k = arrow + 2; k < p && typeOnly; ++k)
      typeOnly = std::isalnum(static_cast<unsigned char>(before[k])) ||
                 std::isspace(static_cast<unsigned char>(before[k])) ||
                 std::string_view("_:<>,*&").find(before[k]) != std::string_view::npos;
    if (typeOnly) {
      p = arrow;
      while (skipWord("const") || skipWord("override") || skipWord("noexcept")) {
      }
    }
  }
  while (p > 0 && std::isspace(static_cast<unsigned char>(before[p - 1]))) --p;
  if (p == 0 || before[p - 1] != ')') return false;
  // Find the matching '(' and look at the word before it.
  int depth = 0;
  size_t q = p;
  while (q > 0) {
    --q;
    if (before[q] == ')')
      ++depth;
    else if (before[q] == '(' && --depth == 0)
      break;
  }
  size_t w = q;
  while (w > 0 && std::isspace(static_cast<unsigned char>(before[w - 1]))) --w;
  size_t s = w;
  while (s > 0 && (std::isalnum(static_cast<unsigned char>(before[s - 1])) || before[s - 1] == '_')) --s;
  const std::string word = before.substr(s, w - s);
  return !(word == "if" || word == "for" || word == "while" || word == "switch" || word == "catch");
}

struct TLongFunction {
  int Line = 0;
  int Lines = 0;
};

// Every outermost function body (lambdas and local classes count with the
// function around them) longer than the limit.
std::vector<TLongFunction> LongFunctions(const std::string& text, int limit) {
  const std::string code = CodeOnly(text);
  struct TOpen {
    bool Function;
    int Line;
  };
  std::vector<TOpen> open;
  std::vector<TLongFunction> result;
  int line = 1;
  int functionsOpen = 0;
  for (size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (c == '\n')
      ++line;
    else if (c == '{') {
      const bool function = functionsOpen == 0 && OpensFunctionBody(code, i);
      open.push_back({function, line});
      if (function) ++functionsOpen;
    } else if (c == '}' && !open.empty()) {
      const TOpen o = open.back();
      open.pop_back();
      if (!o.Function) continue;
      --functionsOpen;
      const int lines = line - o.Line + 1;
      if (lines > limit) result.push_back({o.Line, lines});
    }
  }
  return result;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

int CountLines(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n + (!text.empty() && text.back() != '\n');
}

TEST(SourceSizes, FilesAndFunctionsStayWithinTheLimits) {
  std::string report;
  int filesRead = 0;
  for (const char* folder : {"src", "tools"}) {
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(VELDRA_SOURCE_DIR) / folder)) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      ++filesRead;
      const std::string text = ReadAll(entry.path());
      const std::string name = fs::relative(entry.path(), VELDRA_SOURCE_DIR).string();
      if (const int lines = CountLines(text); lines > kMaxFileLines)
        report += name + ": " + std::to_string(lines) + " lines\n";
      for (const TLongFunction& f : LongFunctions(text, kMaxFunctionLines))
        report += name + ":" + std::to_string(f.Line) + ": a function of " + std::to_string(f.Lines) + " lines\n";
    }
  }
  // A wrong path would read nothing and pass.
  EXPECT_GT(filesRead, 100);
  EXPECT_TRUE(report.empty()) << "Over " << kMaxFileLines << " lines a file or " << kMaxFunctionLines
                              << " a function:\n"
                              << report;
}

// The scanner itself: what counts as a function body and where it starts.
TEST(SourceSizes, ScannerFindsFunctionBodies) {
  struct TCase {
    const char* What;
    std::string Text;
    std::vector<int> LongAt;  // first lines of bodies over 3 lines
  };
  const std::string body = "{\n  a();\n  b();\n  c();\n}\n";  // 5 lines
  const TCase cases[] = {
      {"a free function", "void F(int x)\n" + body, {2}},
      {"a short one", "int G() { return 1; }\n", {}},
      {"a const member with a trailing return", "auto T::F() const -> int\n" + body, {2}},
      {"a class is not a function, its member is", "class T {\n void F() " + body + "};\n", {2}},
      {"a namespace is not a function", "namespace n {\nint x;\nint y;\nint z;\n}\n", {}},
      {"an if inside counts with its function", "void F() {\n if (x) {\n a();\n }\n}\n", {1}},
      {"a lambda counts with its function", "void F() {\n auto l = [](int) {\n a();\n };\n}\n", {1}},
      {"braces in comments and strings do not count", "void F() { // {\n const char* s = \"}\";\n}\n", {}},
      {"a raw string does not end the function", "void F() {\n auto s = R\"x(})x\";\n a();\n b();\n}\n", {1}},
      {"a lambda without parameters is no function head", "int x = [] { return 1; }();\n", {}},
  };
  for (const TCase& c : cases) {
    std::vector<int> got;
    for (const TLongFunction& f : LongFunctions(c.Text, 3)) got.push_back(f.Line);
    EXPECT_EQ(got, c.LongAt) << c.What;
  }
}

}  // namespace
}  // namespace veldra::style
