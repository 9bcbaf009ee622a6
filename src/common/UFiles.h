#pragma once
// File look-up without regard to letter case. The program's own names are
// case-insensitive ("Languages" and "languages" are the same folder) while Linux
// file names are not, so every data file is found through FindFileNoCase.

#include <QString>

// The path of folder/relativeName where each component matches an existing
// entry without regard to case (the exact spelling wins when both exist). When
// some component does not exist, the rest is appended as written, so the result
// is also the path to create.
QString FindFileNoCase(const QString &folder, const QString &relativeName);

// The same, but empty when the file or folder does not exist.
QString FindExistingFileNoCase(const QString &folder, const QString &relativeName);
