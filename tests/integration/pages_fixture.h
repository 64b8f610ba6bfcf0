// Real clicks, typing and ring picks on the parameter pages, for the page tests.
#pragma once

#include "program_fixture.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QRadioButton>

#include <array>

class PagesTest : public ProgramTest
{
public:
    using Words = std::array<std::uint16_t, 15>; // the data words of one parameter frame

protected:
    static void click(int panel, int control, Qt::MouseButton button = Qt::LeftButton)
    {
        QWidget *w = widget(panel, control);
        if (auto *box = qobject_cast<QPlainTextEdit *>(w))
            w = box->viewport();
        // Radio buttons take the click on their indicator.
        const QPoint at
            = qobject_cast<QRadioButton *>(w) ? QPoint(8, w->height() / 2) : w->rect().center();
        QTest::mouseClick(w, button, {}, at);
    }
    static void rightClick(int panel, int control) { click(panel, control, Qt::RightButton); }

    // Types a number over the whole text of a numeric input and presses Return.
    static void type(int panel, int control, int value)
    {
        auto *spin = qobject_cast<QAbstractSpinBox *>(widget(panel, control));
        ASSERT_NE(nullptr, spin);
        spin->setFocus();
        spin->selectAll();
        QTest::keyClicks(spin, QString::number(value));
        QTest::keyClick(spin, Qt::Key_Return);
    }

    // Picks the ring item with this value by keyboard, as a user steps through the ring.
    static void pick(int panel, int control, int value)
    {
        auto *ring = qobject_cast<QComboBox *>(widget(panel, control));
        ASSERT_NE(nullptr, ring);
        int index = -1;
        for (int i = 0; i < ring->count(); ++i)
            if (ring->itemData(i).toInt() == value)
                index = i;
        ASSERT_GE(index, 0) << "no item " << value;
        ASSERT_TRUE(ring->isEnabled()) << "a dimmed ring takes no input";
        ring->setFocus();
        for (int i = 0; i < ring->count() && ring->currentIndex() != index; ++i)
            QTest::keyClick(ring, ring->currentIndex() > index ? Qt::Key_Up : Qt::Key_Down);
        ASSERT_EQ(index, ring->currentIndex());
    }

    static double value(int panel, int control)
    {
        double v = 0;
        GetCtrlVal(panel, control, &v);
        return v;
    }
    static std::string text(int panel, int control)
    {
        std::string s;
        GetCtrlVal(panel, control, &s);
        return s;
    }
};
