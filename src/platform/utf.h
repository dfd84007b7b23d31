// UTF-8 / UTF-16 conversions for the registry stand-in. Every function
// rejects ill-formed input (overlong forms, surrogates in UTF-8, lone
// surrogates in UTF-16) instead of replacing it.
#ifndef TR917_PLATFORM_UTF_H
#define TR917_PLATFORM_UTF_H

#include <string>
#include <string_view>

namespace tr917::utf {

bool Utf8ToUtf16(std::string_view in, std::u16string* out);
bool Utf16ToUtf8(std::u16string_view in, std::string* out);

// The text of a .reg file as UTF-8 without a byte-order mark: UTF-16LE with
// its byte-order mark is converted, UTF-8 (with or without a byte-order mark)
// is checked. False for any other encoding and for text that holds a NUL.
bool DecodeRegText(std::string_view bytes, std::string* text);

}  // namespace tr917::utf

#endif
