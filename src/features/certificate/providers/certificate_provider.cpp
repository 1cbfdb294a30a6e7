/*
 * Holds the certificate design being edited and applies changes to it. An edit first stores the
 * current template through _pushUndoState, then builds a changed copy, stamps it with _touched and
 * puts it in the state. setState replaces that state, so references into it should not be kept
 * across the call. Drags and typing are bracketed by begin and end calls, which lets many
 * updateElement calls share one undo step. Selection, zoom and panel switches leave the undo stack
 * alone.
 */
#include "features/certificate/providers/certificate_provider.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include "core/providers/provider_scope.h"
#include "features/certificate/models/certificate_id_source.h"
#include "features/certificate/services/certificate_pdf_service.h"

namespace vorda {

namespace {

// Larger picture files are refused when picked: they would ride along in
// every undo snapshot and every saved copy of the template.
constexpr qint64 kMaxPictureFileBytes = 50LL * 1024 * 1024;

// Decodes the whole picture and drops the result, so a file with a picture's name but other
// content is refused. Empty bytes count as no picture.
bool decodesAsPicture(const QByteArray& bytes)
{
    return !bytes.isEmpty() && !QImage::fromData(bytes).isNull();
}

CertificateElement blankElement(const QString& id)
{
    CertificateElement element;
    element.id = id;
    return element;
}

} // namespace

CertificateNotifier::CertificateNotifier(ProviderScope& scope)
    : Notifier(CertificateDesignerState::initial())
    , m_scope(scope)
    , m_storage(scope)
{
    _markClean();
    _loadSavedTemplates();
}

// The save time is levelled before comparing, since _touched renews it on each edit and it would
// make equal designs differ. Undoing every change back to the baseline therefore reads as nothing
// unsaved. A different id counts as unsaved without a further look.
bool CertificateNotifier::hasUnsavedDesign() const
{
    const CertificateTemplate& current = state().template_;
    if (current.id != m_baseline.id)
        return true;
    return current.copyWith({.updatedAt = m_baseline.updatedAt}) != m_baseline;
}

CertificateNotifier::~CertificateNotifier() = default;

// Time comes from the scope's clock option, in milliseconds since the epoch, and not straight from
// the system.
QDateTime CertificateNotifier::_now() const
{
    return QDateTime::fromMSecsSinceEpoch(m_scope.options().clock());
}

CertificateTemplate CertificateNotifier::_touched(CertificateTemplate tmpl) const
{
    return tmpl.copyWith({.updatedAt = _now()});
}

QString CertificateNotifier::_newElementId() const
{
    return QStringLiteral("el_") + QString::number(CertificateIdSource::nextMillis());
}

// One above the highest zIndex, not the number of elements, because deleting leaves gaps. With 0,
// 1 and 2 in use and 1 deleted, the next is 3; the count would give 2, which is taken.
int CertificateNotifier::_nextZIndex() const
{
    const auto& elements = state().template_.elements;
    if (elements.isEmpty())
        return 0;
    const auto top = std::max_element(elements.begin(), elements.end(),
                                      [](const CertificateElement& a, const CertificateElement& b) { return a.zIndex < b.zIndex; });
    return top->zIndex + 1;
}

// Must run before the template changes, as it stores the template as it is now. Within an open
// gesture the first call stores it and later ones return early, so a drag with fifty updates is
// undone in one go. A call that is not part of a gesture closes any open one. Each stored step
// also empties the redo stack.
void CertificateNotifier::_pushUndoState(bool partOfGesture)
{
    if (partOfGesture && m_gestureOpen && m_gestureSnapshotTaken)
        return; // the gesture's first change already holds the step
    if (partOfGesture && m_gestureOpen)
        m_gestureSnapshotTaken = true;
    else
        m_gestureOpen = false; // any other edit ends a gesture left open
    if (!m_gestureOpen)
        m_typingKey.clear();

    QList<CertificateTemplate> undo = state().undoStack;
    undo.append(state().template_);
    // The oldest steps are dropped first once the limit is passed.
    while (undo.size() > CertificateDesignerState::kMaxUndoSteps)
        undo.removeFirst();
    setState(state().copyWith({.undoStack = std::move(undo), .redoStack = QList<CertificateTemplate>{}}));
}

// Stores nothing yet. The undo step is taken by the first updateElement that follows, so a press
// without a move leaves no empty step.
void CertificateNotifier::beginGesture()
{
    m_gestureOpen = true;
    m_gestureSnapshotTaken = false;
    m_typingKey.clear();
}

void CertificateNotifier::endGesture()
{
    m_gestureOpen = false;
    m_gestureSnapshotTaken = false;
    m_typingKey.clear();
}

// May be called on every keystroke: while the same field is being typed in, the open gesture goes
// on and the text stays one undo step. Another fieldKey starts a new gesture and so a new step.
// The key is set after beginGesture because that call clears it.
void CertificateNotifier::beginTyping(const QString& fieldKey)
{
    if (m_gestureOpen && m_typingKey == fieldKey)
        return;
    beginGesture();
    m_typingKey = fieldKey;
}

void CertificateNotifier::endTyping()
{
    // A drag or slider that took over the gesture ends it itself.
    if (!m_typingKey.isEmpty())
        endGesture();
}

// Replaces the element that has the same id and keeps its place in the list. This edit joins an
// open gesture; outside one, each call is an undo step of its own.
void CertificateNotifier::updateElement(const CertificateElement& element)
{
    _pushUndoState(true);
    QList<CertificateElement> elements = state().template_.elements;
    for (auto& existing : elements) {
        if (existing.id == element.id) {
            existing = element;
            setState(state().copyWith({.template_ = _touched(state().template_.copyWith({.elements = std::move(elements)}))}));
            return;
        }
    }
}

// The new element gets the top zIndex and becomes the selection, in the same setState that adds
// it. variableName is read only for the variable type, where Nama stands in when none is given;
// the other types ignore it.
void CertificateNotifier::addElement(CertificateElementType type, std::optional<QString> variableName)
{
    _pushUndoState();
    const CertificatePageConfig& page = state().template_.pageConfig;
    const double pageWidth = page.widthMm();
    const double pageHeight = page.heightMm();

    CertificateElement element = blankElement(_newElementId());
    element.type = type;
    element.y = (pageHeight - 16) / 2;
    element.zIndex = _nextZIndex();
    // Centres the element across the page: a width of 100 on a page 297 mm wide gives x = 98.5.
    auto place = [&](double width, double height) {
        element.width = width;
        element.height = height;
        element.x = (pageWidth - width) / 2;
    };
    switch (type) {
    case CertificateElementType::text:
        place(100, 16);
        element.fontSize = 16;
        element.text = QStringLiteral("Teks Baru");
        break;
    case CertificateElementType::variable:
        place(100, 16);
        element.fontSize = 22;
        element.colorHex = QStringLiteral("107C41");
        element.isBold = true;
        element.variableName = variableName.value_or(QStringLiteral("Nama"));
        // The text is the variable name in braces, so Nama becomes {Nama}.
        element.text = QLatin1Char('{') + element.variableName + QLatin1Char('}');
        break;
    case CertificateElementType::image:
        place(35, 35);
        break;
    case CertificateElementType::imageVariable:
        place(35, 45);
        element.variableName = QStringLiteral("Foto");
        element.imageFit = QStringLiteral("cover");
        break;
    case CertificateElementType::signature:
        place(60, 20);
        element.fontSize = 11;
        element.isBold = true;
        element.text = QStringLiteral("Nama Penandatangan\nJabatan");
        break;
    case CertificateElementType::qrCode:
        place(25, 25);
        element.qrPattern = certificateVerificationQrPattern();
        break;
    }

    QList<CertificateElement> elements = state().template_.elements;
    elements.append(element);
    setState(state().copyWith({
        .template_ = _touched(state().template_.copyWith({.elements = std::move(elements)})),
        .selectedElementId = element.id,
    }));
}

void CertificateNotifier::duplicateElement(const QString& id)
{
    const auto& current = state().template_.elements;
    const auto found = std::find_if(current.begin(), current.end(), [&id](const CertificateElement& e) { return e.id == id; });
    if (found == current.end())
        return;
    // Copied before _pushUndoState, because that call replaces the state and found points into its
    // old element list. An unknown id has already returned by now and leaves no undo step.
    const CertificateElement source = *found;
    _pushUndoState();

    const CertificatePageConfig& page = state().template_.pageConfig;
    // An element wider or taller than the page has no room to move: it goes to the edge.
    const double maxX = std::max(0.0, page.widthMm() - source.width);
    const double maxY = std::max(0.0, page.heightMm() - source.height);
    // The copy sits 5 mm right of and below the source, held inside the page. A 257 mm wide
    // element at x = 20 on a 297 mm page has maxX 40, so the copy goes to 25. std::clamp needs its
    // low bound not above its high one, which the max with 0.0 ensures.
    const CertificateElement copy = source.copyWith({
        .id = _newElementId(),
        .x = std::clamp(source.x + 5, 0.0, maxX),
        .y = std::clamp(source.y + 5, 0.0, maxY),
        .zIndex = _nextZIndex(),
    });
    QList<CertificateElement> elements = state().template_.elements;
    elements.append(copy);
    setState(state().copyWith({
        .template_ = _touched(state().template_.copyWith({.elements = std::move(elements)})),
        .selectedElementId = copy.id,
    }));
}

void CertificateNotifier::deleteElement(const QString& id)
{
    _pushUndoState();
    QList<CertificateElement> elements = state().template_.elements;
    elements.removeIf([&id](const CertificateElement& e) { return e.id == id; });
    // The selection is cleared only when it was the deleted element; otherwise it stays.
    const bool wasSelected = state().selectedElementId == id;
    setState(state().copyWith({
        .template_ = _touched(state().template_.copyWith({.elements = std::move(elements)})),
        .clearSelectedElement = wasSelected,
    }));
}

void CertificateNotifier::reorderElement(const QString& id, int newIndex)
{
    _pushUndoState();
    QList<CertificateElement> elements = state().template_.elements;
    const auto found = std::find_if(elements.begin(), elements.end(), [&id](const CertificateElement& e) { return e.id == id; });
    if (found == elements.end() || newIndex < 0 || newIndex >= elements.size())
        return;
    // Copied first, since erase makes found invalid.
    const CertificateElement moved = *found;
    elements.erase(found);
    elements.insert(newIndex, moved);
    // newIndex is the place in the finished list, and each zIndex is then set to its list index.
    // Moving A to 2 in A, B, C leaves B, C after the erase and B, C, A after the insert, with
    // zIndex 0, 1 and 2. Gaps left by earlier deletes close as well.
    for (qsizetype i = 0; i < elements.size(); ++i)
        elements[i] = elements[i].copyWith({.zIndex = static_cast<int>(i)});
    setState(state().copyWith({.template_ = _touched(state().template_.copyWith({.elements = std::move(elements)}))}));
}

// Only the page settings change. Elements keep their positions and sizes, so a smaller page can
// leave some beyond its edge.
void CertificateNotifier::updatePageConfig(const CertificatePageConfig& config)
{
    _pushUndoState();
    setState(state().copyWith({.template_ = _touched(state().template_.copyWith({.pageConfig = config}))}));
}

// Bytes that do not decode are refused before the undo step is taken, so a failed call changes
// nothing. With no bytes given there is nothing to decode and the check is skipped.
bool CertificateNotifier::setBackgroundImage(std::optional<QByteArray> bytes, std::optional<QString> path)
{
    if (bytes && !decodesAsPicture(*bytes))
        return false;
    _pushUndoState();
    setState(state().copyWith({.template_ = _touched(state().template_.copyWith({
                                   .backgroundImagePath = std::move(path),
                                   .backgroundImageBytes = std::move(bytes),
                               }))}));
    return true;
}

void CertificateNotifier::setBackgroundColor(const QString& colorHex)
{
    _pushUndoState();
    setState(state().copyWith({.template_ = _touched(state().template_.copyWith({.backgroundColorHex = colorHex}))}));
}

void CertificateNotifier::clearBackground()
{
    _pushUndoState();
    setState(state().copyWith({.template_ = _touched(state().template_.copyWith({.clearBackground = true}))}));
}

// The design being replaced goes on the undo stack, so a new template can be undone. The two
// starting elements have fixed ids, and selectedElementId below has to match the first. Both are
// 257 wide from x = 20, which leaves 20 on each side of a page 297 mm wide.
void CertificateNotifier::newTemplate()
{
    _pushUndoState();
    const QDateTime now = _now();
    CertificateTemplate blank;
    blank.id = QStringLiteral("template_") + QString::number(CertificateIdSource::nextMillis());
    blank.name = QStringLiteral("Template Sertifikat Baru");
    blank.createdAt = now;
    blank.updatedAt = now;

    CertificateElement title = blankElement(QStringLiteral("el_title"));
    title.text = QStringLiteral("SERTIFIKAT PENGHARGAAN");
    title.x = 20;
    title.y = 40;
    title.width = 257;
    title.height = 18;
    title.fontSize = 26;
    title.colorHex = QStringLiteral("107C41");
    title.isBold = true;

    CertificateElement name = blankElement(QStringLiteral("el_name"));
    name.type = CertificateElementType::variable;
    name.text = QStringLiteral("{Nama}");
    name.variableName = QStringLiteral("Nama");
    name.x = 20;
    name.y = 90;
    name.width = 257;
    name.height = 22;
    name.fontSize = 32;
    name.isBold = true;

    blank.elements = {title, name};
    setState(state().copyWith({
        .template_ = std::move(blank),
        .selectedElementId = QStringLiteral("el_title"),
        .isPreset = true,
    }));
    _markClean();
}

// The builder makes the template at the time of loading. Its first element, if there is one,
// becomes the selection, and the old design can be brought back with undo.
void CertificateNotifier::loadPreset(const CertificatePreset& preset)
{
    _pushUndoState();
    CertificateTemplate tmpl = preset.builder();
    std::optional<QString> first;
    if (!tmpl.elements.isEmpty())
        first = tmpl.elements.first().id;
    setState(state().copyWith({.template_ = std::move(tmpl), .selectedElementId = std::move(first), .isPreset = true}));
    _markClean();
}

// Works like loadPreset, except that the template is given ready made and isPreset is set to
// false.
void CertificateNotifier::loadTemplate(const CertificateTemplate& tmpl)
{
    _pushUndoState();
    std::optional<QString> first;
    if (!tmpl.elements.isEmpty())
        first = tmpl.elements.first().id;
    setState(state().copyWith({.template_ = tmpl, .selectedElementId = std::move(first), .isPreset = false}));
    _markClean();
}

// Gives no value when the path is not a file, is over the size limit, cannot be opened or read, or
// does not decode as a picture. The size is tested before opening, so a huge file is not read at
// all.
std::optional<QByteArray> CertificateNotifier::readPictureFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > kMaxPictureFileBytes)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The file can grow after its size was checked, so the read is capped too. The one extra byte
    // tells a file of exactly 52428800 bytes, which is accepted, from a longer one.
    const QByteArray bytes = file.read(kMaxPictureFileBytes + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > kMaxPictureFileBytes || !decodesAsPicture(bytes))
        return std::nullopt;
    return bytes;
}

bool CertificateNotifier::setBackgroundImageFromFile(const QString& path)
{
    std::optional<QByteArray> bytes = readPictureFile(path);
    if (!bytes)
        return false;
    return setBackgroundImage(std::move(bytes), path);
}

bool CertificateNotifier::setElementImageFromFile(const QString& elementId, const QString& path)
{
    const std::optional<QByteArray> bytes = readPictureFile(path);
    if (!bytes)
        return false;
    for (const auto& element : state().template_.elements) {
        if (element.id == elementId) {
            // updateElement replaces the list this loop walks, so the function returns right after
            // it. As with other element updates, the change joins an open gesture.
            updateElement(element.copyWith({.imagePath = path, .imageBytes = *bytes}));
            return true;
        }
    }
    return false;
}

// Moves one template across the stacks: with A, B to undo and C on screen, B is shown, A is left
// to undo and C can be redone. Only the template goes back; zoom and selection stay as they are.
void CertificateNotifier::undo()
{
    if (!state().canUndo())
        return;
    // If a gesture is still open, its next change must store a fresh step, or it would overwrite
    // the restored template without a way back.
    m_gestureSnapshotTaken = false;
    QList<CertificateTemplate> undo = state().undoStack;
    QList<CertificateTemplate> redo = state().redoStack;
    CertificateTemplate restored = undo.takeLast();
    redo.append(state().template_);
    setState(state().copyWith({.template_ = std::move(restored), .undoStack = std::move(undo), .redoStack = std::move(redo)}));
}

// The mirror of undo. The undo stack needs no trimming here, because undo and redo only move
// entries from one stack to the other.
void CertificateNotifier::redo()
{
    if (!state().canRedo())
        return;
    m_gestureSnapshotTaken = false;
    QList<CertificateTemplate> undo = state().undoStack;
    QList<CertificateTemplate> redo = state().redoStack;
    CertificateTemplate restored = redo.takeLast();
    undo.append(state().template_);
    setState(state().copyWith({.template_ = std::move(restored), .undoStack = std::move(undo), .redoStack = std::move(redo)}));
}

// Clearing has its own flag in copyWith, so passing no id is turned into clearSelectedElement
// here.
void CertificateNotifier::selectElement(std::optional<QString> id)
{
    if (id)
        setState(state().copyWith({.selectedElementId = std::move(id)}));
    else
        setState(state().copyWith({.clearSelectedElement = true}));
}

void CertificateNotifier::setZoom(double value)
{
    // std::clamp returns NaN unchanged, because comparisons with it are false, so it is turned
    // away first and the old zoom stays.
    if (std::isnan(value))
        return;
    setState(state().copyWith(
        {.zoomLevel = std::clamp(value, CertificateDesignerState::kMinZoom, CertificateDesignerState::kMaxZoom)}));
}

// A fixed step, so 1.0 becomes 1.15. setZoom holds the result within the limits, here and in
// zoomOut.
void CertificateNotifier::zoomIn()
{
    setZoom(state().zoomLevel + 0.15);
}

void CertificateNotifier::zoomOut()
{
    setZoom(state().zoomLevel - 0.15);
}

void CertificateNotifier::zoomFit()
{
    setZoom(1.0);
}

void CertificateNotifier::toggleGrid()
{
    setState(state().copyWith({.showGrid = !state().showGrid}));
}

void CertificateNotifier::toggleLayersPanel()
{
    setState(state().copyWith({.showLayersPanel = !state().showLayersPanel}));
}

void CertificateNotifier::togglePropertiesPanel()
{
    setState(state().copyWith({.showPropertiesPanel = !state().showPropertiesPanel}));
}

void CertificateNotifier::setActiveTab(int tab)
{
    // Out-of-range values go to the nearer tab: -1 becomes 0 and 5 becomes 1.
    setState(state().copyWith({.activeTab = std::clamp(tab, 0, 1)}));
}

CertificateNotifier& certificateProvider(ProviderScope& scope)
{
    return scope.get<CertificateNotifier>();
}

} // namespace vorda
