// The picture upload page's address and what the upload window does with each
// address its page navigates to.

#include "shell/UPictureUpload.h"

#include <gtest/gtest.h>

namespace {

TEST(UploadNavigation, AddressOfTheUploadPage) {
  EXPECT_EQ(PictureUploadAddress(QStringLiteral("127.0.0.1:8080"), QStringLiteral("ab12/cd34")),
            QUrl(QStringLiteral("http://127.0.0.1:8080/users/software_d_pic/ab12/cd34")));
  EXPECT_TRUE(PictureUploadAddress(QString(), QStringLiteral("ab12/cd34")).isEmpty());
  EXPECT_TRUE(PictureUploadAddress(QStringLiteral("w"), QString()).isEmpty());
}

TEST(UploadNavigation, StepsByAddress) {
  const QUrl home(QStringLiteral("http://127.0.0.1:8080/users/software_d_pic/ab12/cd34"));
  const struct {
    const char *address;
    TUploadStep step;
  } cases[] = {
      {"http://127.0.0.1:8080/users/software_d_pic/doneyes", TUploadStep::Done},
      {"http://127.0.0.1:8080/users/software_d_pic/DoneYes.php?x=1", TUploadStep::Done},
      {"http://elsewhere.example/DONEYES", TUploadStep::Done},
      {"http://127.0.0.1:8080/users/software_d_pic/ab12/cd34", TUploadStep::Follow},
      {"HTTP://127.0.0.1:8080/users/help", TUploadStep::Follow},
      // Another port or host is another server: never shown with the page.
      {"http://127.0.0.1:8081/users/software_d_pic/ab12/cd34", TUploadStep::Outside},
      {"https://127.0.0.1:8080/users/", TUploadStep::Outside},
      {"http://127.0.0.1/users/", TUploadStep::Outside},
      {"http://elsewhere.example/steal?c=ab12", TUploadStep::Outside},
      {"file:///etc/passwd", TUploadStep::Nothing},
      {"javascript:alert(1)", TUploadStep::Nothing},
      {"ftp://127.0.0.1:8080/x", TUploadStep::Nothing},
      {"http:///users/", TUploadStep::Nothing},
  };
  for (const auto &c : cases)
    EXPECT_EQ(UploadNavigation(QUrl(QString::fromLatin1(c.address)), home), c.step) << c.address;
  // The usual port written out or left out is the same server.
  EXPECT_EQ(
      UploadNavigation(QUrl(QStringLiteral("http://w:80/a")), QUrl(QStringLiteral("http://w/b"))),
      TUploadStep::Follow);
}

} // namespace
