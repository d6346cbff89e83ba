// The macro step list under a real X server: rows are reordered by dragging
// them with the mouse through the platform's drag and drop, and every row
// keeps its step record and its row widget.

#include "forms/customlistwidget.h"
#include "waits.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QWindow>
#include <QtTest>

namespace {

enum class Drop { Above, Below, Cancel };

} // namespace

Q_DECLARE_METATYPE(Drop)

class StepListDragTest : public QObject {
    Q_OBJECT

    // Three rows "Step 0".."Step 2" with their number as item data and a
    // row widget (label, stretch, trash button) as the macro editor makes.
    static void fill(CustomListWidget& list) {
        for (int i = 0; i < 3; ++i) {
            auto* item = new QListWidgetItem(&list);
            item->setData(Qt::UserRole, i);
            auto* row = new QWidget;
            row->setObjectName(QString("row%1").arg(i));
            auto* layout = new QHBoxLayout(row);
            layout->setContentsMargins(5, 0, 5, 0);
            layout->addWidget(new QLabel(QString("Step %1").arg(i), row));
            layout->addStretch();
            auto* trash = new QPushButton(row);
            trash->setFixedSize(24, 24);
            layout->addWidget(trash);
            item->setSizeHint(QSize(row->sizeHint().width(), 32));
            list.setItemWidget(item, row);
        }
    }

private slots:
    void dragRow_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("onto");
        QTest::addColumn<Drop>("drop");
        QTest::addColumn<QList<int>>("order");
        QTest::addColumn<int>("to"); // -1: no move reported
        QTest::newRow("third above first") << 2 << 0 << Drop::Above << QList<int>{2, 0, 1} << 0;
        QTest::newRow("first below third") << 0 << 2 << Drop::Below << QList<int>{1, 2, 0} << 2;
        QTest::newRow("second above first") << 1 << 0 << Drop::Above << QList<int>{1, 0, 2} << 0;
        QTest::newRow("cancelled with Escape") << 2 << 0 << Drop::Cancel << QList<int>{0, 1, 2} << -1;
    }
    void dragRow() {
        QFETCH(int, from);
        QFETCH(int, onto);
        QFETCH(Drop, drop);
        QFETCH(QList<int>, order);
        QFETCH(int, to);

        CustomListWidget list;
        list.resize(320, 200);
        fill(list);
        QList<QWidget*> rows;
        for (int i = 0; i < list.count(); ++i)
            rows << list.itemWidget(list.item(i));
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QSignalSpy moved(&list, &CustomListWidget::rowMoved);

        QWindow* window = list.windowHandle();
        QWidget* viewport = list.viewport();
        const auto at = [&](QPoint p) { return viewport->mapTo(&list, p); };
        const QRect source = list.visualItemRect(list.item(from));
        const QRect target = list.visualItemRect(list.item(onto));
        const QPoint start = source.center();
        const QPoint end = drop == Drop::Below ? QPoint(target.center().x(), target.bottom() - 3)
                                               : QPoint(target.center().x(), target.top() + 3);

        // The drag runs its own event loop; a timer moves the pointer and
        // drops (or cancels) while it runs.
        int step = 0;
        bool dragging = false;
        QTimer driver;
        driver.setInterval(30);
        connect(&driver, &QTimer::timeout, this, [&] {
            ++step;
            dragging = true;
            if (step <= 6) {
                QTest::mouseMove(window, at(start + (end - start) * step / 6));
            } else if (drop == Drop::Cancel) {
                QTest::keyClick(window, Qt::Key_Escape);
                driver.stop();
            } else {
                QTest::mouseRelease(window, Qt::LeftButton, {}, at(end));
                driver.stop();
            }
        });
        QTest::mousePress(window, Qt::LeftButton, {}, at(start));
        QTest::mouseMove(window, at(start + QPoint(0, 3)));
        driver.start();
        // Past the drag distance: the view starts the drag and returns when it ends.
        QTest::mouseMove(window, at(start + QPoint(0, drop == Drop::Below ? 16 : -16)));
        QTRY_VERIFY(!driver.isActive());
        QVERIFY(dragging);
        if (drop == Drop::Cancel)
            QTest::mouseRelease(window, Qt::LeftButton, {}, at(end));
        // The drag is over; a move that did not come with its drop does not come later.
        if (to < 0)
            QVERIFY(varek::testing::nothingHappensWithin(50, [&] { return !moved.isEmpty(); }));
        else
            QTRY_COMPARE(moved.size(), 1);

        QCOMPARE(list.count(), 3);
        for (int row = 0; row < 3; ++row) {
            QCOMPARE(list.item(row)->data(Qt::UserRole).toInt(), order[row]);
            QCOMPARE(list.itemWidget(list.item(row)), rows[order[row]]);
        }
        if (to < 0) {
            QCOMPARE(moved.size(), 0);
        } else {
            QCOMPARE(moved.size(), 1);
            QCOMPARE(moved[0][0].toInt(), from);
            QCOMPARE(moved[0][1].toInt(), to);
        }
        // The dragged row widget is drawn plain again.
        QCOMPARE(rows[from]->styleSheet(), QString());
    }
};

QTEST_MAIN(StepListDragTest)
#include "test_steplist_drag.moc"
