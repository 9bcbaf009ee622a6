#pragma once
// A hot key for tests: registration succeeds unless the test says the key is
// taken; Press delivers the key as the desktop would.

#include "platform/CHotKey.h"

class TFakeHotKey : public THotKey {
public:
  bool Register() override {
    registered_ = available;
    return registered_;
  }
  void Unregister() override { registered_ = false; }
  bool Registered() const override { return registered_; }
  void Press() {
    if (registered_ && OnPressed)
      OnPressed();
  }

  bool available = true;

private:
  bool registered_ = false;
};
