// Text from a scene (file names, keys, entry names, values) as a message may
// show it: control characters, which could end a message's line or drive the
// terminal (escape sequences), written as C escapes instead.
#pragma once

#include <string>

namespace fxhost {

// "\n", "\r" and "\t" for those three, "\xHH" for every other C0 control
// character and DEL; everything else (backslashes and UTF-8 too) as it is,
// so that text escaped twice reads as text escaped once.
std::string printable(const std::string& text);

}  // namespace fxhost
