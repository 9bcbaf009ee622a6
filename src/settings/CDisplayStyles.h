#pragma once
// The display styles of "AdvDisplay.ini": thirteen named fonts (face, size,
// colour, bold, italic, underline) that rooms and conversations read at the
// moment they draw a line, so a change shows in the next line drawn. Also the
// opening markup of a style (StyleTag) that senders put in front of names.
//
// The file also holds the two templates of enter and leave lines
// ("MovementMsgs": "Enters", "Leaves"), where "<username>" stands for the
// member. The display-styles window edits the store live and writes the file
// when it closes; this store reads it and hands out the live values.

#include <QColor>
#include <QList>
#include <QString>

#include <array>
#include <optional>
#include <utility>

struct TDisplayStyle {
  QString face;
  int size = 10; // points
  QColor colour;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool operator==(const TDisplayStyle &) const = default;
};

// The styles in the order of the file and the customisation window.
enum class TDisplayStyleId {
  DefaultFont,
  YourUsername,
  OtherUsername,
  UsernameEntering,
  UsernameLeaving,
  Movement,
  SystemMessage,
  ListYourUsername,
  ListOtherUsername,
  ListContactUsername,
  ListRoomCreatorUsername,
  ListGamingUsername,
  ListAdminUsername,
};
inline constexpr int kDisplayStyleCount = 13;

class TDisplayStyles {
public:
  TDisplayStyles(); // every style at its default

  const TDisplayStyle &Style(TDisplayStyleId id) const { return styles_[size_t(id)]; }
  void SetStyle(TDisplayStyleId id, const TDisplayStyle &style) { styles_[size_t(id)] = style; }
  // The section of a style in "AdvDisplay.ini" ("dispYourUsername", ...).
  static QString SectionName(TDisplayStyleId id);
  static TDisplayStyle DefaultStyle(TDisplayStyleId id);

  const QString &EntersTemplate() const { return enters_; }
  const QString &LeavesTemplate() const { return leaves_; }
  void SetEntersTemplate(const QString &text) { enters_ = text; }
  void SetLeavesTemplate(const QString &text) { leaves_ = text; }
  static QString DefaultEntersTemplate();
  static QString DefaultLeavesTemplate();

  // Every style but "Gaming Username", and both templates, back to their
  // defaults.
  void ResetToDefaults();

  // Reads the file when it exists; each key missing keeps the current value,
  // an unreadable size gives 10. A flag that is neither "True", "False" nor a
  // number stops the reading there: the styles not yet read and the templates
  // keep their values.
  void Load(const QString &fileName);
  [[nodiscard]] bool Save(const QString &fileName) const;

  // "<font face=\"" face "\" size=\"" size "\">" (with colour "\"><#RRGGBB>"),
  // then "<b>", "<i>", "<u>" for the styles set. The face is the user's own
  // choice; a double quote in it is dropped so the tag stays whole.
  QString StyleTag(TDisplayStyleId id, bool withColour) const;

  // The enter line (entering) or leave line of a member: the template, with
  // the "Enters / Leaves " style in front unless it starts with "<username>";
  // every "<username>" (any letter case) becomes the name, HTML-escaped, in
  // the entering or leaving style inside the link opened by link, after
  // which the "Enters / Leaves " style resumes.
  QString MovementLine(bool entering, const QString &link, const QString &name) const;

  // The same line cut where the name goes: text pieces are markup (the
  // template's text with the "Enters / Leaves " style in front), a name piece
  // is the opening markup of the entering or leaving style, after which the
  // caller puts the name inside its link and closes the style. A display
  // renders each piece with its markup renderer and keeps the link as HTML.
  struct TMovementPiece {
    QString markup;
    bool name = false;
  };
  QList<TMovementPiece> MovementPieces(bool entering) const;

private:
  std::array<TDisplayStyle, kDisplayStyleCount> styles_;
  QString enters_ = DefaultEntersTemplate();
  QString leaves_ = DefaultLeavesTemplate();
};

// The styles the program's windows share, read at start from the program folder.
TDisplayStyles &SharedDisplayStyles();
