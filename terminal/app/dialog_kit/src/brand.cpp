/*
 * Holds the two fixed brand records and a pointer to the one in use. Until SetCurrentBrand is
 * called the pointer is null and readers get the Quorvel record.
 */
#include "app/dialog_kit/brand.h"

namespace quorvel::app {
namespace {
const BrandRecord* g_brand = nullptr;
}

const BrandRecord& QuorvelBrand() {
  static const BrandRecord brand{
      .program = "quorvel",
      .name = "Quorvel",
      .slogan = "数据驱动模型，量化投资，引领未来！",
      .logo = "qrv-logo.png",
      .version = "0.59.0",
      .log_file = "quorvel.log",
      .main_title = "Quorvel量化交易终端",
      .system_name = "Quorvel量化交易终端",
      .language_manager = true,
      .update_component = true,
  };
  return brand;
}

const BrandRecord& TavrinoBrand() {
  static const BrandRecord brand{
      .program = "tavrino",
      .name = "Tavrino",
      .slogan = "稳健策略，从容交易",
      .logo = "tavrino-logo.png",
      .version = "0.58.0",
      .log_file = "tavrino.log",
      .main_title = "Tavrino量化交易终端",
      .system_name = "Tavrino量化交易终端",
      .language_manager = false,
      .update_component = false,
  };
  return brand;
}

const BrandRecord& CurrentBrand() {
  return g_brand != nullptr ? *g_brand : QuorvelBrand();
}

void SetCurrentBrand(const BrandRecord& brand) {
  // Keeps the address, not a copy, so the record must outlive later CurrentBrand calls; the two
  // static records above do.
  g_brand = &brand;
}

}  // namespace quorvel::app
