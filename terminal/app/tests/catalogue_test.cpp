// The English catalogue covers every Chinese text the layouts show and every
// literal the code hands the translation helpers: a text added without its
// entry fails here rather than showing Chinese in the English terminal.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace quorvel::app {
namespace {

namespace fs = std::filesystem;

const fs::path kRoot = QUORVEL_SOURCE_ROOT;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::map<std::string, std::string> ReadCatalogue(const std::string& code) {
  const auto json = nlohmann::json::parse(ReadFile(kRoot / "terminal/skin/lang" / (code + ".json")));
  std::map<std::string, std::string> entries;
  for (auto it = json.begin(); it != json.end(); ++it) entries[it.key()] = it.value().get<std::string>();
  return entries;
}

// CJK ideographs, as UTF-8 (U+4E00..U+9FFF lead with E4..E9).
bool HasHan(const std::string& text) {
  for (unsigned char ch : text)
    if (ch >= 0xE4 && ch <= 0xE9) return true;
  return false;
}

std::string DecodeXml(std::string text) {
  static const std::pair<const char*, const char*> kEntities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&#10;", "\n"}, {"&amp;", "&"}};
  for (const auto& [entity, plain] : kEntities) {
    for (size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1))
      text.replace(at, std::string_view(entity).size(), plain);
  }
  return text;
}

std::string DecodeCpp(const std::string& text) {
  std::string plain;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      plain += text[i];
      continue;
    }
    const char next = text[++i];
    plain += next == 'n' ? '\n' : next == 't' ? '\t' : next;
  }
  return plain;
}

// Texts that stay as written in every language, and why.
const std::set<std::string> kKeptAsWritten = {
    "简体中文",  // each language is offered under its own name
    "繁體中文",
};

// Layouts not shown to traders.
const std::set<std::string> kUnshownLayouts = {
    "kit_showcase.xml",  // the window kit's showcase for developers, written in both languages
};

struct Missing {
  std::string where;
  std::string text;
};

std::string Report(const std::vector<Missing>& missing) {
  std::string report;
  for (const Missing& m : missing) report += "\n  " + m.where + ": \"" + m.text + "\"";
  return report;
}

// A Chinese text or tip of a layout: the key its translation goes by ("lang"
// and "langtip" name one), and whether the Chinese catalogue must know the
// text itself (a plain text is translated only when it is a source text).
struct LayoutText {
  std::string key;
  bool keyed;
};

std::vector<LayoutText> LayoutTexts(const std::string& xml) {
  static const std::regex kTag(R"(<[A-Za-z][^>]*>)");
  static const std::regex kAttribute(R"(([A-Za-z.]+)=\"([^\"]*)\")");
  std::vector<LayoutText> texts;
  for (std::sregex_iterator tag(xml.begin(), xml.end(), kTag), end; tag != end; ++tag) {
    std::map<std::string, std::string> attributes;
    const std::string body = tag->str();
    for (std::sregex_iterator a(body.begin(), body.end(), kAttribute); a != end; ++a)
      attributes[(*a)[1]] = DecodeXml((*a)[2]);
    for (const auto& [shown, named] :
         {std::pair{"text", "lang"}, std::pair{"tooltip", "langtip"}, std::pair{"prompttext", ""}}) {
      const auto it = attributes.find(shown);
      if (it == attributes.end() || !HasHan(it->second)) continue;
      const auto key = attributes.find(named);
      if (key != attributes.end() && !key->second.empty()) {
        texts.push_back({key->second, true});
      } else {
        texts.push_back({it->second, false});
      }
    }
  }
  return texts;
}

// The literals passed to Tr, TrFormat, TrReason and SetI18nText, adjacent
// literals joined as the compiler joins them.
std::vector<std::string> TranslatedLiterals(const std::string& code) {
  static const std::regex kCall(R"(\b(?:Tr|TrFormat|TrReason)\(\s*|\bSetI18nText\([^;,()]*,\s*)");
  static const std::regex kLiteral(R"(^\s*\"((?:[^\"\\\n]|\\.)*)\")");
  std::vector<std::string> literals;
  for (std::sregex_iterator call(code.begin(), code.end(), kCall), end; call != end; ++call) {
    std::string joined;
    bool any = false;
    auto at = code.cbegin() + call->position() + call->length();
    std::smatch literal;
    while (std::regex_search(at, code.cend(), literal, kLiteral)) {
      joined += DecodeCpp(literal[1]);
      any = true;
      at = literal[0].second;
    }
    if (any) literals.push_back(joined);
  }
  return literals;
}

TEST(CatalogueTest, EveryChineseTextOfTheLayoutsHasItsEnglishEntry) {
  const auto chinese = ReadCatalogue("zh-CN");
  const auto english = ReadCatalogue("en-US");
  std::vector<Missing> missing;
  int texts = 0;
  for (const auto& entry : fs::recursive_directory_iterator(kRoot / "terminal/skin")) {
    if (entry.path().extension() != ".xml" || kUnshownLayouts.count(entry.path().filename().string()))
      continue;
    const std::string where = fs::relative(entry.path(), kRoot / "terminal/skin").string();
    for (const LayoutText& text : LayoutTexts(ReadFile(entry.path()))) {
      if (kKeptAsWritten.count(text.key)) continue;
      ++texts;
      if (!english.count(text.key)) missing.push_back({where + " (no English)", text.key});
      if (!text.keyed && !chinese.count(text.key))
        missing.push_back({where + " (not a source text)", text.key});
    }
  }
  EXPECT_GT(texts, 300);
  EXPECT_TRUE(missing.empty()) << missing.size() << " layout texts miss their entries:" << Report(missing);
}

TEST(CatalogueTest, EveryLiteralTheCodeTranslatesHasItsEnglishEntry) {
  const auto english = ReadCatalogue("en-US");
  std::vector<Missing> missing;
  int literals = 0;
  for (const auto& entry : fs::recursive_directory_iterator(kRoot / "terminal")) {
    const std::string path = entry.path().string();
    const auto extension = entry.path().extension();
    if ((extension != ".cpp" && extension != ".h") || path.find("/tests/") != std::string::npos) continue;
    for (const std::string& literal : TranslatedLiterals(ReadFile(entry.path()))) {
      if (!HasHan(literal)) continue;
      ++literals;
      if (!english.count(literal)) missing.push_back({fs::relative(entry.path(), kRoot).string(), literal});
    }
  }
  EXPECT_GT(literals, 100);
  EXPECT_TRUE(missing.empty()) << missing.size()
                               << " translated literals have no English entry:" << Report(missing);
}

// Each check finds what it is there to find.
TEST(CatalogueTest, ReadsTextsAndLiteralsAsTheyAreShown) {
  const auto layout = LayoutTexts(
      R"(<Label text="盈亏 P&amp;L"/><Label text="一" lang="周一"/><Button tooltip="关闭"/><Edit prompttext="输入"/>)"
      R"(<Label text="OK"/>)");
  ASSERT_EQ(layout.size(), 4u);
  EXPECT_EQ(layout[0].key, "盈亏 P&L");
  EXPECT_FALSE(layout[0].keyed);
  EXPECT_EQ(layout[1].key, "周一");
  EXPECT_TRUE(layout[1].keyed);
  EXPECT_EQ(layout[2].key, "关闭");
  EXPECT_EQ(layout[3].key, "输入");
  const auto literals = TranslatedLiterals(
      "Tr(\"保存\"); TrFormat(\"第一行\\n\"\n    \"第二行 {}\", n); SetI18nText(label, \"就绪\"); Tr(name);");
  EXPECT_EQ(literals, (std::vector<std::string>{"保存", "第一行\n第二行 {}", "就绪"}));
}

}  // namespace
}  // namespace quorvel::app
