#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace tally::text {

// Code page 1251 both ways. Every one of the 256 bytes decodes to a distinct
// character, so decoding and encoding again gives back the same bytes.
QString decodeCp1251(QByteArrayView bytes);

// Throws tally::Error naming the first character that code page 1251 cannot
// hold; nothing is ever replaced by "?".
QByteArray encodeCp1251(const QString& text);

// True when every character of the text has a code page 1251 byte.
bool fitsCp1251(const QString& text);

} // namespace tally::text
