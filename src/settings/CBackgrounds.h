#pragma once
// The display background of "Backgrounds.ini" (section "Settings"): a picture
// behind the lines of the room display and, when wanted, of the conversation
// displays, with its place; and the seasonal background the room's
// "Grinch Mode" shows instead.
//
// A background reaches a display as one CSS background value, handed to the
// page as data. The picture's address is a file URL built from its path, with
// the characters that could end the CSS url() percent-encoded, so a path can
// never add CSS of its own.

#include <QString>

struct TBackgroundSettings {
  QString image; // full path of the picture; empty: none
  bool hLeft = false, hRight = false, hCenter = false;
  bool vTop = false, vCenter = false, vBottom = false;
  bool pm = true; // "Also apply to private message windows"

  // Reads the file when it exists; missing keys keep their values.
  void Load(const QString &fileName);
  // Flags are written "1" and "0". False when the file could not be written.
  [[nodiscard]] bool Save(const QString &fileName) const;
  bool operator==(const TBackgroundSettings &) const = default;
};

// The picture's address for a CSS url('...'): a file URL, with quotes,
// parentheses, backslashes and blanks percent-encoded.
QString CssFileAddress(const QString &path);

// The background of a picture at the settings' place. With the page engine
// "CEF" it sits on the light grey the displays use ("#f3f3f3"); the other
// engine takes the picture alone.
QString PictureBackground(const TBackgroundSettings &settings, bool cef);

// What each display shows: the value for the room display and for every
// conversation display.
struct TBackgroundValues {
  QString room;
  QString conversation;
  bool operator==(const TBackgroundValues &) const = default;
};

// The backgrounds to apply now. seasonalPicture is the seasonal picture's
// path when "Grinch Mode" is up and the picture exists (empty otherwise); it
// counts only with the CEF engine. A picture that does not exist counts as
// none. No picture: "#F4F4F4" with CEF, an empty value (the page's own
// background) with the other engine.
TBackgroundValues BackgroundValues(const TBackgroundSettings &settings, bool cef,
                                   const QString &seasonalPicture);

// The seasonal pictures in the program folder: the displays' and the room
// member list's.
inline constexpr char kSeasonalDisplayPicture[] = "XmasCEFBG.png";
inline constexpr char kSeasonalListPicture[] = "XmasULBG.bmp";
