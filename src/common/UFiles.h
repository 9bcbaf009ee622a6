#pragma once
// File look-up without regard to letter case. The program's own names are
// case-insensitive ("Languages" and "languages" are the same folder) while Linux
// file names are not, so every data file is found through FindFileNoCase.

#include <QByteArrayView>
#include <QFileDevice>
#include <QString>

#include <optional>

// The path of folder/relativeName where each component matches an existing
// entry without regard to case (the exact spelling wins when both exist). When
// some component does not exist, the rest is appended as written, so the result
// is also the path to create.
QString FindFileNoCase(const QString &folder, const QString &relativeName);

// The same, but empty when the file or folder does not exist.
QString FindExistingFileNoCase(const QString &folder, const QString &relativeName);

// Writes the whole file under a temporary name in the same folder and renames
// it over the old one only when every byte was written, so a full disk or a
// size limit never leaves a cut-off file (the old one stays as it was). The
// folder is created when missing. Returns false when nothing was replaced.
bool WriteFileAtomically(const QString &fileName, QByteArrayView bytes,
                         std::optional<QFileDevice::Permissions> permissions = std::nullopt);

// The picture drawn at twice the size beside a picture ("dir/name@2x.png"
// beside "dir/name.gif" or "dir/name.png"), for screens at a scale factor of
// 2; empty when there is none.
QString TwiceSizePicture(const QString &fileName);
