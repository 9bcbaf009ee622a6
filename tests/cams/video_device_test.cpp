// The video device the broadcast starts on: the user's choice found again by
// its description, and with nothing chosen the only camera.
#include "cams/UVideoDevice.h"

#include <gtest/gtest.h>

namespace {

TEST(VideoDeviceTest, NothingChosenTakesTheOnlyCamera) {
  const TVideoDeviceChoice none;
  struct Case {
    QStringList devices;
    int expected;
  };
  const Case cases[] = {
      {{}, -1},
      {{"Test Pattern"}, 0},                // no camera: the pattern is the only device
      {{"Desk Camera"}, 0},                 // one camera
      {{"Desk Camera", "Test Pattern"}, 0}, // one camera beside the pattern
      {{"Test Pattern", "Desk Camera"}, 1},
      {{"Desk Camera", "USB Camera"}, -1}, // two cameras: the user chooses
      {{"Desk Camera", "USB Camera", "Test Pattern"}, -1},
  };
  for (const Case &c : cases)
    EXPECT_EQ(FindVideoDevice(none, c.devices), c.expected) << c.devices.join(',').toStdString();
}

TEST(VideoDeviceTest, AChoiceIsFoundByItsDescriptionAndNeverReplaced) {
  const TVideoDeviceChoice desk{0, "Desk Camera"};
  EXPECT_EQ(FindVideoDevice(desk, {"USB Camera", "Desk Camera", "Test Pattern"}), 1);
  // Gone: not the one camera left in its place.
  EXPECT_EQ(FindVideoDevice(desk, {"USB Camera"}), -1);
  // A file without a description: its position, when the list has it.
  EXPECT_EQ(FindVideoDevice({1, {}}, {"A", "B"}), 1);
  EXPECT_EQ(FindVideoDevice({2, {}}, {"A"}), -1);
}

} // namespace
