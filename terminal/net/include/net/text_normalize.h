#pragma once
// Repair of service texts that arrive mis-encoded. Everything inside the
// terminal is UTF-8; the GBK codec lives in <zov/text_encoding.h>.

#include <string>
#include <string_view>

// True (and the repaired text in `repaired`) when `text` is UTF-8 that was
// once read as GBK and re-encoded as UTF-8.
bool RepairMisdecodedUtf8(std::string_view text, std::string* repaired);

// The text as valid UTF-8: repaired when it was mis-decoded, otherwise with
// its invalid sequences dropped (raw GBK bytes lose their non-ASCII characters).
std::string NormalizeTextToUtf8(std::string_view text);
