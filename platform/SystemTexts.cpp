#include "SystemTexts.h"

#include "Codec.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstring>

namespace platform {

std::string SystemErrorMessage(int error) {
    // Qt keeps the C library's character set at UTF-8, which is what it reads as local 8-bit.
    return FromQString(QString::fromLocal8Bit(std::strerror(error)));
}

std::unique_ptr<QTranslator> InstallQtTranslation(const QLocale& locale) {
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator.get()))
        return nullptr;
    return translator;
}

} // namespace platform
