#pragma once
// The program folder: the one folder that holds every data file of the program
// (settings, preferences, block lists, languages, skins, pictures).
//
// By default it is "kivora" in the user's data folder ($XDG_DATA_HOME/kivora).
// The command-line option "--data-dir DIR" names another one. On first use the
// folder is created and seeded with the data shipped beside the program: only
// the folders and files the client reads (ShippedDataEntries), never anything
// else that lies in the shipped data (the local network's accounts, credits);
// files the user already has are never overwritten.
//
// Linux file names are case-sensitive while the program's own names are not
// ("Languages" and "languages" are the same folder), so every data file is
// found through FindFileNoCase.

#include "common/UFiles.h"

#include <QString>
#include <QStringList>

// "$XDG_DATA_HOME/kivora" (the generic data location followed by "/kivora").
QString DefaultProgramFolder();

// Folders that may hold the shipped data, best first: "data" beside the
// executable, "../share/kivora" beside it, the source tree's data/ of this
// build, and /usr/share/kivora. Only existing folders are listed.
QStringList InstalledDataFolders();

// Chooses the program folder (the --data-dir value when not empty, otherwise
// DefaultProgramFolder()), creates it, seeds it from the first of
// installedData that exists, and makes it the current program folder.
// Returns false when the folder could not be created; the folder is still
// chosen so that the program runs with built-in defaults.
bool SetupProgramFolder(const QString &dataDirOption,
                        const QStringList &installedData = InstalledDataFolders());

// The entries of the shipped data that the client reads, named as shipped:
// the folders "Alerts", "Config", "IDBackgrounds", "Images", "Languages",
// "Resources", "Skins" and "Smileys", and the shipped setting files
// "AdvDisplay.ini", "Backgrounds.ini", "Links.txt" and "Smilies.ini".
const QStringList &ShippedDataEntries();

// Copies every file and folder of source into target that target does not yet
// have (compared without regard to case). Returns false when a copy failed.
bool SeedFolder(const QString &source, const QString &target);

// Seeds a program folder: SeedFolder for each of ShippedDataEntries() that the
// shipped data holds (in any letter case); nothing else is copied.
bool SeedProgramFolder(const QString &shippedData, const QString &target);

// The current program folder (absolute, without a trailing "/").
QString ProgramFolder();
void SetProgramFolder(const QString &folder);

// FindFileNoCase(ProgramFolder(), relativeName).
QString ProgramFile(const QString &relativeName);
