#pragma once
// Shared by the tests that drive a real HTML view: run a script and wait for
// its answer while the event loop keeps running.

#include "platform/htmlview/CHtmlView.h"

#include <QTest>
#include <QVariant>
#include <gtest/gtest.h>

// Generous: the engine is slow to start on a loaded machine.
inline constexpr int kHtmlViewWait = 20000;

inline QVariant Evaluate(THtmlView &view, const QString &script) {
  QVariant value;
  bool done = false;
  view.RunScript(script, [&](const QVariant &v) {
    value = v;
    done = true;
  });
  if (!QTest::qWaitFor([&] { return done; }, kHtmlViewWait))
    ADD_FAILURE() << "no answer to " << script.toStdString();
  return value;
}
