// Draws the application's pictures into a folder: each "NAME.png" and, for the masked ones,
// "NAME_mask.jpg" (black where the picture shows, white where it does not).
// Run by resources/redraw; the output is committed beside this file.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTextStream>

namespace {

// Set once by main before any picture is saved; save joins it to each name with a "/".
QString outDir;

// Every pixel starts fully transparent, so whatever a picture does not paint keeps alpha 0, which
// is what maskOf reads as outside the shape.
QImage canvas(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// The mask follows the picture's shape, grown by two pixels so that JPEG's blur stays
// outside the shape; the picture's own smooth edge does the rest.
QImage maskOf(const QImage& picture) {
    // Unpremultiplied ARGB32 lets qAlpha read each pixel's own alpha. A pixel turns black if any
    // pixel within two steps in x and y (a 5 by 5 window) has alpha above 0. For example, a
    // transparent pixel at x 10 next to a shape pixel at x 12 turns black; one at x 9 stays white.
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    QImage mask(argb.size(), QImage::Format_RGB32);
    const int grow = 2;
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x) {
            int alpha = 0;
            // The alpha == 0 test here, with the break below, ends both loops at the first painted
            // neighbour, so a pixel inside the shape costs one read.
            for (int dy = -grow; dy <= grow && alpha == 0; ++dy)
                for (int dx = -grow; dx <= grow; ++dx) {
                    const int sx = x + dx, sy = y + dy;
                    // Neighbours beyond the image's edge are skipped, so edge pixels look only at
                    // the part of their window that lies inside.
                    if (sx >= 0 && sy >= 0 && sx < argb.width() && sy < argb.height() &&
                        qAlpha(argb.pixel(sx, sy)) > 0) {
                        alpha = 255;
                        break;
                    }
                }
            mask.setPixel(x, y, alpha ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        }
    return mask;
}

void save(const QString& name, const QImage& picture, bool masked) {
    // The PNG is written unpremultiplied; when masked, the mask goes beside it as NAME_mask.jpg at
    // quality 95.
    picture.convertToFormat(QImage::Format_ARGB32).save(outDir + "/" + name + ".png", "PNG");
    if (masked)
        maskOf(picture).save(outDir + "/" + name + "_mask.jpg", "JPG", 95);
}

// The painter is on the heap, so each caller must delete it before returning the image: QPainter
// ends painting in its destructor, and until then the image may not hold every stroke.
QPainter* begin(QImage& image) {
    auto* p = new QPainter(&image);
    p->setRenderHint(QPainter::Antialiasing);
    return p;
}

// A round mark: a filled disc with a soft top light and a white symbol.
QImage disc(int size, QColor top, QColor bottom, const std::function<void(QPainter&)>& symbol) {
    // The ellipse is inset by one pixel on each side so its one-pixel outline stays on the canvas:
    // size 22 gives a 20 by 20 disc. The symbol draws with the same painter after the disc, so the
    // disc's pen and brush still apply unless the symbol changes them.
    QImage image = canvas(size, size);
    QPainter* p = begin(image);
    QLinearGradient fill(0, 0, 0, size);
    fill.setColorAt(0, top);
    fill.setColorAt(1, bottom);
    p->setPen(QPen(bottom.darker(115), 1));
    p->setBrush(fill);
    p->drawEllipse(QRectF(1, 1, size - 2, size - 2));
    symbol(*p);
    delete p;
    return image;
}

QImage okay() {
    // The check's points are in the disc's 22-pixel space: down-right to (9.6, 14.8), then up to
    // (15.8, 7.6).
    return disc(22, QColor(0x3d, 0xc2, 0x5f), QColor(0x24, 0x96, 0x43), [](QPainter& p) {
        QPen pen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        QPainterPath check;
        check.moveTo(6.2, 11.4);
        check.lineTo(9.6, 14.8);
        check.lineTo(15.8, 7.6);
        p.drawPath(check);
    });
}

QImage notOkay() {
    // Only lines are drawn here, so the gradient brush the disc leaves set has no effect.
    return disc(22, QColor(0xef, 0x53, 0x50), QColor(0xc6, 0x28, 0x28), [](QPainter& p) {
        QPen pen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap);
        p.setPen(pen);
        p.drawLine(QPointF(7.3, 7.3), QPointF(14.7, 14.7));
        p.drawLine(QPointF(14.7, 7.3), QPointF(7.3, 14.7));
    });
}

QImage caution() {
    // The gradient spans y 2 to 19, the same rows as the triangle, so its whole range falls on the
    // shape. The mark is a stroke from y 7.8 to 12.6 with a dot at y 16 below it.
    QImage image = canvas(22, 22);
    QPainter* p = begin(image);
    QPainterPath triangle;
    triangle.moveTo(11, 2);
    triangle.lineTo(20.5, 19);
    triangle.lineTo(1.5, 19);
    triangle.closeSubpath();
    QLinearGradient fill(0, 2, 0, 19);
    fill.setColorAt(0, QColor(0xff, 0xc8, 0x3d));
    fill.setColorAt(1, QColor(0xf2, 0x9d, 0x0c));
    p->setPen(QPen(QColor(0xc7, 0x7c, 0x02), 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p->setBrush(fill);
    p->drawPath(triangle);
    p->setPen(QPen(QColor(0x3a, 0x2a, 0x00), 2.2, Qt::SolidLine, Qt::RoundCap));
    p->drawLine(QPointF(11, 7.8), QPointF(11, 12.6));
    p->setPen(Qt::NoPen);
    p->setBrush(QColor(0x3a, 0x2a, 0x00));
    p->drawEllipse(QPointF(11, 16), 1.25, 1.25);
    delete p;
    return image;
}

QImage hline() {
    // The one-pixel line sits on row 2, the middle of five. Its alpha falls from 200 to 120 at 70%
    // of the width (x 140) and to 0 at the right end.
    QImage image = canvas(200, 5);
    QPainter* p = begin(image);
    QLinearGradient fade(0, 0, 200, 0);
    fade.setColorAt(0, QColor(120, 120, 120, 200));
    fade.setColorAt(0.7, QColor(120, 120, 120, 120));
    fade.setColorAt(1, QColor(120, 120, 120, 0));
    p->fillRect(QRectF(0, 2, 200, 1), fade);
    delete p;
    return image;
}

void envelope(QPainter& p, const QRectF& r, QColor paper, QColor line) {
    // The pen width and corner radius scale with the rectangle's width: width 70 gives a pen of
    // about 2.9 and a radius of 5.
    p.setPen(QPen(line, r.width() / 24.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(paper);
    p.drawRoundedRect(r, r.width() / 14.0, r.width() / 14.0);
    QPainterPath flap;
    flap.moveTo(r.left() + r.width() * 0.06, r.top() + r.height() * 0.1);
    flap.lineTo(r.center().x(), r.top() + r.height() * 0.58);
    flap.lineTo(r.right() - r.width() * 0.06, r.top() + r.height() * 0.1);
    // The flap is a V drawn after the body, from 6% in and 10% down to the centre 58% down;
    // clearing the brush keeps it an unfilled line.
    p.setBrush(Qt::NoBrush);
    p.drawPath(flap);
}

QImage appIcon() {
    QImage image = canvas(128, 128);
    QPainter* p = begin(image);
    QLinearGradient fill(0, 8, 0, 120);
    fill.setColorAt(0, QColor(0x4f, 0x8d, 0xf5));
    fill.setColorAt(1, QColor(0x1f, 0x5f, 0xd1));
    p->setPen(Qt::NoPen);
    p->setBrush(fill);
    // An 8-pixel margin on each side leaves a 112-pixel rounded square centred in the 128-pixel
    // canvas.
    p->drawRoundedRect(QRectF(8, 8, 112, 112), 26, 26);
    envelope(*p, QRectF(26, 38, 70, 50), QColor(0xff, 0xff, 0xff), QColor(0x1f, 0x5f, 0xd1));
    // The verdict badge.
    p->setPen(QPen(Qt::white, 4));
    // The badge is drawn after the envelope, whose box ends at (96, 88), so it covers the
    // envelope's lower right corner. The white pen set just before draws its ring.
    p->setBrush(QColor(0x2e, 0xb1, 0x52));
    p->drawEllipse(QPointF(92, 88), 20, 20);
    p->setPen(QPen(Qt::white, 5.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath check;
    check.moveTo(83, 88);
    check.lineTo(90, 95);
    check.lineTo(102, 81);
    p->setBrush(Qt::NoBrush);
    p->drawPath(check);
    delete p;
    return image;
}

QImage gear() {
    // Each tooth runs from 15 to 29 pixels from the centre, so it overlaps the 21-pixel body and
    // stops 3 pixels short of the canvas edge. There are eight of them, 45° apart.
    QImage image = canvas(64, 64);
    QPainter* p = begin(image);
    QPainterPath teeth;
    const QPointF c(32, 32);
    for (int i = 0; i < 8; ++i) {
        QTransform t;
        t.translate(c.x(), c.y());
        t.rotate(i * 45.0);
        QPainterPath tooth;
        tooth.addRoundedRect(QRectF(-6, -29, 12, 14), 3, 3);
        teeth.addPath(t.map(tooth));
    }
    QPainterPath body;
    body.addEllipse(c, 21, 21);
    QPainterPath hole;
    hole.addEllipse(c, 8.5, 8.5);
    // Uniting the teeth with the body gives one outline, so the pen strokes only the outside and
    // the hole's rim, not the seams between the parts.
    QPainterPath shape = teeth.united(body).subtracted(hole);
    QLinearGradient fill(0, 3, 0, 61);
    fill.setColorAt(0, QColor(0x9a, 0xa3, 0xad));
    fill.setColorAt(1, QColor(0x5d, 0x66, 0x70));
    p->setPen(QPen(QColor(0x4a, 0x52, 0x5a), 1.5));
    p->setBrush(fill);
    p->drawPath(shape);
    delete p;
    return image;
}

QImage house() {
    QImage image = canvas(64, 64);
    QPainter* p = begin(image);
    QPainterPath roof;
    roof.moveTo(6, 31);
    roof.lineTo(32, 7);
    roof.lineTo(58, 31);
    // The roof pen is set before save(), and restore() brings it back after the walls and door.
    // The roof is drawn last, so its stroke lies over the top of the walls, which start at y 28.
    p->setPen(QPen(QColor(0xc6, 0x28, 0x28), 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p->setBrush(Qt::NoBrush);
    QPainterPath walls;
    walls.addRoundedRect(QRectF(14, 28, 36, 29), 3, 3);
    QLinearGradient fill(0, 28, 0, 57);
    fill.setColorAt(0, QColor(0x4f, 0x8d, 0xf5));
    fill.setColorAt(1, QColor(0x1f, 0x5f, 0xd1));
    p->save();
    p->setPen(QPen(QColor(0x17, 0x4a, 0xa6), 1.5));
    p->setBrush(fill);
    p->drawPath(walls);
    p->setPen(Qt::NoPen);
    p->setBrush(Qt::white);
    p->drawRoundedRect(QRectF(27, 39, 10, 18), 2, 2);
    p->restore();
    p->drawPath(roof);
    delete p;
    return image;
}

QImage mailIcon() {
    QImage image = canvas(64, 64);
    QPainter* p = begin(image);
    envelope(*p, QRectF(5, 12, 54, 40), QColor(0xfb, 0xfb, 0xfb), QColor(0x1f, 0x5f, 0xd1));
    // Several addresses: a small stack behind the envelope.
    p->setPen(Qt::NoPen);
    p->setBrush(QColor(0x2e, 0xb1, 0x52));
    // The badge is centred at (48, 47) with radius 11, over the envelope's lower right corner.
    p->drawEllipse(QPointF(48, 47), 11, 11);
    p->setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath check;
    check.moveTo(43, 47);
    check.lineTo(47, 51);
    check.lineTo(54, 43);
    p->setBrush(Qt::NoBrush);
    p->drawPath(check);
    delete p;
    return image;
}

QImage globe() {
    QImage image = canvas(64, 64);
    QPainter* p = begin(image);
    const QPointF c(32, 32);
    // The gradient's centre is up and left of the globe's centre, so the light falls there.
    QRadialGradient fill(QPointF(24, 22), 36);
    fill.setColorAt(0, QColor(0x6c, 0xc4, 0xf7));
    fill.setColorAt(1, QColor(0x16, 0x7a, 0xc6));
    p->setPen(QPen(QColor(0x10, 0x5c, 0x99), 2));
    p->setBrush(fill);
    p->drawEllipse(c, 26, 26);
    p->setPen(QPen(QColor(255, 255, 255, 210), 2));
    p->setBrush(Qt::NoBrush);
    // A narrow ellipse, 11 wide and 26 high, is the meridian. The two curves below bend toward the
    // equator, their control points at y 24 and 40.
    p->drawEllipse(c, 11, 26);
    p->drawLine(QPointF(32, 6), QPointF(32, 58));
    p->drawLine(QPointF(6, 32), QPointF(58, 32));
    QPainterPath lat;
    lat.moveTo(10, 19);
    lat.quadTo(32, 24, 54, 19);
    lat.moveTo(10, 45);
    lat.quadTo(32, 40, 54, 45);
    p->drawPath(lat);
    delete p;
    return image;
}

QImage banner() {
    QImage image = canvas(296, 28);
    QPainter* p = begin(image);
    QLinearGradient fill(0, 0, 296, 0);
    fill.setColorAt(0, QColor(0x1f, 0x5f, 0xd1));
    // The right end has alpha 0, so the banner fades out.
    fill.setColorAt(1, QColor(0x4f, 0x8d, 0xf5, 0));
    p->setPen(Qt::NoPen);
    p->setBrush(fill);
    p->drawRoundedRect(QRectF(0, 0, 296, 28), 6, 6);
    envelope(*p, QRectF(8, 6, 22, 16), Qt::white, QColor(0x1f, 0x5f, 0xd1));
    QFont f;
    f.setPixelSize(15);
    f.setBold(true);
    p->setFont(f);
    p->setPen(Qt::white);
    // The text starts at x 38, clear of the envelope, which ends at x 30.
    p->drawText(QRectF(38, 0, 250, 28), Qt::AlignVCenter | Qt::AlignLeft,
                QStringLiteral("Pellmail: e-mail lists"));
    delete p;
    return image;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    // The first argument, if given, names the output folder; otherwise the current one is used.
    // mkpath creates any missing parents.
    outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(outDir);
    // Each call passes masked as true except Okay2, HLine and win2a, which get no mask file.
    save("Okay", okay(), true);
    save("NotOkay", notOkay(), true);
    save("Okay2", caution(), false);
    save("HLine", hline(), false);
    save("win2a", banner(), false);
    save("Icon_128", appIcon(), true);
    save("prefs", gear(), true);
    save("ToolHome", house(), true);
    save("Toolbar_Pellmail", mailIcon(), true);
    save("Toolbar_Pellweb", globe(), true);
    QTextStream(stdout) << "Pictures written to " << outDir << "\n";
    return 0;
}
