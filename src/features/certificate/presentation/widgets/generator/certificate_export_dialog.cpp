/*
 * Follows one export from the first progress message to its result and offers to open what was
 * written. build() creates the widgets of all views at once, and _render() derives the current
 * view from the notifier's state and shows the ones that belong to it. Progress changes are
 * gathered by a short single-shot timer, while a change of view is drawn immediately. The dialog
 * cannot be closed as long as the state says isExporting: reject(), closeEvent() and the close
 * button test that same flag. Cancel only asks the notifier to stop, and the state change that
 * follows switches the view.
 */
#include "features/certificate/presentation/widgets/generator/certificate_export_dialog.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "core/localization/language_notifier.h"
#include "core/theme/app_theme.h"
#include "core/utils/file_dialogs.h"
#include "core/widgets/mnemonic_text.h"
#include "core/widgets/notice.h"
#include "features/certificate/presentation/widgets/generator/certificate_generator_icons.h"
#include "features/certificate/presentation/widgets/generator/certificate_generator_rules.h"
#include "features/certificate/providers/certificate_provider.h"

namespace vorda {

namespace {

// Green marks progress and success, red a failure and the cancel button, amber a cancelled run.
const QColor kGreen(0x10, 0x7C, 0x41);
const QColor kRed(0xC6, 0x28, 0x28);
const QColor kAmber(0xE6, 0x9A, 0x00);
// QProgressBar counts in whole numbers, so the fraction is scaled: 0.375 becomes 375 of 1000.
constexpr int kProgressSteps = 1000;
// In milliseconds; progress is drawn at most about 60 times a second (1000 / 16 = 62.5).
constexpr int kFrameMs = 16;

} // namespace

// The timer is created first because _render() stops it, and build() comes before the connections
// because _render() writes to every widget made there. The first _render() picks the view for the
// state found on opening.
CertificateExportDialog::CertificateExportDialog(ProviderScope& scope, QWidget* parent)
    : QDialog(parent)
    , m_scope(scope)
    , m_notifier(certificateProvider(scope))
{
    setObjectName(QStringLiteral("certificateExportDialog"));
    setModal(true);
    setFixedWidth(440);
    m_frame = new QTimer(this);
    m_frame->setSingleShot(true);
    m_frame->setInterval(kFrameMs);
    connect(m_frame, &QTimer::timeout, this, &CertificateExportDialog::_render);
    build();
    connect(&m_notifier, &NotifierBase::stateChanged, this, &CertificateExportDialog::_onStateChanged);
    connect(&languageProvider(m_scope), &NotifierBase::stateChanged, this, &CertificateExportDialog::_render);
    _render();
}

void CertificateExportDialog::build()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 20);
    column->setSpacing(14);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    m_titleIcon = new QLabel(this);
    m_titleIcon->setFixedSize(24, 24);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("exportDialogTitle"));
    m_title->setTextFormat(Qt::PlainText);
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(17);
    titleFont.setWeight(QFont::Bold);
    m_title->setFont(titleFont);
    titleRow->addWidget(m_titleIcon);
    titleRow->addWidget(m_title, 1);
    column->addLayout(titleRow);

    // The bar and its status line share one parent, so _render() can hide the whole progress view
    // in one call.
    m_progressView = new QWidget(this);
    auto* progressColumn = new QVBoxLayout(m_progressView);
    progressColumn->setContentsMargins(0, 0, 0, 0);
    progressColumn->setSpacing(8);
    m_progress = new QProgressBar(m_progressView);
    m_progress->setObjectName(QStringLiteral("exportProgressBar"));
    // The percentage has its own label below the bar.
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(8);
    m_progress->setStyleSheet(QStringLiteral("QProgressBar{background:#D7EFE0;border:none;border-radius:4px;}"
                                             "QProgressBar::chunk{background:%1;border-radius:4px;}")
                                  .arg(kGreen.name()));
    progressColumn->addWidget(m_progress);
    auto* statusRow = new QHBoxLayout;
    m_status = new QLabel(m_progressView);
    m_status->setObjectName(QStringLiteral("exportStatus"));
    m_status->setTextFormat(Qt::PlainText);
    AppTheme::setRole(m_status, "muted");
    m_percent = new QLabel(m_progressView);
    m_percent->setObjectName(QStringLiteral("exportPercent"));
    m_percent->setTextFormat(Qt::PlainText);
    statusRow->addWidget(m_status, 1);
    statusRow->addWidget(m_percent);
    progressColumn->addLayout(statusRow);
    column->addWidget(m_progressView);

    m_resultBox = new QFrame(this);
    m_resultBox->setObjectName(QStringLiteral("exportResultBox"));
    auto* boxColumn = new QVBoxLayout(m_resultBox);
    boxColumn->setContentsMargins(14, 12, 14, 12);
    boxColumn->setSpacing(6);
    m_resultText = new QLabel(m_resultBox);
    m_resultText->setObjectName(QStringLiteral("exportResultText"));
    m_resultText->setTextFormat(Qt::PlainText);
    m_resultText->setWordWrap(true);
    m_resultPath = new QLabel(m_resultBox);
    m_resultPath->setObjectName(QStringLiteral("exportResultPath"));
    m_resultPath->setTextFormat(Qt::PlainText);
    m_resultPath->setWordWrap(true);
    // Caps a wrapped path at two lines plus 2 pixels: with a line spacing of 16 that is 34.
    m_resultPath->setMaximumHeight(m_resultPath->fontMetrics().lineSpacing() * 2 + 2);
    boxColumn->addWidget(m_resultText);
    boxColumn->addWidget(m_resultPath);
    column->addWidget(m_resultBox);

    m_openRow = new QWidget(this);
    auto* openRow = new QHBoxLayout(m_openRow);
    openRow->setContentsMargins(0, 0, 0, 0);
    openRow->setSpacing(8);
    m_openFile = new QPushButton(m_openRow);
    m_openFile->setObjectName(QStringLiteral("openOutputFileButton"));
    AppTheme::setRole(m_openFile, "outlined");
    m_openFolder = new QPushButton(m_openRow);
    m_openFolder->setObjectName(QStringLiteral("openOutputFolderButton"));
    AppTheme::setRole(m_openFolder, "outlined");
    openRow->addWidget(m_openFile, 1);
    openRow->addWidget(m_openFolder, 1);
    column->addWidget(m_openRow);
    // The shell actions take the path as one argument and check that it exists.
    connect(m_openFile, &QPushButton::clicked, this, [this] {
        const auto& result = m_notifier.state().exportResult;
        if (!result || !result->outputPath)
            return;
        // Copied out of the state, so the message below does not depend on the result still being
        // there after the call.
        const QString path = *result->outputPath;
        if (!FileDialogs::tryOpenFileInDefaultApp(path))
            showNotice(this, QStringLiteral("Berkas tidak dapat dibuka: tidak ada aplikasi yang membukanya (") + path
                                 + QStringLiteral(")."),
                       kRed, 6000);
    });
    // A cancelled run may name no output directory. The button then falls back on the configured
    // folder, the same one _render() shows for a cancelled run.
    connect(m_openFolder, &QPushButton::clicked, this, [this] {
        const auto& result = m_notifier.state().exportResult;
        if (result && result->outputDirectory)
            FileDialogs::openFolderInExplorer(*result->outputDirectory);
        else if (result && result->wasCancelled())
            FileDialogs::openFolderInExplorer(m_notifier.state().exportConfig.outputDirectory);
    });

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    m_cancel = new QPushButton(this);
    m_cancel->setObjectName(QStringLiteral("cancelExportButton"));
    // Push buttons in a QDialog are auto-default. With that off, Enter does not pick this button
    // as the dialog's default and stop a running export.
    m_cancel->setAutoDefault(false);
    m_cancel->setStyleSheet(QStringLiteral("QPushButton{background:transparent;border:none;color:%1;font-weight:600;padding:6px 12px;}")
                                .arg(kRed.name()));
    m_close = new QPushButton(this);
    m_close->setObjectName(QStringLiteral("closeExportDialogButton"));
    m_close->setAutoDefault(false);
    m_close->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:6px;padding:7px 18px;"
                                          "font-weight:600;}")
                               .arg(kGreen.name()));
    actions->addWidget(m_cancel);
    actions->addWidget(m_close);
    column->addLayout(actions);
    // Closes nothing itself: the dialog stays open and changes its view when the notifier reports
    // the new state.
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_notifier.cancelExport(); });
    connect(m_close, &QPushButton::clicked, this, [this] {
        if (!m_notifier.state().isExporting)
            accept();
    });
}

// Escape ends up here as well, so during a run it neither closes the dialog nor cancels the
// export.
void CertificateExportDialog::reject()
{
    if (m_notifier.state().isExporting)
        return;
    QDialog::reject();
}

// Covers the window's own close button; ignoring the event keeps the dialog open until the run has
// ended or been cancelled.
void CertificateExportDialog::closeEvent(QCloseEvent* event)
{
    if (m_notifier.state().isExporting) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// While the timer is running, further progress is left to it, and nothing is lost because
// _render() reads the newest state. Restarting it on each change would put the drawing off for as
// long as changes came faster than every 16 ms.
void CertificateExportDialog::_onStateChanged()
{
    // A change of view (cancel, result) shows at once; progress waits for the frame.
    if (static_cast<int>(certificate_generator::exportDialogView(m_notifier.state())) != m_shownView)
        _render();
    else if (!m_frame->isActive())
        m_frame->start();
}

void CertificateExportDialog::_render()
{
    // This render already shows the latest state, so one still waiting on the timer would be
    // wasted.
    m_frame->stop();
    using namespace certificate_generator;
    const CertificateDesignerState& state = m_notifier.state();
    const AppStrings& s = languageProvider(m_scope).state().strings;
    const bool en = languageProvider(m_scope).state().language == AppLanguage::en;
    // exportResult is dereferenced below for the views success and failure without a further test,
    // so exportDialogView() may return those two only when a result is present.
    const ExportDialogView view = exportDialogView(state);
    // Remembered for _onStateChanged(), which compares it with the view of the new state.
    m_shownView = static_cast<int>(view);
    const qreal dpr = devicePixelRatioF();
    // Cancelled: the run's own result, or the wait for it after the click.
    const bool cancelled = (view == ExportDialogView::failure && state.exportResult->wasCancelled())
        || (view == ExportDialogView::noResult && m_notifier.isExportRunning());

    // Icon, colour and title start out as those of a running export; the branches below replace
    // what differs.
    GeneratorIcon icon = GeneratorIcon::pdf;
    QColor iconColor = kGreen;
    QString title = s.generatingCertificates();
    if (view == ExportDialogView::success) {
        icon = GeneratorIcon::check;
        title = s.exportSuccessTitle();
    } else if (cancelled) {
        // This branch comes before the plain failure, because a cancelled run with a result also
        // has the view failure and would otherwise be shown in red.
        icon = GeneratorIcon::error;
        iconColor = kAmber;
        title = en ? QStringLiteral("Export Cancelled") : QStringLiteral("Ekspor Dibatalkan");
    } else if (view == ExportDialogView::failure) {
        icon = GeneratorIcon::error;
        iconColor = kRed;
        title = QStringLiteral("Ekspor Gagal");
    }
    m_titleIcon->setPixmap(generatorPixmap(icon, iconColor, 24, dpr));
    m_title->setText(title);
    setWindowTitle(title);

    m_progressView->setVisible(view == ExportDialogView::exporting);
    m_cancel->setVisible(view == ExportDialogView::exporting);
    m_close->setVisible(view != ExportDialogView::exporting);
    m_cancel->setText(mnemonicSafe(s.cancelExport()));
    m_close->setText(en ? QStringLiteral("Close") : QStringLiteral("Tutup"));
    if (view == ExportDialogView::exporting) {
        if (state.exportProgress > 0) {
            // Set again each time, since the bar may still be in the busy state from the branch
            // below.
            m_progress->setRange(0, kProgressSteps);
            // Values above 1 are held at the full 1000 steps, and the cast cuts off the rest:
            // 0.4567 gives 456.
            m_progress->setValue(static_cast<int>(std::min(1.0, state.exportProgress) * kProgressSteps));
        } else {
            // Equal limits turn the bar into a busy indicator, which fits a run that has not
            // reported any progress yet.
            m_progress->setRange(0, 0);
        }
        // Before the first layout the label's width says little, so at least 80 pixels are
        // assumed; the tool tip carries the whole message.
        const int statusWidth = std::max(80, m_status->width());
        m_status->setText(m_status->fontMetrics().elidedText(state.exportStatusMessage, Qt::ElideRight, statusWidth));
        m_status->setToolTip(state.exportStatusMessage);
        m_percent->setText(progressPercentText(state.exportProgress));
    }

    const bool hasResult = view == ExportDialogView::success || view == ExportDialogView::failure;
    m_resultBox->setVisible(hasResult);
    // The number of files a cancelled run had already written, or 0 in every other case, including
    // the wait before its result arrives. With 12 files the text names the 12 and the path and
    // folder button appear; with 0 all three are left out.
    const int leftBehind = cancelled && state.exportResult ? state.exportResult->totalCertificates : 0;
    m_openRow->setVisible(view == ExportDialogView::success || leftBehind > 0);
    if (view == ExportDialogView::success) {
        const CertificatePdfResult& result = *state.exportResult;
        m_resultBox->setStyleSheet(QStringLiteral("QFrame#exportResultBox{background:rgba(16,124,65,0.10);"
                                                  "border:1px solid rgba(16,124,65,0.35);border-radius:8px;}"
                                                  "QLabel{color:%1;background:transparent;border:none;}")
                                       .arg(AppTheme::colors().isDark ? QStringLiteral("#7FD1A1") : kGreen.name()));
        m_resultText->setText(s.exportSuccessCount(result.totalCertificates));
        // One file is named if there is one, otherwise the folder; with neither, the path label is
        // hidden. The two buttons are decided separately, so both can be visible.
        QString where;
        if (result.outputPath)
            where = QStringLiteral("Berkas: ") + *result.outputPath;
        else if (result.outputDirectory)
            where = QStringLiteral("Folder: ") + *result.outputDirectory;
        m_resultPath->setText(where);
        m_resultPath->setVisible(!where.isEmpty());
        m_openFile->setVisible(result.outputPath.has_value());
        m_openFolder->setVisible(result.outputDirectory.has_value());
        m_openFile->setText(en ? QStringLiteral("Open Output File") : QStringLiteral("Buka Berkas Hasil"));
        m_openFolder->setText(en ? QStringLiteral("Open Folder in Explorer") : QStringLiteral("Buka Folder di Explorer"));
    } else if (cancelled && view == ExportDialogView::failure) {
        m_resultBox->setStyleSheet(QStringLiteral("QFrame#exportResultBox{background:rgba(230,154,0,0.10);"
                                                  "border:1px solid rgba(230,154,0,0.40);border-radius:8px;}"
                                                  "QLabel{color:%1;background:transparent;border:none;}")
                                       .arg(AppTheme::colors().onSurface.name()));
        QString text = en ? QStringLiteral("The export was cancelled.") : CertificatePdfResult::cancelledMessage();
        // Taken from the configuration and not from the result, to match the fallback of the
        // folder button.
        const QString folder = state.exportConfig.outputDirectory;
        if (leftBehind > 0)
            text += u'\n'
                + (en ? QStringLiteral("%1 PDF files written before the cancel remain in the folder:")
                      : QStringLiteral("%1 berkas PDF yang sudah ditulis sebelum dibatalkan tetap ada di folder:"))
                      .arg(leftBehind);
        m_resultText->setText(text);
        m_resultPath->setText(folder);
        m_resultPath->setVisible(leftBehind > 0);
        // A cancelled run has no single finished file to open, so only the folder is offered.
        m_openFile->setVisible(false);
        m_openFolder->setVisible(leftBehind > 0);
        m_openFolder->setText(en ? QStringLiteral("Open Folder in Explorer") : QStringLiteral("Buka Folder di Explorer"));
    } else if (view == ExportDialogView::failure) {
        m_resultBox->setStyleSheet(QStringLiteral("QFrame#exportResultBox{background:rgba(198,40,40,0.10);"
                                                  "border:1px solid rgba(198,40,40,0.35);border-radius:8px;}"
                                                  "QLabel{color:%1;background:transparent;border:none;}")
                                       .arg(AppTheme::colors().isDark ? QStringLiteral("#F28B82") : kRed.name()));
        // A failure that brings no message of its own gets this general one.
        m_resultText->setText(state.exportResult->errorMessage.value_or(
            QStringLiteral("Terjadi kesalahan saat memproses ekspor sertifikat.")));
        m_resultPath->setVisible(false);
    }
    // The width is fixed at 440, so this only fits the height to the widgets now visible.
    adjustSize();
}

} // namespace vorda
