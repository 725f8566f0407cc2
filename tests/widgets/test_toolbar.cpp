/*
 * Qt Test cases for Toolbar1: one checks the order and kinds of its items, and a data-driven one
 * clicks each captioned button in a real window and checks that the Action signal reports the
 * clicked QAction by name.
 */
#include "support/AppTestMain.h"

#include "widgets/Toolbar1.h"

#include <QMainWindow>
#include <QToolButton>

class TestToolbar : public QObject {
    Q_OBJECT

private slots:
    void itemsStandInOrder() {
        Toolbar1 toolbar;
        QStringList names;
        // The loop ends at the first null from Item(i), so Item must return null past the last
        // item.
        for (int i = 0; toolbar.Item(i); ++i)
            names << toolbar.Item(i)->objectName();
        QCOMPARE(names, (QStringList{"ToolItemPreferences", "ToolItem1", "ToolItemQuick",
                                     "ToolItem2", "ToolItemPellmail", "ToolItemPellweb"}));
        QCOMPARE(toolbar.Item(0), toolbar.ToolItemPreferences);
        QVERIFY(toolbar.ToolItem2->isSeparator());
    }

    // Rows cover four of the six items, leaving out ToolItem1 and the ToolItem2 separator.
    void aClickReachesTheHandlerWithTheItemsName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::newRow("preferences") << "ToolItemPreferences"
                                     << "Preferences";
        QTest::newRow("home") << "ToolItemQuick"
                              << "Home";
        QTest::newRow("pellmail") << "ToolItemPellmail"
                                  << "Pellmail";
        QTest::newRow("pellweb") << "ToolItemPellweb"
                                 << "Pellweb";
    }
    void aClickReachesTheHandlerWithTheItemsName() {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QMainWindow window;
        auto* toolbar = new Toolbar1(&window);
        window.addToolBar(toolbar);
        window.show();
        // Clicks are sent only after the window is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QStringList clicked;
        connect(toolbar, &Toolbar1::Action, this,
                [&](QAction* item) { clicked << item->objectName(); });
        auto* button = qobject_cast<QToolButton*>(
            toolbar->widgetForAction(toolbar->findChild<QAction*>(name)));
        // widgetForAction yields null if findChild found no action or it has no button.
        QVERIFY(button);
        QCOMPARE(button->text(), caption);
        QTest::mouseClick(button, Qt::LeftButton);
        // Exactly one emission is expected.
        QCOMPARE(clicked, QStringList{name});
    }
};

// The moc include below is needed because this Q_OBJECT class is defined in a .cpp file.
PELLWICK_APP_TEST_MAIN(TestToolbar)
#include "test_toolbar.moc"
