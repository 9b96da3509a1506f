#include "app/result_list.h"

#include <QHeaderView>
#include <QMouseEvent>

#include "app/qt_text.h"

namespace sonvela::app {

namespace {

struct ColumnLayout {
  const char* header;
  int width;
  Qt::Alignment alignment;
};

constexpr ColumnLayout kColumnLayout[ResultList::kColumns] = {
    {"NO.", 50, Qt::AlignLeft | Qt::AlignVCenter},
    {"Song Name", 400, Qt::AlignHCenter | Qt::AlignVCenter},
    {"Singer", 300, Qt::AlignHCenter | Qt::AlignVCenter},
    {"lrc", 0, Qt::AlignLeft | Qt::AlignVCenter},
    {"url", 0, Qt::AlignLeft | Qt::AlignVCenter},
    {"pic", 0, Qt::AlignLeft | Qt::AlignVCenter},
};

// A cell that keeps its text once, as the GBK bytes the other subsystems
// read back exactly (a conversion to UTF-16 and back can change them). The
// bytes sit in the display role, so a change is announced as a change of the
// shown text; the view gets that text converted only for the cells it asks
// about, which are the ones it paints. The alignment is its column's.
class ResultCell final : public QTableWidgetItem {
 public:
  explicit ResultCell(Qt::Alignment alignment) : QTableWidgetItem(UserType), alignment_(alignment) {
    setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  }

  QTableWidgetItem* clone() const override { return new ResultCell(*this); }

  QVariant data(int role) const override {
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(alignment_);
    const QVariant stored = QTableWidgetItem::data(role);
    const bool shown_text = role == Qt::DisplayRole || role == Qt::EditRole;
    if (shown_text && stored.typeId() == QMetaType::QByteArray)
      return to_qstring(bytes_as_text(stored));
    return stored;
  }

  void set_cell_text(const Text& text) {
    const QByteArray bytes(text.data(), static_cast<qsizetype>(text.size()));
    QTableWidgetItem::setData(Qt::DisplayRole, bytes);
  }

  Text cell_text() const {
    const QVariant stored = QTableWidgetItem::data(Qt::DisplayRole);
    if (stored.typeId() == QMetaType::QByteArray) return bytes_as_text(stored);
    return to_text(stored.toString());  // a caption set through setText
  }

 private:
  static Text bytes_as_text(const QVariant& stored) {
    const QByteArray bytes = stored.toByteArray();
    return Text(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  }

  Qt::Alignment alignment_;
};

}  // namespace

ResultList::ResultList(QWidget* parent) : QTableWidget(0, kColumns, parent) {
  setFrameShape(QFrame::NoFrame);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setShowGrid(true);
  setSortingEnabled(false);
  setWordWrap(false);
  setCornerButtonEnabled(false);
  setTabKeyNavigation(false);                    // Tab leaves the list for the next control
  setContextMenuPolicy(Qt::PreventContextMenu);  // the window shows its own menu
  setMouseTracking(false);
  viewport()->setAttribute(Qt::WA_Hover, false);  // no hot tracking
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);

  QHeaderView* header = horizontalHeader();
  header->setSectionsClickable(false);
  header->setHighlightSections(false);
  header->setSortIndicatorShown(false);
  header->setSectionsMovable(false);
  // Without these a width of 0 stays 26 pixels and the last column swallows
  // the rest of the row, so the three data columns would show.
  header->setMinimumSectionSize(0);
  header->setStretchLastSection(false);
  for (int c = 0; c < kColumns; ++c) {
    auto* item = new QTableWidgetItem(QString::fromLatin1(kColumnLayout[c].header));
    item->setTextAlignment(kColumnLayout[c].alignment);
    setHorizontalHeaderItem(c, item);
    setColumnWidth(c, kColumnLayout[c].width);
  }

  // The selection looks the same with and without the focus.
  QPalette pal = palette();
  pal.setColor(QPalette::Inactive, QPalette::Highlight,
               pal.color(QPalette::Active, QPalette::Highlight));
  pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
               pal.color(QPalette::Active, QPalette::HighlightedText));
  setPalette(pal);
}

int ResultList::row_count() const { return rowCount(); }

int ResultList::current_selection() const {
  const QModelIndexList rows = selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.front().row();
}

void ResultList::set_current_selection(int row) {
  if (row < 0 || row >= rowCount()) {
    clearSelection();
    return;
  }
  // The view scrolls to a new current item only while auto-scroll is on.
  const bool scrolls = hasAutoScroll();
  setAutoScroll(false);
  selectionModel()->setCurrentIndex(
      model()->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  setAutoScroll(scrolls);
}

int ResultList::append_row() {
  const int row = rowCount();
  insertRow(row);
  for (int c = 0; c < kColumns; ++c) setItem(row, c, new ResultCell(kColumnLayout[c].alignment));
  return row;
}

void ResultList::set_cell_text(int row, int column, const Text& text) {
  if (auto* cell = dynamic_cast<ResultCell*>(item(row, column))) cell->set_cell_text(text);
}

Text ResultList::cell_text(int row, int column) const {
  const auto* cell = dynamic_cast<const ResultCell*>(item(row, column));
  return cell ? cell->cell_text() : Text();
}

void ResultList::delete_all_rows() { setRowCount(0); }

void ResultList::mousePressEvent(QMouseEvent* event) {
  QTableWidget::mousePressEvent(event);
  // A click on the empty part of the list drops the selection, as list views do.
  if ((event->button() == Qt::LeftButton || event->button() == Qt::RightButton) &&
      !indexAt(event->position().toPoint()).isValid())
    clearSelection();
}

void ResultList::mouseReleaseEvent(QMouseEvent* event) {
  QTableWidget::mouseReleaseEvent(event);
  if (event->button() == Qt::RightButton &&
      viewport()->rect().contains(event->position().toPoint()))
    emit right_clicked();
}

void ResultList::mouseDoubleClickEvent(QMouseEvent* event) {
  QTableWidget::mouseDoubleClickEvent(event);
  if (event->button() == Qt::LeftButton) emit double_clicked();
}

}  // namespace sonvela::app
