#include "SystemTexts.h"

#include "Codec.h"

#include <QString>

#include <cstring>

namespace platform {

std::string SystemErrorMessage(int error) {
    // Qt keeps the C library's character set at UTF-8, which is what it reads as local 8-bit.
    return FromQString(QString::fromLocal8Bit(std::strerror(error)));
}

} // namespace platform
