/*
 * Creates parent folders and writes bytes, or reads a whole file, returning empty bytes when it
 * cannot be opened.
 */
#pragma once
// Small file helpers for the settings tests.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

inline void WriteFile(const QString &fileName, const QByteArray &bytes) {
  QDir().mkpath(QFileInfo(fileName).absolutePath());
  QFile file(fileName);
  // A fatal gtest assertion here returns from WriteFile only; the calling test continues, but it
  // is marked failed.
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

inline QByteArray ReadFile(const QString &fileName) {
  QFile file(fileName);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
