// Panel services: popups, the project directory, panel pictures and dates.
#include "platform/panelstate.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QTime>

using namespace panelsvc;

namespace {
std::string projectDirOverride;
PopupHooks popupHooks;
} // namespace

QString panelsvc::projectDirQ()
{
    if (!projectDirOverride.empty())
        return QString::fromStdString(projectDirOverride);
    return QCoreApplication::applicationDirPath();
}

QString panelsvc::resolvePath(const std::string &file)
{
    QString f = QString::fromLocal8Bit(file.c_str());
    if (QDir::isAbsolutePath(f))
        return f;
    return QDir(projectDirQ()).filePath(f);
}

// ---------------------------------------------------------------------------------------------
// Popups

void SetPopupHooks(PopupHooks hooks) { popupHooks = std::move(hooks); }

int ConfirmPopup(const std::string &title, const std::string &message)
{
    if (popupHooks.confirm)
        return popupHooks.confirm(title, message);
    auto answer = QMessageBox::question(QApplication::activeWindow(), fromCp1252(title),
        fromCp1252(message), QMessageBox::Yes | QMessageBox::No);
    return answer == QMessageBox::Yes ? 1 : 0;
}

int FileSelectPopup(const FileSelectRequest &req, std::string *path)
{
    if (popupHooks.fileSelect)
        return popupHooks.fileSelect(req, path);
    const QString dir = QDir(QString::fromLocal8Bit(req.defaultDir.c_str()))
                            .filePath(QString::fromLocal8Bit(req.defaultFile.c_str()));
    const QString filter = QString::fromLocal8Bit(req.filter.c_str());
    QFileDialog::Options opts;
    if (!req.allowMakeDir)
        opts |= QFileDialog::ReadOnly;
    QString chosen;
    if (req.buttonLabel == VAL_LOAD_BUTTON)
        chosen = QFileDialog::getOpenFileName(
            QApplication::activeWindow(), fromCp1252(req.title), dir, filter, nullptr, opts);
    else
        chosen = QFileDialog::getSaveFileName(QApplication::activeWindow(), fromCp1252(req.title),
            dir, filter, nullptr, opts | QFileDialog::DontConfirmOverwrite);
    if (chosen.isEmpty())
        return 0;
    *path = chosen.toLocal8Bit().toStdString();
    return QFileInfo::exists(chosen) ? 1 : 2;
}

// ---------------------------------------------------------------------------------------------
// Files, dates, directories

int GetProjectDir(std::string *dir)
{
    *dir = projectDirQ().toLocal8Bit().toStdString();
    return 0;
}

void SetProjectDir(const std::string &dir) { projectDirOverride = dir; }

int SavePanelImage(int panel, const std::string &fileName)
{
    PanelState *p = findPanel(panel);
    if (!p)
        return UIE_BAD_HANDLE;
    return p->w->grab().save(QString::fromLocal8Bit(fileName.c_str())) ? 0 : UIE_WRITE_FAILED;
}

std::string DateStr() { return QDate::currentDate().toString("MM-dd-yyyy").toStdString(); }
std::string TimeStr() { return QTime::currentTime().toString("HH:mm:ss").toStdString(); }
