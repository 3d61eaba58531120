// The system's own words as the client meets them: its message for an error number, which the
// target platform hands over in the ANSI code page, and the language of the dialogs and buttons
// that Qt draws in its place.
#pragma once

#include <memory>
#include <string>

class QLocale;
class QTranslator;

namespace platform {

// The C library's message for the error number in the locale's language, in GBK; a character
// that GBK cannot hold becomes "?", as the target platform's conversion gives it.
std::string SystemErrorMessage(int error);

// Installs Qt's own translation for the locale, for as long as the result lives; null when Qt's
// translation folder has none. Only that folder is searched: the program folder receives pushed
// files, and a pushed translation must not change what the dialogs say.
std::unique_ptr<QTranslator> InstallQtTranslation(const QLocale& locale);

} // namespace platform
