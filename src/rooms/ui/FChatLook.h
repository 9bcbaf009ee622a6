#pragma once
// The room window's display-effect buttons: the text shadow, the tattoo, the
// display's zoom, the seasonal "Grinch Mode" and the smiley picker; and what the room window
// does when the effects or the language change. The buttons sit in the room
// window's tool row; BindRoomLooks ties them to the shared effects.

#include <QWidget>

class QToolButton;
class TDisplayLooks;
class TfrmChat;

class TChatLookBar : public QWidget {
public:
  explicit TChatLookBar(QWidget *parent = nullptr);

  QToolButton *btnShadow = nullptr;
  QToolButton *btnTattoo = nullptr;
  QToolButton *btnZoom = nullptr;
  QToolButton *btnGrinch = nullptr; // up: the seasonal mode is on
  QToolButton *btnSmileys = nullptr;
};

// Binds the room window's buttons and display to the shared effects: the
// Shadow and Tattoo buttons, the zoom (kept in the room's look and applied
// now), the seasonal mode (off when the room starts) with the member list's
// seasonal picture, and the backgrounds applied when the room welcomes the
// user and after the display is cleared.
void BindRoomLooks(TfrmChat &room, TDisplayLooks &looks, const QString &programFolder);
