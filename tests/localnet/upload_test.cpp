// kivora-localnet's picture upload page: a signed-in account's credential
// gets the form; a posted PNG becomes its display picture, kept across a
// restart and announced once the contact connection says it changed; what
// is not a PNG, too large, or sent without a signed-in credential is refused
// and changes nothing.

#include "RawClient.h"
#include "support/TestPictures.h"

#include <gtest/gtest.h>

namespace {

QByteArray Form(const QByteArray &field, const QByteArray &content) {
  return "--XyZ\r\nContent-Disposition: form-data; name=\"" + field +
         "\"; filename=\"me.png\"\r\nContent-Type: image/png\r\n\r\n" + content + "\r\n--XyZ--\r\n";
}

QByteArray Post(TLocalNetFixture &f, const QByteArray &path, const QByteArray &body) {
  return f.Raw("POST " + path +
               " HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/form-data; boundary=XyZ\r\n"
               "Content-Length: " +
               QByteArray::number(body.size()) + "\r\n\r\n" + body);
}

class UploadTest : public ::testing::Test {
protected:
  // Written out from the credential's rule, not with the client's code.
  static QByteArray PagePath(const QByteArray &name, const QByteArray &password) {
    return "/users/software_d_pic/" + TLocalNetFixture::Sha1Hex(name) + '/' +
           TLocalNetFixture::Sha1Hex(name + password);
  }
  QByteArray Picture(const QByteArray &name) {
    return ReplyBody(f.Get("/view-pic?username=" + name));
  }

  TLocalNetFixture f;
};

TEST_F(UploadTest, APngBecomesTheAccountsPictureAndIsAnnounced) {
  ASSERT_TRUE(f.started);
  auto bob = f.Contact(QStringLiteral("bob"), QStringLiteral("bob-pw"));
  ASSERT_TRUE(bob);
  const QByteArray page = f.Get(PagePath("bob", "bob-pw"));
  ASSERT_TRUE(page.startsWith("HTTP/1.1 200")) << page.toStdString();
  EXPECT_TRUE(page.contains("enctype=\"multipart/form-data\""));
  EXPECT_TRUE(page.contains("type=\"file\" name=\"picture\""));

  const QByteArray png = PngBytes(40, 30);
  const QByteArray reply = Post(f, PagePath("bob", "bob-pw"), Form("picture", png));
  EXPECT_TRUE(reply.startsWith("HTTP/1.1 303")) << reply.toStdString();
  EXPECT_TRUE(reply.contains("\r\nLocation: /users/software_d_pic/doneyes\r\n"));
  EXPECT_TRUE(f.Get("/users/software_d_pic/doneyes").startsWith("HTTP/1.1 200"));
  EXPECT_EQ(Picture("bob"), png);

  // PictureChanged (0x84) is answered with the own picture (0x86): its
  // address and kind.
  bob->Send(0x84, {});
  const auto own = bob->WaitFor(0x86);
  ASSERT_TRUE(own);
  ASSERT_EQ(own->fields.size(), 2);
  EXPECT_TRUE(own->fields[0].contains(QLatin1String("/display-pics/bob?v=")))
      << own->fields[0].toStdString();
  EXPECT_EQ(own->fields[1], ".png");

  // A second picture replaces the first, and both survive a restart.
  const QByteArray second = PngBytes(20, 20);
  EXPECT_TRUE(
      Post(f, PagePath("bob", "bob-pw"), Form("picture", second)).startsWith("HTTP/1.1 303"));
  bob.reset();
  f.Restart();
  EXPECT_EQ(Picture("bob"), second);
  EXPECT_EQ(Picture("alice"), "\x89PNG fake picture bytes"); // not touched
}

TEST_F(UploadTest, RefusedUploadsChangeNothing) {
  ASSERT_TRUE(f.started);
  auto bob = f.Contact(QStringLiteral("bob"), QStringLiteral("bob-pw"));
  ASSERT_TRUE(bob);
  const QByteArray bobPage = PagePath("bob", "bob-pw");
  QByteArray oversized = PngBytes(4, 4);
  oversized.append(QByteArray(1024 * 1024, 'x'));
  const struct {
    const char *what;
    QByteArray path;
    QByteArray body;
    const char *status;
  } cases[] = {
      {"a GIF", bobPage, Form("picture", "GIF89a\x01\x00\x01\x00"), "HTTP/1.1 400"},
      {"the PNG signature without a picture", bobPage,
       Form("picture", QByteArray("\x89PNG\r\n\x1a\n", 8) + "not really"), "HTTP/1.1 400"},
      {"a PNG over 1 MB", bobPage, Form("picture", oversized), "HTTP/1.1 400"},
      {"no picture field", bobPage, Form("other", PngBytes(4, 4)), "HTTP/1.1 400"},
      {"not a form", bobPage, PngBytes(4, 4), "HTTP/1.1 400"},
      {"a wrong password", PagePath("bob", "bob-PW"), Form("picture", PngBytes(4, 4)),
       "HTTP/1.1 403"},
      {"an account not signed in", PagePath("carol", "carol-pw"), Form("picture", PngBytes(4, 4)),
       "HTTP/1.1 403"},
      {"no credential", "/users/software_d_pic/", Form("picture", PngBytes(4, 4)), "HTTP/1.1 403"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(Post(f, c.path, c.body).startsWith(c.status));
  }
  // A body announced past the limit is refused before it is read.
  const QByteArray huge = f.Raw("POST " + bobPage +
                                " HTTP/1.1\r\nContent-Type: multipart/form-data; "
                                "boundary=XyZ\r\nContent-Length: 3000000\r\n\r\n");
  EXPECT_TRUE(huge.startsWith("HTTP/1.1 400")) << huge.toStdString();
  // Without a signed-in credential not even a picture-sized body is taken.
  const QByteArray carolBig = f.Raw("POST " + PagePath("carol", "carol-pw") +
                                    " HTTP/1.1\r\nContent-Type: multipart/form-data; "
                                    "boundary=XyZ\r\nContent-Length: 65536\r\n\r\n");
  EXPECT_TRUE(carolBig.startsWith("HTTP/1.1 400")) << carolBig.toStdString();
  EXPECT_TRUE(f.Get(PagePath("carol", "carol-pw")).startsWith("HTTP/1.1 403"));
  // Still no picture: the site's error page.
  EXPECT_TRUE(ReplyBody(f.Get("/view-pic?username=bob")).contains("error has occ"));
  EXPECT_TRUE(ReplyBody(f.Get("/view-pic?username=carol")).contains("error has occ"));
}

} // namespace
