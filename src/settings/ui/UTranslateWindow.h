#pragma once
// Window texts in the chosen language (the look-up itself is ULanguage).

class QWidget;

// Replaces a window's texts with those of the current language. The window's
// objectName is the window name ("frmPrefs"); keys are "d_" + window name +
// "_" + the kind prefix + the control's objectName:
//   wnd_title            the window title
//   btn_                 push buttons
//   btn_speed_           tool buttons
//   menu_item_           menu actions and sub-menus owned by the window
//   std_lbl_             labels
//   link_lbl_            labels showing a link (rich text with "<a ")
//   btn_lbl_             labels that act as buttons (property "buttonLabel")
//   chk_box_             check boxes and radio buttons
//   grpbox_lbl_          group boxes
//   acc_name_            the name a screen reader reads, where it is not the
//                        caption (a button named by its caption follows it)
// Controls named "btn1" to "btn9" and controls without a name are left alone,
// as are other kinds of control. A key missing from the file leaves the text
// the control has, so translating twice is harmless.
void TranslateWindow(QWidget *window);

// Translates every top-level window that exists.
void TranslateAllWindows();
