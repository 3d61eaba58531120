// The system's own words as the client meets them: its message for an error number, which the
// target platform hands over in the ANSI code page.
#pragma once

#include <string>

namespace platform {

// The C library's message for the error number in the locale's language, in GBK; a character
// that GBK cannot hold becomes "?", as the target platform's conversion gives it.
std::string SystemErrorMessage(int error);

} // namespace platform
