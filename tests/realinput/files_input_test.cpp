// The file dialogs under a real X server: a name a person types without an extension gets the
// dialog's own (.cfg for the parameter file, .dat for the recorder file).
#include "onscreen_fixture.h"
#include "recorder/recorder.h"
#include "xinput.h"

#include <X11/keysym.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>

#include <fstream>
#include <functional>

namespace {

class FilesInputTest : public OnScreenTest
{
protected:
    // Once the file dialog is up, types `name` over the name it proposes and presses Return, all
    // as real keys. A dialog that never comes or never closes fails the test instead of hanging.
    static void typeNameLater(const std::string &name, bool *typed)
    {
        auto *timer = new QTimer(QCoreApplication::instance());
        timer->setInterval(20);
        auto started = std::make_shared<double>(Timer());
        QObject::connect(timer, &QTimer::timeout, [timer, name, typed, started] {
            auto *dlg = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dlg) {
                if (Timer() - *started > 10.0) {
                    ADD_FAILURE() << "no file dialog came";
                    timer->stop();
                    timer->deleteLater();
                }
                return;
            }
            timer->stop();
            timer->deleteLater();
            auto *edit = dlg->findChild<QLineEdit *>("fileNameEdit");
            if (!edit || !QTest::qWaitForWindowExposed(dlg, 5000)) {
                ADD_FAILURE() << "the dialog shows no name field";
                dlg->reject();
                return;
            }
            realinput::slowClick(edit);
            realinput::typeChord(edit, { XK_Control_L, XK_a });
            for (char c : name)
                realinput::typeKey(edit, static_cast<unsigned long>(c));
            realinput::waitUntil([edit, name] { return edit->text().toStdString() == name; });
            realinput::typeKey(edit, XK_Return);
            *typed = true;
            QTimer::singleShot(3000, dlg, [dlg] {
                ADD_FAILURE() << "Return did not take the name";
                dlg->reject();
            });
        });
        timer->start();
    }
};

TEST_F(FilesInputTest, ANameTypedWithoutExtensionGetsTheDialogsOwn)
{
    startOnScreen();
    QTemporaryDir dir;
    proj_dir = dir.path().toStdString();
    SetPopupHooks({ [](const std::string &, const std::string &) { return 1; }, nullptr });

    // The parameter file: SEND with FILE selected.
    QWidget *fileButton = widget(pPA, PA_RBTFile);
    realinput::moveTo(fileButton, QPoint(8, fileButton->height() / 2));
    realinput::press();
    realinput::release();
    ASSERT_TRUE(realinput::waitUntil([] { return target == DATFILE; }));
    bool typed = false;
    typeNameLater("lineset", &typed);
    realinput::slowClick(widget(pPA, PA_BTNSend));
    ASSERT_TRUE(
        realinput::waitUntil([] { return status() == "Parameter-File saved: lineset.cfg"; }, 15000))
        << status();
    EXPECT_TRUE(typed);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("lineset.cfg")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("lineset")));

    // The recorder file: its button on the recorder page.
    ShowPage(pRec);
    typed = false;
    typeNameLater("run7", &typed);
    realinput::slowClick(widget(pRec, REC_PICBTNrecfile));
    ASSERT_TRUE(realinput::waitUntil(
        [&] { return rec_fname == dir.filePath("run7.dat").toStdString(); }, 15000))
        << rec_fname;
    EXPECT_TRUE(typed);
    std::string shown;
    GetCtrlVal(pRec, REC_FILENAME, &shown);
    EXPECT_EQ(rec_fname, shown);
}

} // namespace
