/*
 * Declares the widgets for setting up a join of two sheets. JoinSetupPanel holds two
 * SheetPickerCards, a swap button, the join type tiles and the column chips, and takes its data
 * through refresh(). Each card has its own refresh(), which takes the same page inputs plus an
 * Inputs bundle whose callbacks carry a new key or source back to whoever filled it. The accessors
 * hand out the child widgets themselves, not copies.
 */
#pragma once

#include <functional>
#include <optional>

#include <QAbstractButton>
#include <QFrame>
#include <QList>
#include <QStringList>

#include <QCoroTask>

#include "core/localization/app_strings.h"
#include "core/models/parsed_file_model.h"
#include "features/merge/models/merge_config.h"
#include "features/merge/presentation/merge_page_widgets.h"
#include "features/merge/services/merge_key_matching.h"

class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;
class QVariantAnimation;

namespace vorda {

class ElidedLabel;
class FlowLayout;

// One join type choice: a radio mark, its title and a two-line description.
class JoinTypeTile final : public QAbstractButton {
    Q_OBJECT
public:
    JoinTypeTile(JoinType type, QWidget* parent = nullptr);
    // There is no setter for the type, so a different choice needs a different tile.
    JoinType type() const { return m_type; }
    void setTexts(const QString& title, const QString& description);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override;

protected:
    // QAbstractButton leaves paintEvent() pure virtual and draws nothing, so the tile must paint
    // its mark and both texts itself.
    void paintEvent(QPaintEvent* event) override;

private:
    JoinType m_type;
    QString m_title;
    QString m_description;
    // Kept apart from Qt's own checked flag: ask isSelected(), not isChecked().
    bool m_selected = false;
    qreal m_highlight = 0.0;
    QVariantAnimation* m_animation = nullptr;
};

// The picker of Sheet 1 or Sheet 2: a file, one of its sheets and a key column.
class SheetPickerCard final : public QFrame {
    Q_OBJECT
public:
    explicit SheetPickerCard(bool primary, QWidget* parent = nullptr);

    struct Inputs {
        std::optional<SheetSourceConfig> source;
        QStringList keyCandidates;
        QString storedKey;
        // A std::function left unset throws std::bad_function_call when called.
        std::function<void(const QString&)> onKey;
        std::function<void(const SheetSourceConfig&)> onSource;
    };
    void refresh(const MergePageInputs& in, Inputs inputs);

    QComboBox* fileBox() const { return m_fileBox; }
    QComboBox* sheetBox() const { return m_sheetBox; }
    QComboBox* keyBox() const { return m_keyBox; }
    QPushButton* detectButton() const { return m_detect; }
    QPushButton* editorButton() const { return m_editor; }

private:
    // A member coroutine keeps only a plain this pointer, which does not keep the card alive
    // across a co_await.
    QCoro::Task<void> detectHeader();

    bool m_primary;
    ProviderScope* m_scope = nullptr;
    Inputs m_inputs;
    // QList shares its data until one side changes it, so a copy is cheap and stays valid when the
    // caller's list changes.
    QList<ParsedFileModel> m_files;
    // -1 is also what QComboBox gives as its index when no entry is current.
    int m_fileIndex = -1;
    int m_sheetIndex = -1;
    AppStrings m_strings;
    QLabel* m_badge = nullptr;
    ElidedLabel* m_title = nullptr;
    QPushButton* m_detect = nullptr;
    QPushButton* m_editor = nullptr;
    QLabel* m_fileLabel = nullptr;
    QComboBox* m_fileBox = nullptr;
    QLabel* m_sheetLabel = nullptr;
    QComboBox* m_sheetBox = nullptr;
    QLabel* m_keyLabel = nullptr;
    QComboBox* m_keyBox = nullptr;
};

// The join section: both sheets, their keys, the join type and the Sheet 2
// columns to add. Keeps nothing of its own beyond what it last drew.
class JoinSetupPanel final : public QFrame {
    Q_OBJECT
public:
    explicit JoinSetupPanel(QWidget* parent = nullptr);
    void refresh(const MergePageInputs& in);

    SheetPickerCard* sheet1Card() const { return m_card1; }
    SheetPickerCard* sheet2Card() const { return m_card2; }
    QToolButton* swapButton() const { return m_swap; }
    QLabel* matchBadge() const { return m_badge; }
    QList<JoinTypeTile*> joinTiles() const { return m_tiles; }
    QList<QPushButton*> columnChips() const { return m_chips; }
    QLabel* columnsTitle() const { return m_columnsTitle; }

private:
    SheetPickerCard* m_card1 = nullptr;
    SheetPickerCard* m_card2 = nullptr;
    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_badge = nullptr;
    QToolButton* m_swap = nullptr;
    QLabel* m_typeTitle = nullptr;
    QList<JoinTypeTile*> m_tiles;
    QLabel* m_columnsTitle = nullptr;
    QWidget* m_chipsBox = nullptr;
    FlowLayout* m_chipsLayout = nullptr;
    QList<QPushButton*> m_chips;
    QStringList m_chipHeaders;
    // the best pair depends only on the two header lists
    std::optional<std::pair<QStringList, QStringList>> m_pairInputs;
    // Belongs to the header lists in m_pairInputs, so the two must change together.
    std::optional<merge_keys::KeyPair> m_pair;
    bool m_writeBackScheduled = false;
};

} // namespace vorda
