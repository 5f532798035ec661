#pragma once
// The main layout's own control classes: tag → creator, compared without
// regard to case. The market-control classes the shell knows come first; a
// tag whose area has not registered yet creates nothing.

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace zov::uikit {
class CControlUI;
}

namespace quorvel::mainframe {

class MainControlFactory {
 public:
  using Creator = std::function<zov::uikit::CControlUI*()>;

  // With the tags of the classes that exist now ("CEFControlUI"); the
  // others are registered by their areas.
  MainControlFactory();

  // Registers or replaces the creator of a tag; a null creator removes it.
  void Register(std::string_view tag, Creator creator);
  bool Knows(std::string_view tag) const;
  // Null for a tag nobody registered.
  zov::uikit::CControlUI* Create(std::string_view tag) const;

  // The process-wide table the main window's builder callback uses.
  static MainControlFactory& Instance();

 private:
  std::map<std::string, Creator> creators_;  // lower-case tags
};

// Makes "StockCharts" build a CKLineCharts for every layout (once per process).
void RegisterChartControlClasses();

}  // namespace quorvel::mainframe
