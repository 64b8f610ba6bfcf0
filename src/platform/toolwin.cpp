// Tool windows: a table or a log in a top-level window of its own, with a text line and buttons.
#include "platform/toolwin.h"
#include "platform/panelstate.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFontDatabase>
#include <QHeaderView>
#include <QKeySequence>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QTextBlock>
#include <QTimer>

#include <map>

using namespace panelsvc;

namespace {

// Keeps a registry of top-level windows, each holding either a table or a log, and lets the
// program work on them through integer handles. The two creating functions build the body and pass
// it to newWindow, which adds the text line, button row and close handling and stores the record;
// later calls look the record up by handle and give an error code or a neutral result when the
// window is gone. Log lines do not reach the widget at once: they wait in the record until a timer
// shows them as one batch, and the functions that read the log count waiting and shown lines
// together.
struct ToolWindow
{
    // Turns null when Qt deletes the window, for example along with its owner, so a record left
    // behind is recognised as dead.
    QPointer<QWidget> w;
    // The window owns these widgets, so the plain pointers are valid only while w is. Exactly one
    // of table and log is set, and that tells the two kinds of window apart.
    QTableWidget *table = nullptr;
    QPlainTextEdit *log = nullptr;
    QLabel *text = nullptr;
    QBoxLayout *buttonRow = nullptr;
    // The position here is the button number that callers use, so entries are not removed or
    // reordered.
    std::vector<QPointer<QPushButton>> buttons;
    ToolClosedFn closed = nullptr;
    // 0 or less means no limit.
    int maxLines = 0;
    QStringList pending; // log lines not yet shown
    QTimer *repaint = nullptr;
    int repaints = 0;
};

std::map<int, ToolWindow> windows;
// Only counts up, even after DiscardToolWindows, so an old handle cannot reach a newer window.
int nextWindow = 1;

// Null for an unknown handle and for a window Qt has already deleted. The pointer stays good while
// other windows are added, since a map does not move its entries, but not past DiscardToolWindows.
ToolWindow *findWindow(int window)
{
    auto it = windows.find(window);
    return it == windows.end() || !it->second.w ? nullptr : &it->second;
}

// Tells the program when the user closes a window; the close itself only hides it.
class CloseWatcher : public QObject
{
public:
    // Owned by the window it watches, so it goes with it.
    CloseWatcher(int window, QObject *parent)
        : QObject(parent)
        , window_(window)
    {
    }
    // Runs before the window handles the event itself, so the callback still finds it visible.
    // Returning false lets the close go on.
    bool eventFilter(QObject *, QEvent *ev) override
    {
        if (ev->type() == QEvent::Close) {
            ToolWindow *t = findWindow(window_);
            if (t && t->closed)
                t->closed(window_);
        }
        return false;
    }

private:
    // A handle rather than a pointer to the record, so it is looked up afresh when the event
    // comes.
    int window_;
};

// Takes over body in every case: it goes into the new window, or is deleted when the owner panel
// is unknown. On success the record is in the map before the handle is returned.
int newWindow(int ownerPanel, const std::string &title, QWidget *body, ToolWindow t)
{
    PanelState *owner = findPanel(ownerPanel);
    if (!owner) {
        delete body;
        return UIE_BAD_HANDLE;
    }
    const int handle = nextWindow++;
    auto *w = new QWidget(owner->w->window(), Qt::Window);
    w->setObjectName(QString("toolwin_%1").arg(handle));
    w->setWindowTitle(fromCp1252(title));
    auto *layout = new QVBoxLayout(w);
    // The stretch of 1 gives the body all spare height; the text line and buttons take only what
    // they need.
    layout->addWidget(body, 1);
    t.text = new QLabel(w);
    t.text->setWordWrap(true);
    t.text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(t.text);
    t.buttonRow = new QHBoxLayout;
    // The stretch stays the last item of the row and AddToolButton inserts in front of it: the
    // first button goes to position 0, the second to 1.
    t.buttonRow->addStretch(1);
    layout->addLayout(t.buttonRow);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), w);
    // Escape goes through close and not hide, so the program is told just as when the user closes
    // the window.
    QObject::connect(escape, &QShortcut::activated, w, &QWidget::close);
    w->installEventFilter(new CloseWatcher(handle, w));
    t.w = w;
    windows[handle] = std::move(t);
    return handle;
}

// The waiting lines into the log in one go: one repaint for the batch.
void showPending(ToolWindow &t)
{
    if (!t.log || t.pending.isEmpty())
        return;
    // appendPlainText starts a new block at a line feed, so three waiting lines joined into one
    // string still become three lines of the log.
    t.log->appendPlainText(t.pending.join('\n'));
    t.pending.clear();
    ++t.repaints;
}

int shownLines(const ToolWindow &t)
{
    // An empty document still has one block, which would count as a line. Expects a log window;
    // callers check that first.
    return t.log->document()->isEmpty() ? 0 : t.log->document()->blockCount();
}

// One null answer for an unknown window, a number out of range and a deleted button, which the
// callers turn into UIE_BAD_HANDLE.
QPushButton *buttonOf(int window, int button)
{
    ToolWindow *t = findWindow(window);
    if (!t || button < 0 || button >= int(t->buttons.size()))
        return nullptr;
    return t->buttons[button].data();
}

// A table holds no item for a cell that was never set. With make such a cell gets one, which the
// table then owns; a cell outside the table gives null either way.
QTableWidgetItem *cellOf(int window, int row, int column, bool make)
{
    ToolWindow *t = findWindow(window);
    if (!t || !t->table || row < 0 || column < 0 || row >= t->table->rowCount()
        || column >= t->table->columnCount())
        return nullptr;
    QTableWidgetItem *item = t->table->item(row, column);
    if (!item && make) {
        item = new QTableWidgetItem;
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        t->table->setItem(row, column, item);
    }
    return item;
}

} // namespace

int NewTableWindow(
    int ownerPanel, const std::string &title, const std::vector<std::string> &columns)
{
    // Has no parent yet; newWindow takes it over or deletes it, so nothing has to be freed here on
    // failure.
    auto *table = new QTableWidget(0, int(columns.size()));
    QStringList headers;
    for (const std::string &c : columns)
        headers << fromCp1252(c);
    table->setHorizontalHeaderLabels(headers);
    table->verticalHeader()->setVisible(false);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setAlternatingRowColors(true);
    table->setWordWrap(false);
    // The first columns (names, units) as wide as they need, the values share the rest.
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // Has to follow the call for the whole header, which would otherwise set these two columns
    // back to sharing the width.
    for (int c = 0; c < int(columns.size()) && c < 2; ++c)
        table->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
    ToolWindow t;
    t.table = table;
    const int handle = newWindow(ownerPanel, title, table, std::move(t));
    // Indexing the map with an error code would add an empty record, so the handle is checked
    // first.
    if (handle > 0)
        windows[handle].w->resize(960, 700);
    return handle;
}

int NewLogWindow(int ownerPanel, const std::string &title, int maxLines)
{
    auto *log = new QPlainTextEdit;
    log->setReadOnly(true);
    log->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Qt reads 0 as no limit, so negative values are brought to 0.
    log->setMaximumBlockCount(maxLines > 0 ? maxLines : 0);
    log->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // With undo on, the document would keep a history of every appended line.
    log->setUndoRedoEnabled(false);
    ToolWindow t;
    t.log = log;
    t.maxLines = maxLines;
    const int handle = newWindow(ownerPanel, title, log, std::move(t));
    if (handle <= 0)
        return handle;
    ToolWindow &made = windows[handle];
    // Made after newWindow because the window is its parent. It fires once per batch, and the next
    // appended line starts it again.
    made.repaint = new QTimer(made.w);
    made.repaint->setSingleShot(true);
    made.repaint->setInterval(LOG_REPAINT_MS);
    // Captures the handle and looks the record up when the timer fires. With the window as context
    // the connection ends when the window does.
    QObject::connect(made.repaint, &QTimer::timeout, made.w, [handle]() {
        if (ToolWindow *tw = findWindow(handle))
            showPending(*tw);
    });
    made.w->resize(900, 520);
    return handle;
}

// Returns the number of the new button, counted from 0 within its window, or UIE_BAD_HANDLE. The
// callback gets the window and that number, so one function can serve several buttons.
int AddToolButton(int window, const std::string &label, const std::string &tooltip, ToolButtonFn fn,
    bool checkable)
{
    ToolWindow *t = findWindow(window);
    if (!t)
        return UIE_BAD_HANDLE;
    auto *b = new QPushButton(fromCp1252(label), t->w);
    b->setToolTip(fromCp1252(tooltip));
    b->setCheckable(checkable);
    b->setAutoDefault(false);
    const int index = int(t->buttons.size());
    // Before the stretch: the buttons stay together on the left, in the order they came.
    t->buttonRow->insertWidget(t->buttonRow->count() - 1, b);
    // A button without a callback is allowed; a checkable one can be asked for its state with
    // GetToolButtonChecked.
    if (fn)
        QObject::connect(b, &QPushButton::clicked, b, [window, index, fn]() { fn(window, index); });
    t->buttons.emplace_back(b);
    return index;
}

int SetToolButtonDimmed(int window, int button, int dimmed)
{
    QPushButton *b = buttonOf(window, button);
    if (!b)
        return UIE_BAD_HANDLE;
    b->setEnabled(dimmed == 0);
    return 0;
}

int SetToolButtonLabel(int window, int button, const std::string &label)
{
    QPushButton *b = buttonOf(window, button);
    if (!b)
        return UIE_BAD_HANDLE;
    b->setText(fromCp1252(label));
    return 0;
}

int GetToolButtonChecked(int window, int button, int *checked)
{
    QPushButton *b = buttonOf(window, button);
    if (!b)
        return UIE_BAD_HANDLE;
    *checked = b->isChecked() ? 1 : 0;
    return 0;
}

// Qt sends no click for a change made by the program, so the button's callback does not run. A
// button that is not checkable stays as it is.
int SetToolButtonChecked(int window, int button, int checked)
{
    QPushButton *b = buttonOf(window, button);
    if (!b)
        return UIE_BAD_HANDLE;
    b->setChecked(checked != 0);
    return 0;
}

int SetToolWindowText(int window, const std::string &text)
{
    ToolWindow *t = findWindow(window);
    if (!t)
        return UIE_BAD_HANDLE;
    t->text->setText(fromCp1252(text));
    return 0;
}

int GetToolWindowText(int window, std::string *text)
{
    ToolWindow *t = findWindow(window);
    if (!t)
        return UIE_BAD_HANDLE;
    *text = toCp1252(t->text->text());
    return 0;
}

// A later call replaces the callback, and null turns the notice off.
int SetToolClosedFn(int window, ToolClosedFn fn)
{
    ToolWindow *t = findWindow(window);
    if (!t)
        return UIE_BAD_HANDLE;
    t->closed = fn;
    return 0;
}

int ShowToolWindow(int window)
{
    ToolWindow *t = findWindow(window);
    if (!t)
        return UIE_BAD_HANDLE;
    // show alone can leave an already open window behind others, so it is also raised and given
    // the focus.
    t->w->show();
    t->w->raise();
    t->w->activateWindow();
    return 0;
}

// Sends no close event, so the closed callback stays silent. The content is kept for the next
// ShowToolWindow.
int HideToolWindow(int window)
{
    ToolWindow *t = findWindow(window);
    if (!t)
        return UIE_BAD_HANDLE;
    t->w->hide();
    return 0;
}

// An unknown handle counts as not visible instead of giving an error code.
int ToolWindowVisible(int window)
{
    ToolWindow *t = findWindow(window);
    return t && t->w->isVisible() ? 1 : 0;
}

void DiscardToolWindows()
{
    // Deleting the window takes its table or log, buttons, timer and watcher along. A window Qt
    // deleted earlier gives null here, which delete ignores.
    for (auto &[h, t] : windows)
        delete t.w.data();
    windows.clear();
}

int SetTableRowCount(int window, int rows)
{
    ToolWindow *t = findWindow(window);
    if (!t || !t->table)
        return UIE_BAD_HANDLE;
    // Fewer rows delete the cells below; added rows start without items until a cell is set.
    t->table->setRowCount(rows < 0 ? 0 : rows);
    return 0;
}

// Any highlight other than 0 makes the text bold; 1 adds a coloured background and 2 a coloured
// text. Setting 0 takes all of that off again, because an empty brush means the default colours.
int SetTableCell(int window, int row, int column, const std::string &text, int highlight)
{
    QTableWidgetItem *item = cellOf(window, row, column, true);
    if (!item)
        return UIE_BAD_HANDLE;
    item->setText(fromCp1252(text));
    // Kept with the cell so that GetTableCell can return the number itself and need not work it
    // out from the colours.
    item->setData(Qt::UserRole, highlight);
    QFont f = item->font();
    f.setBold(highlight != 0);
    item->setFont(f);
    item->setBackground(highlight == 1 ? QBrush(QColor(0xFF, 0xD8, 0xA0)) : QBrush());
    item->setForeground(highlight == 2 ? QBrush(QColor(0xB0, 0x40, 0x00)) : QBrush());
    return 0;
}

int SetTableCellTooltip(int window, int row, int column, const std::string &tooltip)
{
    QTableWidgetItem *item = cellOf(window, row, column, true);
    if (!item)
        return UIE_BAD_HANDLE;
    item->setToolTip(fromCp1252(tooltip));
    return 0;
}

// Does not go through cellOf, where null could mean either a bad position or an unset cell. Here
// the first is an error, while the second reads as empty text with highlight 0. Either output may
// be null.
int GetTableCell(int window, int row, int column, std::string *text, int *highlight)
{
    ToolWindow *t = findWindow(window);
    if (!t || !t->table || row < 0 || column < 0 || row >= t->table->rowCount()
        || column >= t->table->columnCount())
        return UIE_BAD_HANDLE;
    QTableWidgetItem *item = t->table->item(row, column);
    if (text)
        *text = item ? toCp1252(item->text()) : std::string();
    if (highlight)
        *highlight = item ? item->data(Qt::UserRole).toInt() : 0;
    return 0;
}

int GetTableRowCount(int window, int *rows)
{
    ToolWindow *t = findWindow(window);
    if (!t || !t->table)
        return UIE_BAD_HANDLE;
    *rows = t->table->rowCount();
    return 0;
}

int AppendLogLine(int window, const std::string &line)
{
    ToolWindow *t = findWindow(window);
    if (!t || !t->log)
        return UIE_BAD_HANDLE;
    t->pending << fromCp1252(line);
    // More waiting than the log keeps: the oldest would only be trimmed again.
    if (t->maxLines > 0 && t->pending.size() > t->maxLines)
        t->pending.remove(0, t->pending.size() - t->maxLines);
    // A running timer is left alone: restarting it for each line would put off the display for as
    // long as lines keep coming quickly.
    if (!t->repaint->isActive())
        t->repaint->start();
    return 0;
}

int ClearLog(int window)
{
    ToolWindow *t = findWindow(window);
    if (!t || !t->log)
        return UIE_BAD_HANDLE;
    // The waiting lines go too, and the timer stops, or cleared text would appear a moment later.
    // The repaint count is kept.
    t->pending.clear();
    t->repaint->stop();
    t->log->clear();
    return 0;
}

int GetLogLineCount(int window, int *lines)
{
    ToolWindow *t = findWindow(window);
    if (!t || !t->log)
        return UIE_BAD_HANDLE;
    // Waiting lines count at once, before they are visible. With 4 shown, 3 waiting and a limit of
    // 5 the sum of 7 is cut to 5, which is what the log will hold after the next batch.
    int n = shownLines(*t) + int(t->pending.size());
    if (t->maxLines > 0 && n > t->maxLines)
        n = t->maxLines;
    *lines = n;
    return 0;
}

// Index 0 is the oldest line kept. The numbering is already that of the log after the next batch,
// so showing the waiting lines does not shift it.
int GetLogLine(int window, int index, std::string *line)
{
    ToolWindow *t = findWindow(window);
    if (!t || !t->log)
        return UIE_BAD_HANDLE;
    int total = 0;
    GetLogLineCount(window, &total);
    if (index < 0 || index >= total)
        return UIE_BAD_RESOURCE;
    // The oldest shown lines give way to the waiting ones once the log is full.
    const int shown = shownLines(*t);
    const int pending = int(t->pending.size());
    const int dropped = shown + pending - total;
    const int at = index + dropped;
    if (at < shown)
        *line = toCp1252(t->log->document()->findBlockByNumber(at).text());
    else
        *line = toCp1252(t->pending[at - shown]);
    return 0;
}

// Counts the batches put into the log, not the lines, so many lines appended in quick succession
// raise it by one.
int GetLogRepaintCount(int window, int *count)
{
    ToolWindow *t = findWindow(window);
    if (!t || !t->log)
        return UIE_BAD_HANDLE;
    *count = t->repaints;
    return 0;
}

// The window stays owned by its owner window and this module, so a caller may use the pointer but
// must not delete it.
QWidget *ToolWindowWidget(int window)
{
    ToolWindow *t = findWindow(window);
    return t ? t->w.data() : nullptr;
}

QWidget *ToolButtonWidget(int window, int button) { return buttonOf(window, button); }

QWidget *ToolBodyWidget(int window)
{
    ToolWindow *t = findWindow(window);
    if (!t)
        return nullptr;
    // A window without a table has a log, so the result is null only when the window is gone.
    return t->table ? static_cast<QWidget *>(t->table) : static_cast<QWidget *>(t->log);
}
