/*
 * Checks the INI reader and writer against real files in a temporary folder. Section and key
 * lookups ignore case, the first of a repeated section or key wins, and values are trimmed unless
 * quoted. Writes keep the lines they do not touch. Changes reach the disk on UpdateFile or when
 * the object is destroyed, and UpdateFile returns false when the write fails.
 */
#include "common/CIniFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Writes the bytes unchanged as test.ini, so CRLF and LF endings and single high bytes reach the
// parser exactly as given.
QString WriteFile(const QTemporaryDir &dir, const QByteArray &content) {
  const QString path = dir.filePath("test.ini");
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(content);
  return path;
}

QByteArray ReadFile(const QString &path) {
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  return f.readAll();
}

} // namespace

TEST(IniFile, ReadsLikeTheProfileFunctions) {
  QTemporaryDir dir;
  // Worked cases: "  Name =  Alice  " trims to key Name and value Alice, the later "name" line and
  // the whole second "[main]" block are ignored because the first match wins, and "Eq=a=b" splits
  // at the first '='.
  const QString path = WriteFile(dir, "; comment\r\n"
                                      "[Main]\r\n"
                                      "  Name =  Alice  \r\n"
                                      "name=second\r\n"
                                      "Quoted=\"  spaced  \"\r\n"
                                      "Number= 42\r\n"
                                      "Hex=$1F\r\n"
                                      "Bad=12abc\r\n"
                                      "Flag=1\r\n"
                                      "Eight=caf\xE9\x81\r\n"
                                      "Eq=a=b\n"
                                      "[main]\n"
                                      "Other=ignored\n"
                                      "[Second]\n"
                                      "Flag=yes\n");
  TIniFile ini(path);
  const struct {
    const char *section, *key;
    QString value;
  } strings[] = {
      {"MAIN", "NAME", "Alice"},
      {"main", "Quoted", "  spaced  "},
      {"Main", "Eight", QString::fromUtf8("café") + QChar(0x81)},
      {"Main", "Eq", "a=b"},
      {"Main", "Other", "default"},
      {"Missing", "Name", "default"},
      {"Main", "; comment", "default"},
  };
  for (const auto &c : strings)
    EXPECT_EQ(ini.ReadString(c.section, c.key, "default"), c.value) << c.section << "/" << c.key;
  EXPECT_EQ(ini.ReadInteger("Main", "Number", -1), 42);
  // "$1F" reads as hexadecimal, 31, while "12abc" is not a whole number, so the default -1 comes
  // back.
  EXPECT_EQ(ini.ReadInteger("Main", "Hex", -1), 31);
  EXPECT_EQ(ini.ReadInteger("Main", "Bad", -1), -1);
  EXPECT_EQ(ini.ReadInteger("Main", "Missing", 7), 7);
  EXPECT_TRUE(ini.ReadBool("Main", "Flag", false));
  // "yes" is not a number, so both calls return the default they pass.
  EXPECT_TRUE(ini.ReadBool("Second", "Flag", true));
  EXPECT_FALSE(ini.ReadBool("Second", "Flag", false));
  EXPECT_EQ(ini.ReadSections(), QStringList({"Main", "Second"}));
  EXPECT_EQ(ini.ReadSection("MAIN"),
            QStringList({"Name", "Quoted", "Number", "Hex", "Bad", "Flag", "Eight", "Eq"}));
}

TEST(IniFile, WritesKeepTheRestOfTheFile) {
  QTemporaryDir dir;
  // The blank line after x=1 separates the sections, and a new key in A is inserted before it
  // rather than after it.
  const QString path = WriteFile(dir, "; keep me\r\n[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n");
  {
    TIniFile ini(path);
    ini.WriteString("a", "X", "10");  // existing key keeps its spelling
    ini.WriteString("A", "z", "new"); // new key goes before the blank line
    ini.WriteBool("C", "flag", true); // new section at the end
    ini.WriteInteger("B", "n", -3);
    // Section B, written to on the line before, is erased through a differently cased name
    // together with its lines, so the output holds only A and the new C.
    ini.EraseSection("b");
    EXPECT_TRUE(ini.UpdateFile());
  }
  EXPECT_EQ(ReadFile(path), "; keep me\r\n[A]\r\nx=10\r\nz=new\r\n\r\n[C]\r\nflag=1\r\n");
  {
    TIniFile ini(path);
    ini.DeleteKey("A", "x");
    // Clear drops the comment line too, so the file ends up holding only the section written
    // afterwards, with one byte per character.
    ini.Clear();
    ini.WriteString("Only", "k", QString::fromUtf8("é") + QChar(0x9D));
  } // written when the object goes
  EXPECT_EQ(ReadFile(path), "[Only]\r\nk=\xE9\x9D\r\n");
}

TEST(IniFile, AWriteThatCannotHappenIsReportedNotFaked) {
  QTemporaryDir dir;
  // blocker is a plain file used as a folder name, so the ini file cannot be created beneath it.
  const QString blocker = WriteFile(dir, "not a folder");
  TIniFile ini(blocker + "/inside.ini");
  ini.WriteString("A", "x", "1");
  EXPECT_FALSE(ini.UpdateFile());
  EXPECT_EQ(ReadFile(blocker), "not a folder");
}
