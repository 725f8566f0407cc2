/*
 * Checks Toolbar1 by its listing, by clicks and by disabling. Item(i) hands out the actions in a
 * fixed order, with ToolItem2 as a separator. A click on a button, once the toolbar sits in a
 * shown main window, reaches the Action signal with that item's QAction, whose object name tells
 * which item it was. Disabling an item on one toolbar leaves a newly made toolbar's item enabled.
 */
#include "support/AppTestMain.h"

#include "app/Toolbar1.h"

#include <QMainWindow>
#include <QSignalSpy>
#include <QToolButton>

class TestToolbar : public QObject {
    Q_OBJECT

private slots:
    void itemsStandInOrder() {
        Toolbar1 toolbar;
        QStringList names;
        // Item(i) gives null past the last item, which ends the loop; six names are expected, the
        // separator among them.
        for (int i = 0; toolbar.Item(i); ++i)
            names << toolbar.Item(i)->objectName();
        QCOMPARE(names, (QStringList{"ToolItemPreferences", "ToolItem1", "ToolItemQuick",
                                     "ToolItem2", "ToolItemPellmail", "ToolItemPellweb"}));
        QCOMPARE(toolbar.Item(0), toolbar.ToolItemPreferences);
        QVERIFY(toolbar.ToolItem2->isSeparator());
        QCOMPARE(toolbar.ToolItemQuick->toolTip(),
                 QStringLiteral("Click to quickly verify individual e-mail addresses/URLs"));
    }

    void aClickReachesTheHandlerWithTheItemsName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::newRow("preferences") << "ToolItemPreferences"
                                     << "Preferences";
        // The quick item's button is captioned "Home", so caption and object name differ here.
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
        // Buttons exist only once the toolbar is in a shown window; widgetForAction then finds the
        // one made for each action.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QStringList clicked;
        connect(toolbar, &Toolbar1::Action, this,
                [&](QAction* item) { clicked << item->objectName(); });
        auto* button = qobject_cast<QToolButton*>(
            toolbar->widgetForAction(toolbar->findChild<QAction*>(name)));
        QVERIFY(button);
        QCOMPARE(button->text(), caption);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(clicked, QStringList{name});
    }

    void aDisabledItemRaisesNothing() {
        QMainWindow window;
        auto* toolbar = new Toolbar1(&window);
        window.addToolBar(toolbar);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy spy(toolbar, &Toolbar1::Action);
        toolbar->Item(0)->setEnabled(false);
        QTest::mouseClick(toolbar->widgetForAction(toolbar->Item(0)), Qt::LeftButton);
        QCOMPARE(spy.count(), 0);
        // A fresh toolbar's first item is enabled again, so the disabled state stays with the one
        // toolbar.
        Toolbar1 other;
        QVERIFY(other.Item(0)->isEnabled());
    }
};

PELLWICK_APP_TEST_MAIN(TestToolbar)
#include "test_toolbar.moc"
