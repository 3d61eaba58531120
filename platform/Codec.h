// The one conversion between the system's GBK bytes and the text a widget shows.
#pragma once

#include <QString>

#include <string>

// Bytes that are not valid GBK come out as U+FFFD, one per bad byte (or per unmapped pair).
QString ToQString(const std::string& text);
// Characters GBK cannot hold become "?", as the system's conversion does.
std::string FromQString(const QString& text);
