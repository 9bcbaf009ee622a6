#pragma once
// A conversation window's part in the shared display effects: its Shadow
// and Tattoo buttons follow and drive the shared state, its colour menu
// opens the colour and name effect windows, and its display takes the
// background once the window is made.

#include <functional>

class TDisplayLooks;
class TfrmPM;

void BindConversationLooks(TfrmPM &window, TDisplayLooks &looks,
                           std::function<void(TfrmPM &window)> editColourEffects);
