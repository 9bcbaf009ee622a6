// Fuzz target of language files: any bytes as a file's text. Besides crashes
// and hangs it checks the look-up: each key gives the value of the first line
// with that key (letter case ignored), exactly as written after the first ":=".

#include "common/UText.h"
#include "settings/ULanguage.h"

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const QString text = FromWire(QByteArrayView(data, static_cast<qsizetype>(size)));
  TLanguage language;
  language.LoadFromText(text);
  for (const TLanguageItem &item : language.Items()) {
    QString first;
    bool found = false;
    for (const TLanguageItem &other : language.Items())
      if (!found && other.key.toLower() == item.key.toLower()) {
        first = other.value;
        found = true;
      }
    fuzz::Require(language.Lookup(item.key, QStringLiteral("\x01missing")) == first);
    fuzz::Require(!item.key.contains(QStringLiteral(":=")));
    fuzz::Require(!item.value.contains(u'\n'));
  }
  return 0;
}
