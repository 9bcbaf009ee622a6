#pragma once
// The picture upload page of the network's web server: its address for the
// signed-in user, and what the upload window does with each address the page
// navigates to. The address carries the user's web credential, so the page
// is only ever shown inside the program, and only pages of the same web
// server are followed.

#include <QString>
#include <QUrl>

// "http://" + web server + "/users/software_d_pic/" + credential; empty when
// the web server or the credential is missing.
QUrl PictureUploadAddress(const QString &webServer, const QString &credential);

enum class TUploadStep {
  Done,    // the page reports the picture stored: tell the network, close
  Follow,  // a page of the same web server: shown in the window
  Outside, // a web page elsewhere: opened outside the program, never inside
  Nothing, // any other address: ignored
};

// What to do when the page at home navigates to address. An address that
// contains "doneyes" (any letter case) ends the upload.
TUploadStep UploadNavigation(const QUrl &address, const QUrl &home);
