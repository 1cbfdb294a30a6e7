#include "features/excel_editor/presentation/excel_editor_dialog.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <QCoroSignal>

#include "core/localization/language_notifier.h"
#include "core/providers/provider_scope.h"
#include "core/services/excel_service.h"
#include "core/utils/vorda_error.h"
#include "core/widgets/data_table_preview_widget.h"
#include "core/widgets/notice.h"
#include "core/widgets/page_style.h"

namespace vorda {

ExcelEditorDialog::ExcelEditorDialog(QWidget* parent, ProviderScope& scope, ParsedFileModel file, int sheetIndex)
    : QDialog(parent)
    , m_scope(scope)
    , m_file(std::move(file))
    , m_sheetIndex(sheetIndex >= 0 && sheetIndex < m_file.sheets.size() ? sheetIndex : 0)
{
    setObjectName(QStringLiteral("excelEditorDialog"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);
    setWindowTitle(m_file.fileName);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(14);
    const TableData sheet = m_file.sheets.isEmpty() ? TableData() : m_file.sheets.at(m_sheetIndex);
    m_preview = new DataTablePreviewWidget(sheet, int(qMin<qsizetype>(sheet.rows.size(), INT_MAX)),
                                           m_file.fileName + QStringLiteral(" \u2794 ") + sheet.name, this);
    m_preview->setFillsHeight(true);
    layout->addWidget(m_preview, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_closeButton = new QPushButton(this);
    m_closeButton->setObjectName(QStringLiteral("editorCloseButton"));
    m_closeButton->setProperty("role", QStringLiteral("outline"));
    buttons->addWidget(m_closeButton);
    layout->addLayout(buttons);
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(&languageProvider(m_scope), &NotifierBase::stateChanged, this, [this] { refreshTexts(); });
    setStyleSheet(commonPageStyleSheet(pageColors()));
    refreshTexts();

    // Keeps 20 pixels from every edge of the window.
    if (parent && parent->window()) {
        const QRect area = parent->window()->geometry();
        resize(qMax(480, area.width() - 40), qMax(360, area.height() - 40));
    } else {
        resize(900, 600);
    }
}

void ExcelEditorDialog::refreshTexts()
{
    m_closeButton->setText(stringsProvider(m_scope).language == AppLanguage::id ? QStringLiteral("Tutup")
                                                                                : QStringLiteral("Close"));
}

QCoro::Task<void> ExcelEditorDialog::show(QWidget* context, ProviderScope& scope, ParsedFileModel file, int sheetIndex)
{
    QPointer<ExcelEditorDialog> dialog = new ExcelEditorDialog(context, scope, std::move(file), sheetIndex);
    dialog->open();
    co_await qCoro(dialog.data(), &QDialog::finished);
}

QCoro::Task<void> ExcelEditorDialog::showFromFilePath(QWidget* context, ProviderScope& scope, QString path)
{
    QPointer<QWidget> caller(context);
    try {
        const ExcelService service;
        ParsedFileModel file = co_await service.readFile(path);
        if (!caller)
            co_return;
        co_await show(caller, scope, std::move(file), 0);
    } catch (const std::exception& error) {
        if (caller)
            showNotice(caller, QStringLiteral("Gagal membuka file di editor: ") + errorText(error));
    }
}

} // namespace vorda
