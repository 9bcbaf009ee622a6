#pragma once
// The payload cipher: SHA-1 of the key string as a 160-bit Serpent key, an IV
// made by enciphering a zero block, CFB with 8-bit feedback, and either the raw
// bytes (raw mode) or the bytes Base64-encoded twice (text mode).
//
// The same construction with a key bound to this machine protects remembered
// passwords (the stored-secret form).

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

enum class TPayloadMode { Raw = 0, Text = 1 };

// An empty key string means the default key string.
QByteArray EncipherPayload(QByteArrayView plain, QByteArrayView keyString, TPayloadMode mode);
QByteArray DecipherPayload(QByteArrayView enciphered, QByteArrayView keyString, TPayloadMode mode);

// The key string used while a connection has no session key. A setting whose
// default is the network's built-in value, which every peer understands.
QByteArray DefaultKeyString();
void SetDefaultKeyString(QByteArray keyString);
QByteArray BuiltInDefaultKeyString();

// Base64 as the protocol reads it: RFC 4648 alphabet with "=" padding when
// writing; when reading, whole groups of four only (trailing characters are
// ignored), a group whose third character is "=" gives one byte, whose fourth is
// "=" two, otherwise three. Characters outside the alphabet count as zero bits.
QByteArray ProtocolBase64Encode(QByteArrayView bytes);
QByteArray ProtocolBase64Decode(QByteArrayView text);

// Remembered passwords. The machine key string is the content of
// /etc/machine-id, or, where that is missing, a key built from the fallback
// table (three characters of each even entry reversed, characters two and three
// of each odd entry).
QString EncipherStoredSecret(const QString &plain);
QString DecipherStoredSecret(const QString &stored);
QByteArray MachineKeyString();
// Replaces the machine key string (tests, and a setting for an explicit key).
void SetMachineKeyString(QByteArray keyString);
QByteArray FallbackMachineKeyString(const QStringList &table);
QStringList BuiltInFallbackTable();
// Reads the machine key from the given machine-id file, or builds it from the
// table when the file is missing or empty.
QByteArray ReadMachineKeyString(const QString &machineIdFile, const QStringList &table);
