// kivora-wire: makes the chat and contact connections readable when debugging a
// peer. Enciphers or deciphers one payload, or cuts a captured byte stream into
// frames and prints each frame's opcode and fields in hexadecimal.

#include "common/UText.h"
#include "protocol/UFrame.h"

#include <cstdio>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>

namespace {

// Printed after every error message by Fail, so each usage error ends with this text on standard
// error.
constexpr const char *kUsage =
    "usage: kivora-wire encipher|decipher|frames --key K --mode text|raw\n"
    "  encipher, decipher: payload bytes on standard input, result on standard output\n"
    "  frames: a captured byte stream on standard input, one line per frame:\n"
    "          the opcode, then each field, in hexadecimal (\"-\" for an empty field)\n"
    "  --key \"\" means the default key string\n";

// Exits with status 2 for bad usage, while the frames command uses 1 for input it cannot cut into
// frames.
int Fail(const std::string &message) {
  std::cerr << "kivora-wire: " << message << "\n" << kUsage;
  return 2;
}

// Reads standard input to its end through stream buffer iterators, which skip no whitespace, so
// payload bytes arrive as sent.
QByteArray ReadStdin() {
  std::string data((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  return QByteArray(data.data(), static_cast<qsizetype>(data.size()));
}

// Writes the bytes as they are, with no newline added.
void WriteStdout(QByteArrayView bytes) {
  std::fwrite(bytes.data(), 1, static_cast<std::size_t>(bytes.size()), stdout);
}

// The opcode becomes two uppercase hex digits and each field is hex of its ToWire bytes after one
// space, e.g. opcode 10 with one empty field gives "0A -".
QByteArray FieldsLine(std::uint8_t opcode, const QStringList &fields) {
  QByteArray line = QByteArray::number(opcode, 16).rightJustified(2, '0').toUpper();
  for (const QString &field : fields) {
    line += ' ';
    const QByteArray bytes = ToWire(field);
    line += bytes.isEmpty() ? QByteArray("-") : bytes.toHex().toUpper();
  }
  return line + '\n';
}

} // namespace

int main(int argc, char **argv) {
  std::ios::sync_with_stdio(false);
  if (argc < 2)
    return Fail("no command given");
  const std::string command = argv[1];
  std::optional<QByteArray> key;
  std::optional<TPayloadMode> mode;
  // Options are read in pairs, so an option in last place fails before its name is checked; a
  // repeated option keeps its last value.
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc)
      return Fail("option " + arg + " needs a value");
    const std::string value = argv[++i];
    if (arg == "--key")
      key = QByteArray(value.data(), static_cast<qsizetype>(value.size()));
    else if (arg == "--mode" && (value == "text" || value == "raw"))
      mode = value == "text" ? TPayloadMode::Text : TPayloadMode::Raw;
    else if (arg == "--mode")
      return Fail("mode must be text or raw, not " + value);
    else
      return Fail("unknown option " + arg);
  }
  // Both options are needed even for frames, since SplitFields deciphers the fields with them.
  if (!key)
    return Fail("--key is required");
  if (!mode)
    return Fail("--mode is required");

  // Standard input is read before the command is checked, so an unknown command is reported only
  // after the input has been consumed.
  const QByteArray input = ReadStdin();
  if (command == "encipher") {
    WriteStdout(EncipherPayload(input, *key, *mode));
  } else if (command == "decipher") {
    WriteStdout(DecipherPayload(input, *key, *mode));
  } else if (command == "frames") {
    TFrameBuffer buffer;
    buffer.AppendReceived(input);
    std::size_t count = 0;
    // The whole capture goes into the buffer at once; ExtractFrame then gives one complete frame
    // per call until none is left.
    while (const auto frame = buffer.ExtractFrame()) {
      // Byte 8 of a frame is taken as its opcode; the fields are everything after
      // kFrameHeaderSize.
      const auto opcode = static_cast<std::uint8_t>(frame->at(8));
      WriteStdout(FieldsLine(opcode, SplitFields(frame->sliced(kFrameHeaderSize), *key, *mode)));
      ++count;
    }
    // Without a marker the buffer keeps at most the five bytes a marker could
    // start in; more means a frame was begun and never finished.
    if (buffer.Size() > kFrameMarker.size() - 1) {
      // Lines for the frames already found stay on standard output; only the exit status marks the
      // cut-off end.
      std::cerr << "kivora-wire: the input ends inside a frame (" << buffer.Size()
                << " bytes left)\n";
      return 1;
    }
    // Empty input is no error and exits 0; the check for a cut-off frame comes first, so a lone
    // partial frame gets that message instead.
    if (count == 0 && !input.isEmpty()) {
      std::cerr << "kivora-wire: no frame found in the input\n";
      return 1;
    }
  } else {
    return Fail("unknown command " + command);
  }
  return 0;
}
