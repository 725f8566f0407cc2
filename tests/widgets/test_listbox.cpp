#include "widgets/ListBox.h"

#include <QTest>

// The list box as the windows fill it: rows added from a later column sort by the text the
// view shows in the sorted column.
class TestListBox : public QObject {
    Q_OBJECT
private slots:
    void sortsRowsAddedFromALaterColumn() {
        ListBox list(3);
        list.AddRows({{QStringLiteral("c@x")}, {QStringLiteral("a@x")}, {QStringLiteral("b@x")}},
                     2);
        list.AddRows({{QStringLiteral("x"), QStringLiteral(""), QStringLiteral("0@x")}}, 0);
        list.setSortedColumn(2);
        list.Sort();
        QStringList shown;
        for (int row = 0; row < list.ListCount(); ++row)
            shown << list.Cell(row, 2);
        QCOMPARE(shown, (QStringList{"0@x", "a@x", "b@x", "c@x"}));
        QCOMPARE(list.Cell(0, 0), QStringLiteral("x"));
    }
};

QTEST_MAIN(TestListBox)
#include "test_listbox.moc"
