#include "widgets/Controls.h"
#include "widgets/FittedTextDelegate.h"
#include "widgets/ListBox.h"

#include <QTest>

// A cell's text is handed to the style only as far as the cell can show it, and the cell draws
// exactly as it does with the whole text.
class TestFittedText : public QObject {
    Q_OBJECT

    // A list `width` pixels wide, in the windows' font, showing one row of `text` elided by
    // `elide` through `delegate` (the list's own when nullptr).
    static QImage drawn(const QString& text, Qt::TextElideMode elide, int width,
                        QAbstractItemDelegate* delegate) {
        ListBox list(1);
        list.setTextElideMode(elide);
        Controls::setTextSize(&list, 12);
        list.setHeaderHidden(true);
        list.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        if (delegate)
            list.setItemDelegate(delegate);
        list.resize(width, 40);
        list.AddRow(text);
        list.show();
        if (!QTest::qWaitForWindowExposed(&list))
            return {};
        return list.viewport()->grab().toImage();
    }

private slots:
    void drawsAsTheWholeText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Qt::TextElideMode>("elide");
        // The most characters of it a cell 300 pixels wide is handed; 0: the whole text.
        QTest::addColumn<int>("most");
        const auto row = [](const char* name, const QString& text, int most,
                            Qt::TextElideMode elide = Qt::ElideRight) {
            QTest::newRow(name) << text << elide << most;
        };
        const QString mega = QString(1 << 20, QLatin1Char('a')) + QStringLiteral("@b.test");
        row("a megabyte", mega, 1000);
        row("elided in the middle", QString(3000, QLatin1Char('a')) + QStringLiteral("@b.test"), 0,
            Qt::ElideMiddle);
        row("an address", QStringLiteral("someone@example.test"), 0);
        row("narrow, then wide", QString(150, QLatin1Char('i')) + QString(3000, QLatin1Char('W')),
            1000);
        row("nothing to see, then letters",
            QString(1000, QChar(0x200B)) + QString(3000, QLatin1Char('a')), 3000);
        row("kerning and ligatures", QStringLiteral("AVATAR office Tj fi\tyo. ").repeated(160),
            1000);
        row("combining accents", QStringLiteral("e\u0301o\u0308").repeated(1500), 1000);
        row("outside the basic plane", QString::fromUcs4(U"\U0001D49C\U0001F600b").repeated(1500),
            1000);
        // A second line, far past what shows, moves the first one up; the order of a line with
        // text of both directions can rest on its end.
        row("a line break at the end",
            QString(3000, QLatin1Char('a')) + QChar(QChar::LineSeparator) + QStringLiteral("b"), 0);
        row("right to left at the end",
            QString(3000, QLatin1Char('a')) + QStringLiteral("\u05D0\u05D1 (x)"), 0);
    }

    void drawsAsTheWholeText() {
        QFETCH(QString, text);
        QFETCH(Qt::TextElideMode, elide);
        QFETCH(int, most);
        for (const int width : {60, 300, 1500}) {
            const QImage fitted = drawn(text, elide, width, new FittedTextDelegate);
            QVERIFY(!fitted.isNull());
            QCOMPARE(fitted, drawn(text, elide, width, nullptr));
        }
        QStyleOptionViewItem option;
        option.text = text;
        option.rect = QRect(0, 0, 300, 19);
        option.font.setPixelSize(12);
        option.textElideMode = elide;
        option.direction = Qt::LeftToRight;
        const QString handed = FittedTextDelegate::fittedText(option);
        QVERIFY(text.startsWith(handed));
        if (most == 0)
            QCOMPARE(handed, text);
        else
            QVERIFY2(handed.size() <= most, qPrintable(QString::number(handed.size())));
    }
};

QTEST_MAIN(TestFittedText)
#include "test_fitted_text.moc"
