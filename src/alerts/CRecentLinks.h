#pragma once
// The recent links: every web address the room's text renderer finds in a
// shown post, newest last, at most 60 ("Links.txt" in the program folder, one
// link per line).

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

class TRecentLinks {
public:
  static constexpr int kMaxLinks = 60;

  const QStringList &Links() const { return links_; }
  // Appends the link; beyond 60 entries the oldest go.
  void Add(const QString &link);
  void Remove(int index);
  void Clear() { links_.clear(); }

  // Reads the file of the folder where it exists (the newest 60 lines).
  void Load(const QString &folder);
  bool Save(const QString &folder) const;

private:
  QStringList links_;
};

// The address a link opens outside the program: only http, https and ftp
// addresses, and "www." taken as http. Every other scheme (file:,
// javascript:, the program's own ones) opens nothing.
std::optional<QUrl> LaunchableUrl(const QString &link);
