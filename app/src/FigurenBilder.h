#pragma once

#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QRectF>

class QPainter;

// The fourteen piece images. The 64x64 bitmaps in the resources are the asset set
// ("pure white is transparent"); for drawing at board size the same vector shapes that
// produced them are rendered afresh, so pieces stay sharp on large boards.
namespace FigurenBilder {

// Resource numbers of the images: 130..136 Black, 137..143 White.
constexpr int ErsteId = 130;
constexpr int LetzteId = 143;

// The image number for a piece letter ('B','D','K','L','S','T') and colour ('W'/'S');
// zweiteForm selects the knight that faces the other way. 0 for an unknown piece.
int BildId(char buchstabe, char farbe, bool zweiteForm = false);

// Draws the piece's vector shapes into box (a square).
void Zeichne(QPainter& p, int id, const QRectF& box);

// The piece at size x size (logical pixels) on a transparent background, smooth edges, drawn
// for a screen of the given device pixel ratio. Cached per size and ratio.
const QPixmap& Pixmap(int id, int size, qreal dpr = 1.0);

// The 64x64 asset bitmap as stored (24 bit, white background), and with pure white turned
// transparent. Null images when the resource is missing.
QImage Bitmap(int id);
QImage TransparentesBitmap(int id);

// The asset rendering used by the generator: 64x64, 24 bit, hard edges so that no edge pixel
// blends with the white background (that would leave a light seam on dark squares).
QImage ErzeugeBitmap(int id, int size = 64);

// Resource path of an image, e.g. ":/pieces/white-pawn.bmp".
QString RessourcenName(int id);
QString DateiName(int id);

}
