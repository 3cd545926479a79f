/*
 * Converts registry values between typed forms and raw bytes. Numbers are copied byte for byte in
 * the machine's order, and texts as UTF-16 code units. Decoding picks the reader by the value's
 * type.
 */
#include "winsim/registry_data.h"

#include <cstring>

namespace zentor::winsim {

namespace {

template <typename Number>
RegistryValue numberValue(quint32 type, Number number)
{
    QByteArray bytes(sizeof number, Qt::Uninitialized);
    std::memcpy(bytes.data(), &number, sizeof number);
    return {type, bytes};
}

template <typename Number>
std::optional<RegistryData> readNumber(const QByteArray& bytes)
{
    // A 3-byte DWORD fails here, while a 6-byte one reads only its first 4 bytes.
    if (std::size_t(bytes.size()) < sizeof(Number))
        return std::nullopt;
    Number number;
    std::memcpy(&number, bytes.constData(), sizeof number);
    return number;
}

QString readText(const QByteArray& bytes)
{
    // Integer division drops an odd last byte, so 5 bytes give 2 code units.
    const qsizetype units = bytes.size() / 2;
    QString text(units, Qt::Uninitialized);
    std::memcpy(text.data(), bytes.constData(), std::size_t(units) * 2);
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul >= 0)
        text.truncate(nul);
    return text;
}

} // namespace

RegistryValue registryDword(quint32 number)
{
    return numberValue(RegistryType::Dword, number);
}

RegistryValue registryQword(quint64 number)
{
    return numberValue(RegistryType::Qword, number);
}

RegistryValue registryString(const QString& text)
{
    // The size counts UTF-16 code units, so "abc" gives 6 bytes.
    return {RegistryType::String,
            QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * qsizetype(sizeof(char16_t)))};
}

std::optional<RegistryData> decodeRegistryValue(const RegistryValue& value)
{
    switch (value.type) {
    case RegistryType::String:
        return readText(value.data);
    case RegistryType::Dword:
        return readNumber<quint32>(value.data);
    case RegistryType::Qword:
        return readNumber<quint64>(value.data);
    default:
        return std::nullopt;
    }
}

} // namespace zentor::winsim
