// The fourteen piece images: the asset bitmaps, their transparent colour, the role table and
// the drawing they were made from.

#include "FigurenBilder.h"

#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

namespace {

using namespace FigurenBilder;

// A white piece's inside is one step off pure white in blue, so the mask, which treats only
// 0xFFFFFF as transparent, keeps it opaque.
const QColor WeissInnen(255, 255, 254);
const QColor SchwarzInnen(44, 44, 48);

// Counts pixels equal to farbe exactly; the bool comparison adds 0 or 1.
int zaehle(const QImage& img, const QColor& farbe)
{
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      n += img.pixelColor(x, y) == farbe;
  return n;
}

// Share of pixels on which two images agree about being transparent (pure white).
double gleicheMaske(const QImage& a, const QImage& b, bool spiegeln = false)
{
  int gleich = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      // When mirroring, column x of a is compared with the opposite column of b; for width 64, x 0
      // meets 63.
      const int bx = spiegeln ? b.width() - 1 - x : x;
      // The mask drops the alpha byte, so only the RGB value decides transparency.
      const bool ta = (a.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF;
      const bool tb = (b.pixel(bx, y) & 0xFFFFFF) == 0xFFFFFF;
      gleich += ta == tb;
    }
  // The share is over a's pixels, so b must be at least as large as a.
  return double(gleich) / (a.width() * a.height());
}

TEST(FigurenBilder, RoleTableSelectsTheImageNumbers)
{
  // Letters B, D, K, L, S, T map to white ids 137 to 143 and black ids 130 to 136. The knight's
  // second forms, 142 and 135, sit between S and T.
  struct Fall {
    char buchstabe;
    int weiss, schwarz;
  } faelle[] = {{'B', 137, 130}, {'D', 138, 131}, {'K', 139, 132}, {'L', 140, 133}, {'S', 141, 134}, {'T', 143, 136}};
  for (const Fall& f : faelle) {
    EXPECT_EQ(BildId(f.buchstabe, 'W'), f.weiss) << f.buchstabe;
    EXPECT_EQ(BildId(f.buchstabe, 'S'), f.schwarz) << f.buchstabe;
    // Only the knight has a second form.
    EXPECT_EQ(BildId(f.buchstabe, 'W', true), f.buchstabe == 'S' ? 142 : f.weiss);
    EXPECT_EQ(BildId(f.buchstabe, 'S', true), f.buchstabe == 'S' ? 135 : f.schwarz);
  }
  // An unknown letter, an unknown colour or a blank gives 0.
  EXPECT_EQ(BildId('X', 'W'), 0);
  EXPECT_EQ(BildId('K', 'X'), 0);
  EXPECT_EQ(BildId(' ', 'W'), 0);
}

TEST(FigurenBilder, AssetBitmapsUseWhiteAsTheTransparentColour)
{
  for (int id = ErsteId; id <= LetzteId; ++id) {
    SCOPED_TRACE(id);
    const QImage bmp = Bitmap(id);
    ASSERT_FALSE(bmp.isNull());
    EXPECT_EQ(bmp.size(), QSize(64, 64));
    for (QPoint ecke : {QPoint(0, 0), QPoint(63, 0), QPoint(0, 63), QPoint(63, 63)})
      EXPECT_EQ(bmp.pixelColor(ecke), QColor(Qt::white));
    // Ids from 137 upward are the white pieces in the role table.
    const bool weiss = id >= 137;
    // The inside is drawn in the piece's own colour; a white piece's inside stays opaque.
    EXPECT_GT(zaehle(bmp, weiss ? WeissInnen : SchwarzInnen), 200);
    const int transparent = zaehle(bmp, Qt::white);
    // The transparent share lies between a third and five sixths of 4096, so between 1365 and 3413
    // pixels.
    EXPECT_GT(transparent, 64 * 64 / 3);
    EXPECT_LT(transparent, 64 * 64 * 5 / 6);

    const QImage t = TransparentesBitmap(id);
    EXPECT_EQ(qAlpha(t.pixel(0, 0)), 0);
    int opak = 0;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x)
        opak += qAlpha(t.pixel(x, y)) == 255;
    // Every non-white pixel becomes fully opaque, so the opaque count is 4096 minus the white
    // count.
    EXPECT_EQ(opak, 64 * 64 - transparent);
  }
  EXPECT_TRUE(Bitmap(129).isNull());
  EXPECT_TRUE(Bitmap(144).isNull());
}

TEST(FigurenBilder, StoredBitmapsMatchTheDrawingAndKnightsFaceBothWays)
{
  for (int id = ErsteId; id <= LetzteId; ++id)
    EXPECT_GT(gleicheMaske(Bitmap(id), ErzeugeBitmap(id)), 0.99) << id << ": run mkpieces again";
  // Each knight pair must match closely when mirrored but differ when not, so the second form
  // faces the other way.
  for (auto [erste, zweite] : {std::pair{141, 142}, std::pair{134, 135}}) {
    EXPECT_GT(gleicheMaske(Bitmap(erste), Bitmap(zweite), true), 0.97);
    EXPECT_LT(gleicheMaske(Bitmap(erste), Bitmap(zweite), false), 0.95);
  }
}

TEST(FigurenBilder, RenderedPiecesAreTransparentAroundAndOpaqueInside)
{
  // The sizes include odd ones and sizes below and above the 64 pixel assets.
  for (int groesse : {17, 27, 64, 83, 133}) {
    for (int id = ErsteId; id <= LetzteId; ++id) {
      const QImage img = Pixmap(id, groesse).toImage();
      ASSERT_EQ(img.size(), QSize(groesse, groesse));
      EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);
      EXPECT_EQ(qAlpha(img.pixel(groesse - 1, 0)), 0);
      // The body just above the base.
      const QColor innen = img.pixelColor(groesse / 2, groesse * 70 / 100);
      EXPECT_EQ(innen.alpha(), 255) << id << " at " << groesse;
      // Below 64 only opacity is checked, not the exact inside colour.
      if (groesse >= 64) {
        EXPECT_EQ(innen.rgb(), (id >= 137 ? WeissInnen : SchwarzInnen).rgb()) << id << " at " << groesse;
      }
    }
  }
  // Id 0, the role table's answer for unknown input, and size 0 both give a null pixmap.
  EXPECT_TRUE(Pixmap(0, 64).isNull());
  EXPECT_TRUE(Pixmap(137, 0).isNull());
}

}  // namespace
