// Panel services: rings, text boxes, dynamic controls and pictures.
#include "platform/panelstate.h"

#include <QComboBox>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>

using namespace panelsvc;

// ---------------------------------------------------------------------------------------------
// Rings and text boxes

int ClearListCtrl(int panel, int control)
{
    QComboBox *combo = widgetOf<QComboBox>(panel, control);
    if (!combo)
        return UIE_BAD_HANDLE;
    // clear() resets the current index to -1; the blocker keeps that from reaching connected slots
    // as if the user had picked something.
    QSignalBlocker block(combo);
    combo->clear();
    return 0;
}

int InsertListItem(int panel, int control, int index, const std::string &label, int value)
{
    QComboBox *combo = widgetOf<QComboBox>(panel, control);
    if (!combo)
        return UIE_BAD_HANDLE;
    QSignalBlocker block(combo);
    // An index outside 0..count means "append". With three items, -1 and 7 both become 3, while 3
    // itself is already the place after the last item.
    if (index < 0 || index > combo->count())
        index = combo->count();
    // The value travels as the item's user data, which is what numeric reads and writes of the
    // ring look at, not the index.
    combo->insertItem(index, fromCp1252(label), value);
    return 0;
}

int ReplaceListItem(int panel, int control, int index, const std::string &label, int value)
{
    QComboBox *combo = widgetOf<QComboBox>(panel, control);
    if (!combo)
        return UIE_BAD_HANDLE;
    // Replacing needs an existing item, so index == count is refused here although InsertListItem
    // takes it.
    if (index < 0 || index >= combo->count())
        return UIE_BAD_RESOURCE;
    QSignalBlocker block(combo);
    combo->setItemText(index, fromCp1252(label));
    combo->setItemData(index, value);
    return 0;
}

int GetNumListItems(int panel, int control, int *count)
{
    QComboBox *combo = widgetOf<QComboBox>(panel, control);
    if (!combo)
        return UIE_BAD_HANDLE;
    *count = combo->count();
    return 0;
}

int GetListItemLabel(int panel, int control, int index, std::string *label)
{
    QComboBox *combo = widgetOf<QComboBox>(panel, control);
    // A bad index gives the same code as a missing control, and *label stays as it was.
    if (!combo || index < 0 || index >= combo->count())
        return UIE_BAD_HANDLE;
    *label = toCp1252(combo->itemText(index));
    return 0;
}

int InstallRingOpenCallback(int panel, int control, void (*hook)(int panel, int control))
{
    // dynamic_cast passes a null pointer through, so the one check below covers both a missing
    // control and a combo box that is no RingBox.
    auto *ring = dynamic_cast<RingBox *>(widgetOf<QComboBox>(panel, control));
    if (!ring)
        return UIE_BAD_HANDLE;
    // The lambda copies hook and both ids, so it stays valid after this call returns. A null hook
    // removes the one set before.
    if (hook)
        ring->beforeOpen = [hook, panel, control]() { hook(panel, control); };
    else
        ring->beforeOpen = nullptr;
    return 0;
}

int ResetTextBox(int panel, int control, const std::string &text)
{
    return SetCtrlVal(panel, control, text);
}

int ReplaceTextBoxLine(int panel, int control, int line, const std::string &text)
{
    auto *te = widgetOf<QPlainTextEdit>(panel, control);
    if (!te || line < 0)
        return UIE_BAD_HANDLE;
    QStringList lines = te->toPlainText().split('\n');
    if (te->toPlainText().isEmpty())
        lines.clear();
    while (lines.size() <= line)
        lines.append(QString());
    // A newline inside the text makes the box longer by a line, and the lines after it move down.
    lines[line] = fromCp1252(text);
    QSignalBlocker block(te);
    te->setPlainText(lines.join('\n'));
    return 0;
}

int GetTextBoxLine(int panel, int control, int line, std::string *text)
{
    auto *te = widgetOf<QPlainTextEdit>(panel, control);
    if (!te)
        return UIE_BAD_HANDLE;
    QStringList lines = te->toPlainText().split('\n');
    if (line < 0 || line >= lines.size())
        return UIE_BAD_RESOURCE;
    *text = toCp1252(lines[line]);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Dynamic controls and pictures

int NewCtrl(int panel, int style, const std::string &label, int top, int left)
{
    PanelState *p = findPanel(panel);
    if (!p || style != CTRL_TEXT_MSG)
        return UIE_BAD_HANDLE;
    // The panel's widget is the Qt parent and so deletes the label; CtrlState only refers to it.
    auto *lab = new QLabel(p->w);
    lab->setText(fromCp1252(label));
    lab->move(left, top);
    lab->adjustSize();
    // A child added to a panel already on screen stays hidden until it is shown explicitly.
    lab->show();
    // The counter belongs to the panel, so an id names a control only together with its panel.
    const int id = p->nextDynamicId++;
    auto c = std::make_unique<CtrlState>();
    c->w = lab;
    c->panel = panel;
    c->id = id;
    c->kind = "textmsg";
    p->ctrls[id] = std::move(c);
    return id;
}

int DisplayImageFile(int panel, int control, const std::string &fileName)
{
    QLabel *lab = widgetOf<QLabel>(panel, control);
    if (!lab)
        return UIE_BAD_HANDLE;
    QPixmap pm(resolvePath(fileName));
    // A missing file and one Qt cannot decode both end here, and the label keeps its former
    // content.
    if (pm.isNull())
        return UIE_NO_FILE;
    lab->setPixmap(pm);
    return 0;
}
