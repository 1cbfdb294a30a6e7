/*
 * Sends made-up drag and drop events straight to a DropZoneWidget and checks what it passes on.
 * The fixture's callbacks write into drops and browses, and drag() turns a list of names into the
 * event's data. The dragging state and the animated border are read from the zone itself.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPushButton>
#include <QTest>

#include "core/widgets/drop_zone_widget.h"

using namespace vorda;

namespace {

class DropZoneTest : public ::testing::Test {
protected:
    // The callbacks capture this, and zone is declared last, so the members they write to are
    // built before it and destroyed after it.
    DropZoneTest()
        : zone(DropZoneWidget::Config{
              QStringLiteral("Drop here"), QStringLiteral("sub"), PageIcon::Upload,
              {QStringLiteral("xlsx"), QStringLiteral("xls"), QStringLiteral("csv")}, QStringLiteral("Browse"),
              [this](const QStringList& paths) { drops.append(paths); }, [this] { ++browses; }})
    {
        zone.resize(500, 260);
        zone.show();
    }

    void drag(QEvent::Type type, const QStringList& files)
    {
        mime.setUrls({});
        QList<QUrl> urls;
        // A colon marks the entry as a complete URL; anything else becomes a local file. That lets
        // a test mix a web address with local paths.
        for (const QString& f : files)
            urls.append(f.contains(u':') ? QUrl(f) : QUrl::fromLocalFile(f));
        mime.setUrls(urls);
        const QPointF at(100, 100);
        if (type == QEvent::DragEnter) {
            QDragEnterEvent e(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&zone, &e);
            accepted = e.isAccepted();
        } else if (type == QEvent::Drop) {
            QDropEvent e(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&zone, &e);
        } else {
            QDragLeaveEvent e;
            QApplication::sendEvent(&zone, &e);
        }
    }

    QList<QStringList> drops;
    int browses = 0;
    bool accepted = false;
    QMimeData mime;
    DropZoneWidget zone;
};

TEST_F(DropZoneTest, DropPassesOnlyAllowedLocalFilesInOrder)
{
    drag(QEvent::DragEnter, {QStringLiteral("/x/notes.txt"), QStringLiteral("/x/report.XLSX")});
    // Two of the four get through: the text file has the wrong ending, and the web address is not
    // a local file, though it ends in csv. XLSX passes in upper case.
    drag(QEvent::Drop, {QStringLiteral("/x/notes.txt"), QStringLiteral("/x/report.XLSX"),
                        QStringLiteral("https://example.com/b.csv"), QStringLiteral("/x/a.csv")});
    ASSERT_EQ(drops.size(), 1);
    EXPECT_EQ(drops[0], (QStringList{QStringLiteral("/x/report.XLSX"), QStringLiteral("/x/a.csv")}));
}

TEST_F(DropZoneTest, DropOfOnlyOtherKindsCallsNothing)
{
    drag(QEvent::DragEnter, {QStringLiteral("/x/notes.txt")});
    drag(QEvent::Drop, {QStringLiteral("/x/notes.txt"), QStringLiteral("/x/README")});
    EXPECT_TRUE(drops.isEmpty());
    EXPECT_FALSE(zone.isDragging());
}

TEST_F(DropZoneTest, HighlightAnimatesTheBorderWhileDragging)
{
    EXPECT_DOUBLE_EQ(zone.borderWidth(), 1.5);
    drag(QEvent::DragEnter, {QStringLiteral("/x/a.csv")});
    EXPECT_TRUE(accepted);
    EXPECT_TRUE(zone.isDragging());
    // The exact comparison works because 2.5 has an exact binary value and the animation is
    // expected to end on it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return zone.borderWidth() == 2.5; }, 1000));
    drag(QEvent::DragLeave, {});
    EXPECT_FALSE(zone.isDragging());
    EXPECT_TRUE(QTest::qWaitFor([&] { return zone.borderWidth() == 1.5; }, 1000));
}

TEST_F(DropZoneTest, BrowseButtonRunsTheBrowseAction)
{
    EXPECT_EQ(zone.browseButton()->text(), QStringLiteral("Browse"));
    QTest::mouseClick(zone.browseButton(), Qt::LeftButton);
    EXPECT_EQ(browses, 1);
}

} // namespace
