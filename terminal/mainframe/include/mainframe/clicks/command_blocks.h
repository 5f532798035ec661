#pragma once
// The click chain's last two blocks as ordered tables: block 11 holds the
// strategy deletion, the panel switches, the top, market and strategy
// menus, the watchlist and quick-order buttons and the chart toolbar;
// block 12 the multi-period and market-watch buttons, the manual order
// entry, the order and position lists' own commands, the live and
// stock-selection panels, the stock pools and the log export. Commands
// that carry logic are the strategy pages' or the market watch's; the list
// commands, which only select tabs, flip flags and forward, run here.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mainframe/clicks/click_chain.h"
#include "zov/os/url_opener.h"

namespace quorvel::mainframe {

class CMainFrame;

struct CommandBlockOptions {
  // The folder of the program (empty: the running executable's).
  std::string program_dir;
  // Starts the documentation's viewer (empty: xdg-open, detached).
  zov::os::LaunchFunction launcher;
};

// The name equals `live_name`, or begins with "pt." and the rest equals it,
// or equals it with "lt." put in front: one test serves the live control
// and its paper twin.
bool PagePrefixedName(std::string_view clicked, std::string_view live_name);
// The control a list command acts on: "lt." becomes "pt." while the paper
// strategy page is current.
std::string PageControlName(int strategy_page, std::string_view name);
// Where the strategy API documentation may lie, in the order tried.
std::vector<std::filesystem::path> ApiDocumentCandidates(const std::filesystem::path& program_dir);
// The first candidate present, canonical; nothing when none is.
std::optional<std::filesystem::path> FindApiDocument(const std::filesystem::path& program_dir);

// Both history toggles of the order and close lists off, with their
// buttons' captions, as a newly applied strategy's data starts.
void ResetHistoryToggles(CMainFrame& frame);

// Fills the chain's slots 11 and 12.
void InstallCommandBlocks(ClickChain& chain, CMainFrame& frame, CommandBlockOptions options = {});

}  // namespace quorvel::mainframe
