#pragma once
// The build settings that make a brand of the terminal: names, texts,
// images, version, log file and which optional parts it carries. One source
// builds both programs; each program picks its record at start.

#include <string>

namespace quorvel::app {

struct BrandRecord {
  std::string program;           // executable name, "quorvel"
  std::string name;              // brand name shown in brand blocks, "Quorvel"
  std::string slogan;            // brand-block slogan
  std::string logo;              // logo image in the skin, "qrv-logo.png"
  std::string version;           // "0.59.0"
  std::string log_file;          // default log file name in "logs"
  std::string main_title;        // main window title
  std::string system_name;       // "label.system.name" text
  bool language_manager = true;  // loads catalogues, hooks windows, reads key 41
  bool update_component = true;  // false: the null update component
};

const BrandRecord& QuorvelBrand();
const BrandRecord& TavrinoBrand();

// The brand of this process (QuorvelBrand until set). Set once at start-up.
const BrandRecord& CurrentBrand();
void SetCurrentBrand(const BrandRecord& brand);

}  // namespace quorvel::app
