/*
 * Puts the certificate page into a shown, active window and lets a test play the user on its
 * canvas. SetUp builds the screen on the inherited scope and keeps raw pointers to it and its
 * canvas. A test looks an element up by id, turns its centre from millimetres into a viewport
 * point, and passes that to click or drag, which send mouse events straight to the canvas
 * viewport.
 */
#pragma once

#include <memory>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>

#include "certificate_state_test_support.h"
#include "features/certificate/presentation/certificate_screen.h"
#include "features/certificate/presentation/widgets/designer/certificate_canvas.h"

namespace vorda::test {

// The certificate page alone in a 1280 × 800 window over a fresh scope.
class CertificatePageTest : public CertificateScopeTest {
protected:
    void SetUp() override
    {
        notifier();
        m_window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(m_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        screen = new CertificateScreen(m_scope, [this](int index) { navigated.append(index); }, m_window.get());
        layout->addWidget(screen);
        m_window->resize(1280, 800);
        m_window->show();
        // A fatal failure here ends SetUp with canvas still null; GoogleTest then skips the test
        // body.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        m_window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
        canvas = screen->canvas();
    }

    QWidget* window() const { return m_window.get(); }

    // An unknown id fails the test but still gives an empty element, so the caller can go on. Read
    // the result before the next change to the template.
    const CertificateElement& element(const QString& id) const
    {
        for (const auto& e : certificateProvider(const_cast<ProviderScope&>(m_scope)).state().template_.elements)
            if (e.id == id)
                return e;
        static const CertificateElement none;
        ADD_FAILURE() << "no element " << id.toStdString();
        return none;
    }

    QPoint centreOf(const QString& id) const
    {
        const CertificateElement& e = element(id);
        return canvas->viewportPointForMm(e.x + e.width / 2, e.y + e.height / 2);
    }

    void mouse(QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        QWidget* viewport = canvas->viewport();
        // Qt reports the buttons held after the event: none for a release, while a move keeps the
        // held button but names none as its cause.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, QPointF(at), QPointF(viewport->mapToGlobal(at)),
                          type == QEvent::MouseMove ? Qt::NoButton : button, held, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    }
    void click(QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        mouse(QEvent::MouseButtonPress, at, button);
        mouse(QEvent::MouseButtonRelease, at, button);
    }
    // Press, several movements, release.
    void drag(QPoint from, QPoint by, int steps = 4)
    {
        mouse(QEvent::MouseButtonPress, from);
        // Multiplying before dividing keeps rounding errors from adding up: 40 pixels in 4 steps
        // gives 10, 20, 30, 40.
        for (int i = 1; i <= steps; ++i)
            mouse(QEvent::MouseMove, from + by * i / steps);
        mouse(QEvent::MouseButtonRelease, from + by);
    }

    // Owns the screen, and is destroyed before the inherited m_scope that the screen was built on.
    std::unique_ptr<QWidget> m_window;
    CertificateScreen* screen = nullptr;
    CertificateCanvas* canvas = nullptr;
    QList<int> navigated;
};

} // namespace vorda::test
