#include "core/localization/app_strings.h"

namespace vorda {

// Mail merge: composer

QString AppStrings::activeBadge() const
{
    return isIndonesian() ? QStringLiteral("Aktif") : QStringLiteral("Active");
}

QString AppStrings::addAttachmentButton() const
{
    return isIndonesian() ? QStringLiteral("Tambah Lampiran") : QStringLiteral("Add Attachment");
}

QString AppStrings::attachmentsAttachedForAll(qint64 count) const
{
    if (isIndonesian())
        return QString::number(count) + QStringLiteral(" berkas terlampir untuk semua penerima");
    return QString::number(count) + QStringLiteral(" files attached for all recipients");
}

QString AppStrings::attachmentsSectionTitle() const
{
    return isIndonesian() ? QStringLiteral("Lampiran Berkas (Attachments)") : QStringLiteral("File Attachments");
}

QString AppStrings::bodyEditorTabEdit() const
{
    return QStringLiteral("Editor");
}

QString AppStrings::bodyEditorTabPreview() const
{
    return isIndonesian() ? QStringLiteral("Pratinjau HTML") : QStringLiteral("HTML Preview");
}

QString AppStrings::bodyFieldLabel() const
{
    return isIndonesian() ? QStringLiteral("Isi Pesan Email:") : QStringLiteral("Email Message Body:");
}

QString AppStrings::bodyHint() const
{
    return isIndonesian() ? QStringLiteral("Tulis pesan email di sini... Gunakan variabel seperti {Nama}, {Cabang}, atau format HTML <b>...</b>")
                          : QStringLiteral("Write email content here... Use variables like {Name}, {Branch}, or HTML tags <b>...</b>");
}

QString AppStrings::ccLabel() const
{
    return isIndonesian() ? QStringLiteral("CC (Tembusan)") : QStringLiteral("CC");
}

QString AppStrings::dynamicAttachmentOption() const
{
    return isIndonesian() ? QStringLiteral("Dinamis per Penerima") : QStringLiteral("Dynamic per Recipient");
}

QString AppStrings::dynamicColumnFieldLabel() const
{
    return isIndonesian() ? QStringLiteral("Pilih Kolom Path Berkas") : QStringLiteral("Select File Path Column");
}

QString AppStrings::dynamicColumnMode() const
{
    return isIndonesian() ? QStringLiteral("Path Lengkap di Kolom Excel")
                          : QStringLiteral("Full Path in Excel Column");
}

QString AppStrings::dynamicFolderHint() const
{
    return isIndonesian() ? QStringLiteral("Pilih folder...") : QStringLiteral("Select folder...");
}

QString AppStrings::dynamicFolderLabel() const
{
    return isIndonesian() ? QStringLiteral("Folder Sumber Berkas") : QStringLiteral("Source File Folder");
}

QString AppStrings::dynamicFolderMode() const
{
    return isIndonesian() ? QStringLiteral("Folder + Pola Nama Berkas") : QStringLiteral("Folder + File Name Pattern");
}

QString AppStrings::dynamicPatternFieldLabel() const
{
    return isIndonesian() ? QStringLiteral("Pola Berkas (Gunakan {Tag})") : QStringLiteral("File Pattern (Use {Tag})");
}

QString AppStrings::formatBoldTooltip() const
{
    return isIndonesian() ? QStringLiteral("Tebal (<b>)") : QStringLiteral("Bold (<b>)");
}

QString AppStrings::formatBoxTooltip() const
{
    return isIndonesian() ? QStringLiteral("Kotak Info (Callout Box)") : QStringLiteral("Info Callout Box");
}

QString AppStrings::formatBreakTooltip() const
{
    return isIndonesian() ? QStringLiteral("Pindah Baris (<br/>)") : QStringLiteral("Line Break (<br/>)");
}

QString AppStrings::formatButtonTooltip() const
{
    return isIndonesian() ? QStringLiteral("Tombol Tautan (CTA Button)") : QStringLiteral("Action Button");
}

QString AppStrings::formatHeadingTooltip() const
{
    return isIndonesian() ? QStringLiteral("Judul (<h2>)") : QStringLiteral("Heading (<h2>)");
}

QString AppStrings::formatItalicTooltip() const
{
    return isIndonesian() ? QStringLiteral("Miring (<i>)") : QStringLiteral("Italic (<i>)");
}

QString AppStrings::formatLinkTooltip() const
{
    return isIndonesian() ? QStringLiteral("Tautan Web (<a>)") : QStringLiteral("Web Link (<a>)");
}

QString AppStrings::formatListTooltip() const
{
    return isIndonesian() ? QStringLiteral("Daftar Poin (<ul>)") : QStringLiteral("Bullet List (<ul>)");
}

QString AppStrings::formatTableTooltip() const
{
    return isIndonesian() ? QStringLiteral("Tabel Data (<table>)") : QStringLiteral("HTML Table (<table>)");
}

QString AppStrings::formatUnderlineTooltip() const
{
    return isIndonesian() ? QStringLiteral("Garis Bawah (<u>)") : QStringLiteral("Underline (<u>)");
}

QString AppStrings::hideCcBccLabel() const
{
    return isIndonesian() ? QStringLiteral("Sembunyikan CC & BCC") : QStringLiteral("Hide CC & BCC");
}

QString AppStrings::insertStarterTemplate() const
{
    return isIndonesian() ? QStringLiteral("Gunakan Template Cepat") : QStringLiteral("Use Quick Template");
}

QString AppStrings::insertVariableHeader() const
{
    return isIndonesian() ? QStringLiteral("Sisipkan Kolom Spreadsheet ke Template :")
                          : QStringLiteral("Insert Spreadsheet Columns into Template :");
}

QString AppStrings::noAttachmentSelected() const
{
    return isIndonesian() ? QStringLiteral("Tidak ada lampiran terpilih") : QStringLiteral("No attachment selected");
}

QString AppStrings::showCcBccLabel() const
{
    return isIndonesian() ? QStringLiteral("+ Tambah CC & BCC") : QStringLiteral("+ Add CC & BCC");
}

QString AppStrings::staticAttachmentOption() const
{
    return isIndonesian() ? QStringLiteral("Statis") : QStringLiteral("Static");
}

QString AppStrings::subjectHint() const
{
    return isIndonesian() ? QStringLiteral("Contoh: Laporan Penjualan {Nama} - Bulan {Bulan}")
                          : QStringLiteral("Example: Sales Report {Name} - Month {Month}");
}

QString AppStrings::subjectLabel() const
{
    return isIndonesian() ? QStringLiteral("Subjek Email") : QStringLiteral("Email Subject");
}

QString AppStrings::targetFieldBody() const
{
    return isIndonesian() ? QStringLiteral("Isi Pesan") : QStringLiteral("Body");
}

QString AppStrings::targetFieldSubject() const
{
    return isIndonesian() ? QStringLiteral("Subjek") : QStringLiteral("Subject");
}

// Mail merge: SMTP settings dialog and app-password guide

QString AppStrings::appPasswordGuide() const
{
    return isIndonesian() ? QStringLiteral("Panduan App Password") : QStringLiteral("App Password Guide");
}

QString AppStrings::doneButton() const
{
    return isIndonesian() ? QStringLiteral("Selesai") : QStringLiteral("Done");
}

QString AppStrings::senderEmailLabel() const
{
    return isIndonesian() ? QStringLiteral("Alamat Email Pengirim") : QStringLiteral("Sender Email Address");
}

QString AppStrings::senderNameLabel() const
{
    return isIndonesian() ? QStringLiteral("Nama Pengirim (Display Name)") : QStringLiteral("Sender Display Name");
}

QString AppStrings::smtpDialogTitle() const
{
    return isIndonesian() ? QStringLiteral("Pengaturan Server SMTP") : QStringLiteral("SMTP Server Settings");
}

QString AppStrings::smtpHostLabel() const
{
    return isIndonesian() ? QStringLiteral("Host SMTP") : QStringLiteral("SMTP Host");
}

QString AppStrings::smtpPasswordSessionOnlyNote() const
{
    if (isIndonesian())
        return QStringLiteral("Tidak ada penyimpanan kata sandi (keyring) yang menjawab: kata sandi hanya disimpan "
                              "sampai Vorda ditutup.");
    return QStringLiteral("No password store (keyring) answered: the password is kept only until Vorda closes.");
}

QString AppStrings::smtpPasswordLabel() const
{
    return isIndonesian() ? QStringLiteral("App Password / Sandi SMTP")
                          : QStringLiteral("App Password / SMTP Password");
}

QString AppStrings::smtpPortLabel() const
{
    return QStringLiteral("Port");
}

QString AppStrings::smtpProviderSelectLabel() const
{
    return isIndonesian() ? QStringLiteral("Penyedia Layanan Email (Provider)")
                          : QStringLiteral("Email Service Provider");
}

QString AppStrings::smtpUsernameLabel() const
{
    return isIndonesian() ? QStringLiteral("Username / Alamat Email") : QStringLiteral("Username / Email Address");
}

QString AppStrings::testConnection() const
{
    return isIndonesian() ? QStringLiteral("Tes Koneksi") : QStringLiteral("Test Connection");
}

QString AppStrings::understood() const
{
    return isIndonesian() ? QStringLiteral("Mengerti") : QStringLiteral("Got it");
}

// Mail merge: row filter dialog

QString AppStrings::enableFilterSwitch() const
{
    return isIndonesian() ? QStringLiteral("Aktifkan Filter Baris") : QStringLiteral("Enable Row Filter");
}

QString AppStrings::filterColumnLabel() const
{
    return isIndonesian() ? QStringLiteral("Pilih Kolom Target") : QStringLiteral("Select Target Column");
}

QString AppStrings::filterDialogSubtitle() const
{
    return isIndonesian() ? QStringLiteral("Hanya kirim email ke baris data yang memenuhi kondisi tertentu.")
                          : QStringLiteral("Only dispatch emails to data rows matching specified conditions.");
}

QString AppStrings::filterDialogTitle() const
{
    return isIndonesian() ? QStringLiteral("Pengaturan Filter Baris Data")
                          : QStringLiteral("Data Row Filter Settings");
}

QString AppStrings::filterOperatorLabel() const
{
    return isIndonesian() ? QStringLiteral("Operator Kondisi") : QStringLiteral("Condition Operator");
}

QString AppStrings::filterValueLabel() const
{
    return isIndonesian() ? QStringLiteral("Nilai Pembanding / Kunci") : QStringLiteral("Comparison Value / Key");
}

QString AppStrings::saveAndApply() const
{
    return isIndonesian() ? QStringLiteral("Simpan & Terapkan") : QStringLiteral("Save & Apply");
}

// Mail merge: status write-back dialog

QString AppStrings::enableWritebackSwitch() const
{
    return isIndonesian() ? QStringLiteral("Aktifkan Tulis Balik Status") : QStringLiteral("Enable Status Writeback");
}

QString AppStrings::saveSettingsButton() const
{
    return isIndonesian() ? QStringLiteral("Simpan Pengaturan") : QStringLiteral("Save Settings");
}

QString AppStrings::statusColumnNameLabel() const
{
    return isIndonesian() ? QStringLiteral("Nama Kolom Status") : QStringLiteral("Status Column Name");
}

QString AppStrings::writebackDialogSubtitle() const
{
    return isIndonesian() ? QStringLiteral("Tulis status \"TERKIRIM\" atau \"GAGAL\" kembali ke berkas Excel/CSV setelah dikirim.")
                          : QStringLiteral("Write status \"SENT\" or \"FAILED\" back to Excel/CSV file after dispatch.");
}

QString AppStrings::writebackDialogTitle() const
{
    return isIndonesian() ? QStringLiteral("Pengaturan Penanda Status Kirim di Spreadsheet")
                          : QStringLiteral("Spreadsheet Status Writeback Settings");
}

QString AppStrings::writebackModeExisting() const
{
    return isIndonesian() ? QStringLiteral("Gunakan Kolom yang Ada") : QStringLiteral("Use Existing Column");
}

QString AppStrings::writebackModeNew() const
{
    return isIndonesian() ? QStringLiteral("Buat Kolom Baru") : QStringLiteral("Create New Column");
}

// Mail merge: presets dialogs

QString AppStrings::deleteDraftButton() const
{
    return isIndonesian() ? QStringLiteral("Hapus Preset") : QStringLiteral("Delete Preset");
}

QString AppStrings::draftNameLabel() const
{
    return isIndonesian() ? QStringLiteral("Nama Preset") : QStringLiteral("Preset Name");
}

QString AppStrings::draftsManagerTitle() const
{
    return isIndonesian() ? QStringLiteral("Kelola Template & Preset Tersimpan")
                          : QStringLiteral("Manage Saved Templates & Presets");
}

QString AppStrings::loadDraftButton() const
{
    return isIndonesian() ? QStringLiteral("Gunakan Preset") : QStringLiteral("Use Preset");
}

QString AppStrings::saveDraftDesc() const
{
    return isIndonesian() ? QStringLiteral("Beri nama preset untuk menyimpan subjek, pesan, lampiran, dan pengaturan filter aktif:")
                          : QStringLiteral("Give preset a name to save current subject, message, attachments, and filter settings:");
}

QString AppStrings::saveDraftTitle() const
{
    return isIndonesian() ? QStringLiteral("Simpan Draft / Preset") : QStringLiteral("Save Draft / Preset");
}

QString AppStrings::saveThisPreset() const
{
    return isIndonesian() ? QStringLiteral("Simpan Preset Ini") : QStringLiteral("Save This Preset");
}

// Mail merge: toolbar, recipients, preview, delivery log and send controls

QString AppStrings::attachmentsPreview() const
{
    return isIndonesian() ? QStringLiteral("Lampiran :") : QStringLiteral("Attachments :");
}

QString AppStrings::clearButton() const
{
    return isIndonesian() ? QStringLiteral("Bersihkan") : QStringLiteral("Clear");
}

QString AppStrings::clearFormNew() const
{
    return isIndonesian() ? QStringLiteral("Bersihkan Form (Buat Baru)") : QStringLiteral("Clear Form (Create New)");
}

QString AppStrings::downloadReportCsv() const
{
    return isIndonesian() ? QStringLiteral("Unduh Rekap CSV (.csv)") : QStringLiteral("Download CSV Report (.csv)");
}

QString AppStrings::downloadReportExcel() const
{
    return isIndonesian() ? QStringLiteral("Unduh Rekap Excel (.xlsx)")
                          : QStringLiteral("Download Excel Report (.xlsx)");
}

QString AppStrings::downloadReportTooltip() const
{
    return isIndonesian() ? QStringLiteral("Unduh Rekap Laporan") : QStringLiteral("Download Delivery Report");
}

QString AppStrings::emailAutomationSubtitle() const
{
    return isIndonesian() ? QStringLiteral("Blast SMTP & Template Personal")
                          : QStringLiteral("Blast SMTP & Personal Template");
}

QString AppStrings::emailAutomationTitle() const
{
    return isIndonesian() ? QStringLiteral("Otomatisasi Email") : QStringLiteral("Email Automation");
}

QString AppStrings::emailSubjectPreview() const
{
    return isIndonesian() ? QStringLiteral("Subjek :") : QStringLiteral("Subject :");
}

QString AppStrings::emptyRecipientsSubtitle() const
{
    return isIndonesian() ? QStringLiteral("Pilih berkas Excel dan kolom email di toolbar atas untuk melihat simulasi pesan.")
                          : QStringLiteral("Select Excel file and email column from toolbar above to preview message simulation.");
}

QString AppStrings::emptyRecipientsTitle() const
{
    return isIndonesian() ? QStringLiteral("Belum ada data penerima") : QStringLiteral("No recipient data yet");
}

QString AppStrings::fastDelayOption() const
{
    return isIndonesian() ? QStringLiteral("0 dtk (Cepat)") : QStringLiteral("0s (Fast)");
}

QString AppStrings::filterPillActive(const QString& detail) const
{
    return QStringLiteral("Filter: ") + detail;
}

QString AppStrings::filterPillInactive() const
{
    return isIndonesian() ? QStringLiteral("Filter: Nonaktif") : QStringLiteral("Filter: Disabled");
}

QString AppStrings::fromLabel() const
{
    return isIndonesian() ? QStringLiteral("Dari:") : QStringLiteral("From:");
}

QString AppStrings::hidePanelTooltip() const
{
    return isIndonesian() ? QStringLiteral("Sembunyikan Panel") : QStringLiteral("Hide Panel");
}

QString AppStrings::livePreviewTab() const
{
    return QStringLiteral("Live Preview");
}

QString AppStrings::logTabLabel(qint64 count) const
{
    if (isIndonesian())
        return QStringLiteral("Log (") + QString::number(count) + QStringLiteral(")");
    return QStringLiteral("Logs (") + QString::number(count) + QStringLiteral(")");
}

QString AppStrings::newTemplateDesc() const
{
    return isIndonesian() ? QStringLiteral("Semua teks subjek, isi pesan, CC/BCC, dan konfigurasi filter pada form ini akan dikosongkan.")
                          : QStringLiteral("All subject, message content, CC/BCC, and filter settings on this form will be cleared.");
}

QString AppStrings::newTemplateTitle() const
{
    return isIndonesian() ? QStringLiteral("Buat Template Baru?") : QStringLiteral("Create New Template?");
}

QString AppStrings::noDeliveryLogs() const
{
    return isIndonesian() ? QStringLiteral("Tidak ada log pengiriman.") : QStringLiteral("No delivery logs.");
}

QString AppStrings::openFolder() const
{
    return isIndonesian() ? QStringLiteral("Buka Folder") : QStringLiteral("Open Folder");
}

QString AppStrings::openPreview() const
{
    return isIndonesian() ? QStringLiteral("Buka Preview") : QStringLiteral("Open Preview");
}

QString AppStrings::pauseButton() const
{
    return isIndonesian() ? QStringLiteral("Jeda") : QStringLiteral("Pause");
}

QString AppStrings::pickExcelFileButton() const
{
    return isIndonesian() ? QStringLiteral("Pilih Berkas Excel / CSV") : QStringLiteral("Select Excel / CSV File");
}

QString AppStrings::presetInUse() const
{
    return isIndonesian() ? QStringLiteral("Preset Digunakan: ") : QStringLiteral("Active Preset: ");
}

QString AppStrings::presetListLabel(qint64 count) const
{
    if (isIndonesian())
        return QStringLiteral("Daftar Preset (") + QString::number(count) + QStringLiteral(")");
    return QStringLiteral("Presets List (") + QString::number(count) + QStringLiteral(")");
}

QString AppStrings::presetsAndDrafts() const
{
    return isIndonesian() ? QStringLiteral("Daftar Preset & Draft") : QStringLiteral("Presets & Drafts List");
}

QString AppStrings::previewPanel() const
{
    return isIndonesian() ? QStringLiteral("Panel Preview") : QStringLiteral("Preview Panel");
}

QString AppStrings::readyToSendCount(qint64 count) const
{
    if (isIndonesian())
        return QString::number(count) + QStringLiteral(" siap kirim");
    return QString::number(count) + QStringLiteral(" ready to send");
}

QString AppStrings::recipientCount(qint64 index, qint64 total) const
{
    if (isIndonesian())
        return QStringLiteral("Penerima ") + QString::number(index) + QStringLiteral(" dari ") + QString::number(total);
    return QStringLiteral("Recipient ") + QString::number(index) + QStringLiteral(" of ") + QString::number(total);
}

QString AppStrings::resumeButton() const
{
    return isIndonesian() ? QStringLiteral("Lanjutkan") : QStringLiteral("Resume");
}

QString AppStrings::safeDelayOption() const
{
    return isIndonesian() ? QStringLiteral("2 dtk (Aman)") : QStringLiteral("2s (Safe)");
}

QString AppStrings::searchRecipientHint() const
{
    return isIndonesian() ? QStringLiteral("Cari penerima...") : QStringLiteral("Search recipient...");
}

QString AppStrings::selectEmailColumnHint() const
{
    return isIndonesian() ? QStringLiteral("Kolom Email...") : QStringLiteral("Email Column...");
}

QString AppStrings::selectFileHint() const
{
    return isIndonesian() ? QStringLiteral("Pilih Berkas...") : QStringLiteral("Select File...");
}

QString AppStrings::sendDelayLabel() const
{
    return isIndonesian() ? QStringLiteral("Jeda Kirim: ") : QStringLiteral("Send Delay: ");
}

QString AppStrings::sentAtTime(const QString& time) const
{
    if (isIndonesian())
        return QStringLiteral("Terkirim pada ") + time;
    return QStringLiteral("Sent at ") + time;
}

QString AppStrings::smtpReady() const
{
    return isIndonesian() ? QStringLiteral("SMTP Siap") : QStringLiteral("SMTP Ready");
}

QString AppStrings::smtpSetup() const
{
    return isIndonesian() ? QStringLiteral("Setting SMTP") : QStringLiteral("Setup SMTP");
}

QString AppStrings::startEmailBlastButton(qint64 count) const
{
    if (isIndonesian())
        return QStringLiteral("KIRIM EMAIL BLAST (") + QString::number(count) + QStringLiteral(")");
    return QStringLiteral("START EMAIL BLAST (") + QString::number(count) + QStringLiteral(")");
}

QString AppStrings::statusExcelSaved(const QString& fileName) const
{
    if (isIndonesian())
        return QStringLiteral("Status tersimpan ke Excel: ") + fileName;
    return QStringLiteral("Status saved to Excel: ") + fileName;
}

QString AppStrings::statusPending() const
{
    return QStringLiteral("Pending");
}

QString AppStrings::statusPillActive(const QString& columnName) const
{
    return QStringLiteral("Status: ") + columnName;
}

QString AppStrings::statusPillInactive() const
{
    return isIndonesian() ? QStringLiteral("Status: Nonaktif") : QStringLiteral("Status: Disabled");
}

QString AppStrings::statusSending() const
{
    return isIndonesian() ? QStringLiteral("Mengirim") : QStringLiteral("Sending");
}

QString AppStrings::statusSkipped() const
{
    return isIndonesian() ? QStringLiteral("Dilewati") : QStringLiteral("Skipped");
}

QString AppStrings::templateMenuTooltip() const
{
    return isIndonesian() ? QStringLiteral("Menu Template & Preset") : QStringLiteral("Template & Presets Menu");
}

QString AppStrings::templatesAndPresets() const
{
    return isIndonesian() ? QStringLiteral("Template & Preset") : QStringLiteral("Templates & Presets");
}

QString AppStrings::toLabel() const
{
    return isIndonesian() ? QStringLiteral("Kepada:") : QStringLiteral("To:");
}

QString AppStrings::waitingQueue() const
{
    return isIndonesian() ? QStringLiteral("Menunggu antrean") : QStringLiteral("Waiting in queue");
}

} // namespace vorda
