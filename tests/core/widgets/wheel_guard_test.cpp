/*
 * Sends synthetic wheel events to value controls inside a scroll area and checks which one reacts,
 * the control or the page. Each parameter supplies one control and a way to read its value as an
 * int, so a single test body serves a drop-down, two spin boxes and a slider. The fixture prepares
 * the window first, because the page needs room to scroll and focus needs an active window. A
 * separate test asks directly which widgets count as value controls.
 */
#include "core/widgets/wheel_guard.h"

#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace vorda {
namespace {

// One notch of the wheel over the middle of `widget`, away from the user.
void wheelOver(QWidget* widget)
{
    const QPointF local = QRectF(widget->rect()).center();
    // A delta of -120 scrolls down, which is why the page's scroll bar is expected to grow.
    QWheelEvent event(local, widget->mapToGlobal(local), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // sendEvent delivers the event before it returns, so callers can read the value and the scroll
    // position straight away.
    QApplication::sendEvent(widget, &event);
}

struct ControlCase {
    const char* name;
    std::function<QWidget*(QWidget*)> make;
    std::function<int(QWidget*)> value;
};

void PrintTo(const ControlCase& c, std::ostream* out)
{
    *out << c.name;
}

class WheelGuardTest : public testing::TestWithParam<ControlCase> {
protected:
    void SetUp() override
    {
        WheelGuard::install(); // the test main installed it already: a second call changes nothing
        area = std::make_unique<QScrollArea>();
        area->resize(300, 200);
        auto* page = new QWidget;
        auto* layout = new QVBoxLayout(page);
        // 400 px above and 800 px below the control make the page far taller than the 200 px area,
        // so a notch down still has somewhere to go once the control is in view.
        layout->addSpacing(400);
        control = GetParam().make(page);
        layout->addWidget(control);
        layout->addSpacing(800);
        area->setWidget(page);
        area->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(area.get()));
        // hasFocus() is true only in the active window, so the focus checks would fail without
        // this step and the wait.
        area->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(area.get()));
        area->ensureWidgetVisible(control);
        QApplication::processEvents();
    }

    // Owns the page and through it the control, so the raw pointer below is valid as long as the
    // area lives.
    std::unique_ptr<QScrollArea> area;
    QWidget* control = nullptr;
};

TEST_P(WheelGuardTest, AnUnfocusedControlScrollsThePageAndAFocusedOneTakesTheWheel)
{
    const int before = GetParam().value(control);
    const int scrolled = area->verticalScrollBar()->value();
    EXPECT_EQ(control->focusPolicy(), Qt::StrongFocus) << "focus by click or Tab, never by the wheel";

    wheelOver(control);
    EXPECT_EQ(GetParam().value(control), before);
    EXPECT_GT(area->verticalScrollBar()->value(), scrolled) << "the page scrolls instead";

    // The focus Qt gave on its own (the window's first control) is not the user's choice.
    control->setFocus(Qt::ActiveWindowFocusReason);
    ASSERT_TRUE(control->hasFocus());
    wheelOver(control);
    EXPECT_EQ(GetParam().value(control), before);

    // Tabbing in is the user's choice.
    control->clearFocus();
    // Focus was dropped first because setFocus() on a widget that already has it sends no new
    // focus event, and the Tab reason would go unseen.
    control->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(control->hasFocus());
    const int kept = area->verticalScrollBar()->value();
    wheelOver(control);
    EXPECT_NE(GetParam().value(control), before);
    EXPECT_EQ(area->verticalScrollBar()->value(), kept);
}

QComboBox* combo(QWidget* parent)
{
    auto* box = new QComboBox(parent);
    // The first item becomes current when items go into an empty box, so a notch down can step
    // from index 0 to 1.
    box->addItems({QStringLiteral("Kota"), QStringLiteral("Nama"), QStringLiteral("Kode")});
    return box;
}

INSTANTIATE_TEST_SUITE_P(
    Controls, WheelGuardTest,
    testing::Values(
        ControlCase{"DropDown", [](QWidget* p) -> QWidget* { return combo(p); },
                    [](QWidget* w) { return static_cast<QComboBox*>(w)->currentIndex(); }},
        ControlCase{"SpinBox",
                    [](QWidget* p) -> QWidget* {
                        auto* spin = new QSpinBox(p);
                        spin->setRange(0, 100);
                        spin->setValue(50);
                        return spin;
                    },
                    [](QWidget* w) { return static_cast<QSpinBox*>(w)->value(); }},
        ControlCase{"DoubleSpinBox",
                    [](QWidget* p) -> QWidget* {
                        auto* spin = new QDoubleSpinBox(p);
                        spin->setRange(0, 100);
                        spin->setValue(50);
                        return spin;
                    },
                    [](QWidget* w) { return int(static_cast<QDoubleSpinBox*>(w)->value()); }},
        ControlCase{"Slider",
                    [](QWidget* p) -> QWidget* {
                        auto* slider = new QSlider(Qt::Horizontal, p);
                        slider->setRange(0, 100);
                        slider->setValue(50);
                        return slider;
                    },
                    [](QWidget* w) { return static_cast<QSlider*>(w)->value(); }}),
    [](const auto& info) { return std::string(info.param.name); });

// QScrollBar shares the base QAbstractSlider with QSlider, so the check has to tell them apart; a
// null pointer is answered with false.
TEST(WheelGuard, ScrollBarsAndOtherWidgetsAreNotValueControls)
{
    QScrollBar bar;
    QWidget plain;
    QComboBox box;
    EXPECT_FALSE(WheelGuard::isValueControl(&bar));
    EXPECT_FALSE(WheelGuard::isValueControl(&plain));
    EXPECT_FALSE(WheelGuard::isValueControl(nullptr));
    EXPECT_TRUE(WheelGuard::isValueControl(&box));
}

} // namespace
} // namespace vorda
