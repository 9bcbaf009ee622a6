/*
 * Tests for the program-folder functions: path lookup that ignores case, seeding a user folder
 * from shipped data folders, the default location, and which shipped entries seeding leaves out.
 * Each test that changes the current program folder holds a FolderGuard, so the global folder is
 * restored when the test ends. The seeding tests build shipped and user trees in temporary
 * directories with WriteFile. They call SetupProgramFolder with the target and a list of source
 * folders, then read the results back through ProgramFile or through direct paths.
 */
#include "settings/UProgramFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "test_files.h"

namespace {

// The default member initialiser records the current program folder when the guard is declared,
// and the destructor puts it back. This also happens when a fatal assertion returns from the test
// early.
struct FolderGuard {
  QString saved = ProgramFolder();
  ~FolderGuard() { SetProgramFolder(saved); }
};

} // namespace

// The lookup matches each path segment against the disk ignoring case, accepts backslashes as
// separators, and returns the spelling found on disk. From the first segment that does not exist,
// the rest of the path is kept as written. For example, "Languages/Spanish.txt" keeps the found
// "Languages" and appends "Spanish.txt" unchanged.
TEST(ProgramFolder, FindsFilesWithoutRegardToCase) {
  QTemporaryDir dir;
  WriteFile(dir.filePath("Languages/English.txt"), "x");
  WriteFile(dir.filePath("Skins/BlueBrilliant.skn"), "x");
  const QString root = dir.path();
  const struct {
    const char *name;
    QString expected;
  } cases[] = {
      {"languages/english.TXT", root + "/Languages/English.txt"},
      {"LANGUAGES\\English.txt", root + "/Languages/English.txt"},
      {"Skins/bluebrilliant.skn", root + "/Skins/BlueBrilliant.skn"},
      {"languages", root + "/Languages"},
      {"Languages/Spanish.txt", root + "/Languages/Spanish.txt"}, // not there: as written
      {"Missing/Sub/File.txt", root + "/Missing/Sub/File.txt"},
      {"Settings.ini", root + "/Settings.ini"},
  };
  for (const auto &c : cases) {
    // Puts the input name into any failure message, so a failing row of the table can be
    // identified.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FindFileNoCase(root, QString::fromLatin1(c.name)), c.expected);
  }
}

// The user folder already holds "languages/english.txt" in lower case. Seeding must keep that
// file's contents, copy the missing shipped files into the existing folder instead of creating a
// second "Languages", and copy the top-level files. A later run must keep changed files and add
// newly shipped ones.
TEST(ProgramFolder, FirstStartSeedsTheFolderAndKeepsTheUsersFiles) {
  FolderGuard guard;
  QTemporaryDir shipped, user;
  WriteFile(shipped.filePath("Languages/English.txt"), "shipped english");
  WriteFile(shipped.filePath("Languages/Spanish.txt"), "shipped spanish");
  WriteFile(shipped.filePath("Images/Block.png"), "png");
  WriteFile(shipped.filePath("Smilies.ini"), "[Smilies]");
  // The user already has a language folder spelled differently and one file.
  WriteFile(user.filePath("kivora/languages/english.txt"), "my english");

  const QString folder = user.filePath("kivora");
  // A true result also makes the folder the current program folder, which the next line checks.
  ASSERT_TRUE(SetupProgramFolder(folder, {shipped.path()}));
  EXPECT_EQ(ProgramFolder(), folder);
  // ProgramFile resolves "Languages" to the lower-case folder on disk, so this reads the user's
  // own copy rather than the shipped one.
  EXPECT_EQ(ReadFile(ProgramFile("Languages/English.txt")), "my english");
  EXPECT_EQ(ReadFile(ProgramFile("Languages/Spanish.txt")), "shipped spanish");
  EXPECT_FALSE(QDir(folder).exists("Languages")); // no second folder beside "languages"
  EXPECT_EQ(ReadFile(folder + "/Images/Block.png"), "png");
  EXPECT_EQ(ReadFile(folder + "/Smilies.ini"), "[Smilies]");

  // A later start leaves changed files alone and adds newly shipped ones.
  WriteFile(folder + "/Smilies.ini", "mine");
  // This file is added to the shipped tree only after the first setup, so it can reach the user
  // folder only through the second run.
  WriteFile(shipped.filePath("Alerts/Buzz.wav"), "wav");
  ASSERT_TRUE(SetupProgramFolder(folder, {shipped.path()}));
  EXPECT_EQ(ReadFile(folder + "/Smilies.ini"), "mine");
  EXPECT_EQ(ReadFile(folder + "/Alerts/Buzz.wav"), "wav");
}

// The default folder is the platform's generic data location plus "/kivora". The shipped data
// folder of this build appears, in canonical form, among the installed sources. A relative folder
// passed to setup is made absolute against the current directory, and an empty source list still
// succeeds.
TEST(ProgramFolder, DefaultIsTheUsersDataFolder) {
  FolderGuard guard;
  EXPECT_EQ(DefaultProgramFolder(),
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/kivora");
  // The shipped data of this build is among the seeding sources.
  EXPECT_TRUE(InstalledDataFolders().contains(
      QFileInfo(QStringLiteral(KIVORA_SOURCE_DIR "/data")).canonicalFilePath()));
  QTemporaryDir dir;
  // A path relative to the working directory that points inside the temporary directory;
  // ProgramFolder must report it as the absolute path.
  const QString relative = QDir::current().relativeFilePath(dir.filePath("rel"));
  ASSERT_TRUE(SetupProgramFolder(relative, {}));
  EXPECT_EQ(ProgramFolder(), dir.filePath("rel"));
}

// Only some of the shipped top-level entries are copied: the localnet folder, CREDITS and
// notes.txt are left out, while the folders and files that the client reads arrive with their
// contents.
TEST(ProgramFolder, SeedsOnlyWhatTheClientReads) {
  FolderGuard guard;
  QTemporaryDir shipped, user;
  // The shipped data holds the local network's accounts beside the client's files.
  WriteFile(shipped.filePath("localnet/accounts.ini"), "[alice]\nPassword=alice\n");
  WriteFile(shipped.filePath("localnet/pictures/alice.png"), "png");
  WriteFile(shipped.filePath("CREDITS"), "credits");
  WriteFile(shipped.filePath("notes.txt"), "notes");
  WriteFile(shipped.filePath("languages/English.txt"), "english");
  WriteFile(shipped.filePath("Smileys/Smilies.ini"), "[Smilies]");
  WriteFile(shipped.filePath("Images/Status/Busy.png"), "png");
  WriteFile(shipped.filePath("Links.txt"), "links");

  const QString folder = user.filePath("kivora");
  ASSERT_TRUE(SetupProgramFolder(folder, {shipped.path()}));
  QStringList seeded =
      QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
  seeded.sort();
  // QStringList::sort is case-sensitive by default, so upper-case names sort before "languages"
  // and the joined list reads "Images,Links.txt,Smileys,languages".
  EXPECT_EQ(seeded.join(u','), "Images,Links.txt,Smileys,languages");
  EXPECT_EQ(ReadFile(folder + "/Images/Status/Busy.png"), "png");
  EXPECT_EQ(ReadFile(folder + "/languages/English.txt"), "english");
}

// Seeds from the real shipped data folder. It then walks every seeded file, hidden ones included,
// and fails with the file's path if any file contains "Password=".
TEST(ProgramFolder, TheShippedDataSeedsNoPassword) {
  FolderGuard guard;
  QTemporaryDir user;
  const QString folder = user.filePath("kivora");
  ASSERT_TRUE(SetupProgramFolder(folder, {QStringLiteral(KIVORA_SOURCE_DIR "/data")}));
  EXPECT_TRUE(QFileInfo::exists(folder + "/Languages/English.txt"));
  EXPECT_FALSE(QFileInfo::exists(folder + "/localnet"));
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString file = it.next();
    EXPECT_FALSE(ReadFile(file).contains("Password=")) << file.toStdString();
  }
}
